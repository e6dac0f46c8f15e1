#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

// A session description (the body of a DESCRIBE response). The reader is forgiving: it never fails,
// it skips what it does not use, and a media section becomes a track only when an rtpmap names its
// encoding. Values: safe on any thread.
class SDPDescription {
public:
    // Highest RTP clock rate a track may announce; a rate of 0 would divide by zero in the timing.
    static constexpr std::int64_t kMaximumClockRate = 1'000'000;

    struct MediaTrack {
        enum class Kind { Video, Audio, Application, Text, Message };

        Kind kind = Kind::Video;
        std::uint8_t payloadType = 96;
        QString encodingName; // upper-cased: "H264", "MPEG4-GENERIC", "MP4A-LATM", "PCMU", "PCMA"
        std::int64_t clockRate = 90000;
        std::optional<std::int64_t> channels;
        std::optional<QString> control;
        QHash<QString, QString> formatParameters; // names lower-cased, values trimmed
        std::optional<std::uint8_t> senderClockExtensionID;

        // Where SETUP for this track goes: the base for no control or "*", an absolute rtsp(s)
        // control as written, else base + "/" + control (the base when that does not parse).
        QUrl controlURL(const QUrl& base) const;
        // True when the clock rate lies in 1…kMaximumClockRate.
        bool hasUsableClockRate() const { return clockRate > 0 && clockRate <= kMaximumClockRate; }
    };

    SDPDescription() = default;
    explicit SDPDescription(const QString& sdp);

    std::optional<QString> sessionName;
    std::optional<QString> sessionControl;
    QList<MediaTrack> tracks;

    const MediaTrack* videoTrack() const;
    const MediaTrack* audioTrack() const;

    static QString kindName(MediaTrack::Kind kind);
    static std::optional<MediaTrack::Kind> kindFromName(const QString& name);
};

// Bytes from pairs of hexadecimal digits; none for an odd length or any other character. The
// empty text gives empty bytes.
std::optional<QByteArray> bytesFromHex(const QString& text);
