#pragma once

#include <QString>

#include <stdexcept>

namespace Platform::Media {

// Why a media operation failed: a domain, a stable code and a sentence for the user.
struct MediaError {
    QString domain;
    int code = 0;
    QString description;
};

// The codes of the domain "Zentu.Media".
enum class MediaErrorCode {
    OpenFailed = 1,         // the file could not be opened or read
    UnsupportedFormat = 2,  // the container is not one we open
    NotAllowed = 3,         // the address or protocol is not allowed
    TimedOut = 4,           // opening or probing took too long
    NoVideoTrack = 5,       // nothing to show
    NotDecodable = 6,       // no decoder for the picture
    InvalidMedia = 7,       // dimensions, time bases or durations out of range
    DecodeFailed = 8,       // the decoder produced no picture
    InvalidComposition = 9, // overlapping or empty segments
    Cancelled = 10,
    EncodeFailed = 11, // no encoder, or the encoder refused a setting or a picture
    WriteFailed = 12,  // the output file could not be created or written
    DiskFull = 13,     // the output file could not be written: its disk (or the file size limit) is full
    PartRefused = 14,  // a part of a remote stream that is not read: too large, or not what it should be
};

inline const QString& mediaErrorDomain() {
    static const QString domain = QStringLiteral("Zentu.Media");
    return domain;
}

inline MediaError makeMediaError(MediaErrorCode code, const QString& description) {
    return MediaError{mediaErrorDomain(), static_cast<int>(code), description};
}

// Thrown by the synchronous media calls; carries the same record.
class MediaException : public std::runtime_error {
public:
    explicit MediaException(MediaError error)
        : std::runtime_error(error.description.toStdString())
        , m_error(std::move(error)) {}
    const MediaError& error() const { return m_error; }

private:
    MediaError m_error;
};

} // namespace Platform::Media
