#pragma once

#include "Recording/RTSP/SDPDescription.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>
#include <vector>

// Stateless readers of the RTP audio payload formats the client accepts: AAC as MPEG4-GENERIC
// (AU headers) or MP4A-LATM (out-of-band configuration), and G.711 µ-law/A-law. None of them
// traps on short or inconsistent input: unreadable input gives nothing or an empty list.
namespace RTPAudioPayload {

struct AudioSpecificConfig {
    QByteArray bytes; // a minimal two-byte AudioSpecificConfig for the decoder
    double sampleRate = 0;
    int channels = 1;
    int framesPerPacket = 1024;
    int objectType = 0;
};

// True for PCMU and PCMA, and for AAC tracks whose "config" parameter is hexadecimal.
bool canDecode(const SDPDescription::MediaTrack& track);

// Reads an AudioSpecificConfig, or (isLATM) a StreamMuxConfig holding one.
std::optional<AudioSpecificConfig> audioSpecificConfig(const QByteArray& config, bool isLATM);

// The AAC access units of one MPEG4-GENERIC payload (RFC 3640 AU headers).
QList<QByteArray> mpeg4GenericAccessUnits(const QByteArray& payload, int sizeLength, int indexLength);

// The AAC access units of one MP4A-LATM payload (PayloadLengthInfo + PayloadMux pairs).
QList<QByteArray> latmAccessUnits(const QByteArray& payload);

// One 16-bit sample per byte.
std::vector<std::int16_t> decodeG711(const QByteArray& payload, bool isALaw);

} // namespace RTPAudioPayload
