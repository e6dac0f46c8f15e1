#pragma once

#include "Recording/RTSP/H264FormatDescription.h"
#include "Recording/RTSP/RTPPacket.h"

#include <QByteArray>
#include <QList>
#include <QSet>

#include <cstdint>
#include <functional>
#include <optional>

// Turns the RTP packets of an H.264 track (single NAL unit, STAP-A and FU-A) into access units in
// length-prefixed form. Decoding starts at the first keyframe: units before it are discarded.
// Not thread-safe: the owner calls it from one thread (the connection's receive thread), and
// onAccessUnit runs synchronously there.
class H264Depacketizer {
public:
    // Bounds on one access unit: a unit that grows past either is dropped whole (and counted), so
    // a stream that never sends a marker or a new timestamp cannot grow memory without end.
    static constexpr qsizetype kMaximumAccessUnitBytes = 8 * 1024 * 1024;
    static constexpr int kMaximumNALUnitsPerAccessUnit = 1000;

    struct AccessUnit {
        QByteArray data; // each NAL unit after its 4-byte big-endian length
        bool isKeyframe = false;
        std::uint32_t rtpTimestamp = 0;
        H264FormatDescription formatDescription;
    };

    explicit H264Depacketizer(const QList<QByteArray>& parameterSets = {});

    // Installed by the RTSP capture session that decodes the units; while empty, units go nowhere.
    std::function<void(const AccessUnit&)> onAccessUnit;

    // Out-of-band parameter sets (the SDP's sprop-parameter-sets, base64-decoded).
    void adoptParameterSets(const QList<QByteArray>& parameterSets);
    void handle(const RTPPacket& packet);
    // Forgets the unit and fragment in progress and closes the keyframe gate.
    void reset();

    const std::optional<H264FormatDescription>& formatDescription() const { return m_formatDescription; }
    int droppedPacketCount() const { return m_droppedPacketCount; }
    int droppedAccessUnitCount() const { return m_droppedAccessUnitCount; }
    int emittedAccessUnits() const { return m_emittedAccessUnits; }

private:
    void takeNAL(const QByteArray& nal);
    void handleAggregation(const QByteArray& payload);
    void handleFragment(const QByteArray& payload);
    void finishAccessUnit();
    void rebuildFormatDescription();

    std::optional<H264FormatDescription> m_formatDescription;
    int m_droppedPacketCount = 0;
    int m_droppedAccessUnitCount = 0;
    int m_emittedAccessUnits = 0;
    QByteArray m_sps;
    QByteArray m_pps;
    QByteArray m_pendingNALs;
    int m_pendingNALCount = 0;
    bool m_pendingIsKeyframe = false;
    bool m_pendingOverflowed = false;
    std::optional<std::uint32_t> m_pendingTimestamp;
    std::optional<QByteArray> m_fragment;
    bool m_hasStarted = false;
    QSet<int> m_loggedUnsupportedTypes;
};
