#include "Recording/RTSP/SDPDescription.h"

#include "Recording/RTSP/RTSPHeaders.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

struct PendingSection {
    std::optional<SDPDescription::MediaTrack::Kind> kind;
    std::uint8_t payloadType = 0;
    std::optional<QString> encodingName;
    std::int64_t clockRate = 90000;
    std::optional<std::int64_t> channels;
    std::optional<QString> control;
    QHash<QString, QString> formatParameters;
    std::optional<std::uint8_t> extensionID;
};

std::optional<std::uint8_t> readByteNumber(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

void flushSection(PendingSection& section, QList<SDPDescription::MediaTrack>& tracks) {
    if (section.kind && section.encodingName) {
        SDPDescription::MediaTrack track;
        track.kind = *section.kind;
        track.payloadType = section.payloadType;
        track.encodingName = *section.encodingName;
        track.clockRate = section.clockRate;
        track.channels = section.channels;
        track.control = section.control;
        track.formatParameters = section.formatParameters;
        track.senderClockExtensionID = section.extensionID;
        tracks << track;
    }
    section.kind.reset();
    section.encodingName.reset();
    section.channels.reset();
    section.control.reset();
    section.formatParameters.clear();
    section.extensionID.reset();
}

// Splits at the first space with empty pieces dropped: exactly two pieces or none.
std::optional<std::pair<QString, QString>> splitFirstSpace(const QString& value) {
    const QString trimmed = value.trimmed();
    const qsizetype space = trimmed.indexOf(' ');
    if (space <= 0)
        return std::nullopt;
    const QString rest = trimmed.mid(space + 1).trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    return std::make_pair(trimmed.left(space), rest);
}

void readAttribute(const QString& value, PendingSection& section, SDPDescription& description) {
    const qsizetype colon = value.indexOf(':');
    const QString name = (colon < 0 ? value : value.left(colon)).toLower();
    const std::optional<QString> attributeValue =
        colon < 0 ? std::nullopt : std::optional<QString>(value.mid(colon + 1));
    const bool inSection = section.kind.has_value();
    if (name == "control") {
        (inSection ? section.control : description.sessionControl) = attributeValue;
        return;
    }
    if (!inSection || !attributeValue)
        return;
    const auto pieces = splitFirstSpace(*attributeValue);
    if (!pieces)
        return;
    if (name == "rtpmap") {
        if (const auto payloadType = readByteNumber(pieces->first))
            section.payloadType = *payloadType;
        const QStringList parts = pieces->second.split('/', Qt::SkipEmptyParts);
        section.encodingName = parts.isEmpty() ? std::nullopt : std::optional<QString>(parts[0].toUpper());
        bool ok = false;
        if (parts.size() > 1) {
            const qlonglong rate = parts[1].toLongLong(&ok);
            if (ok)
                section.clockRate = rate;
        }
        if (parts.size() > 2) {
            const qlonglong channels = parts[2].toLongLong(&ok);
            section.channels = ok ? std::optional<std::int64_t>(channels) : std::nullopt;
        }
    } else if (name == "extmap") {
        if (!pieces->second.toLower().endsWith("rtp-hdrext:ntp-64"))
            return;
        const QStringList idParts = pieces->first.split('/', Qt::SkipEmptyParts);
        if (idParts.isEmpty())
            return;
        if (const auto id = readByteNumber(idParts[0]); id && *id > 0)
            section.extensionID = id;
    } else if (name == "fmtp") {
        for (const QString& item : pieces->second.split(';', Qt::SkipEmptyParts)) {
            const qsizetype equals = item.indexOf('=');
            if (equals <= 0 || equals == item.size() - 1)
                continue;
            const QString key = RTSPHeaders::trimmedBlanks(item.left(equals)).toLower();
            const QString parameter = RTSPHeaders::trimmedBlanks(item.mid(equals + 1));
            if (key.isEmpty() || parameter.isEmpty())
                continue;
            section.formatParameters.insert(key, parameter);
        }
    }
}

} // namespace

SDPDescription::SDPDescription(const QString& sdp) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    PendingSection section;
    for (const QString& rawLine : sdp.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString line = RTSPHeaders::trimmedBlanks(rawLine);
        if (line.size() < 3 || line[1] != '=')
            continue;
        const QChar type = line[0];
        const QString value = line.mid(2);
        if (type == 's') {
            if (!section.kind && !value.isEmpty())
                sessionName = value;
        } else if (type == 'm') {
            flushSection(section, tracks);
            const QStringList pieces = value.split(' ', Qt::SkipEmptyParts);
            const auto kind = pieces.isEmpty() ? std::nullopt : kindFromName(pieces[0]);
            if (!kind)
                continue;
            section.kind = kind;
            section.clockRate = *kind == MediaTrack::Kind::Video ? 90000 : 48000;
            const auto payloadType = pieces.size() > 3 ? readByteNumber(pieces[3]) : std::nullopt;
            section.payloadType = payloadType.value_or(96);
        } else if (type == 'a') {
            readAttribute(value, section, *this);
        }
    }
    flushSection(section, tracks);
}

const SDPDescription::MediaTrack* SDPDescription::videoTrack() const {
    for (const MediaTrack& track : tracks) {
        if (track.kind == MediaTrack::Kind::Video)
            return &track;
    }
    return nullptr;
}

const SDPDescription::MediaTrack* SDPDescription::audioTrack() const {
    for (const MediaTrack& track : tracks) {
        if (track.kind == MediaTrack::Kind::Audio)
            return &track;
    }
    return nullptr;
}

QString SDPDescription::kindName(MediaTrack::Kind kind) {
    switch (kind) {
    case MediaTrack::Kind::Video:
        return QStringLiteral("video");
    case MediaTrack::Kind::Audio:
        return QStringLiteral("audio");
    case MediaTrack::Kind::Application:
        return QStringLiteral("application");
    case MediaTrack::Kind::Text:
        return QStringLiteral("text");
    case MediaTrack::Kind::Message:
        return QStringLiteral("message");
    }
    return {};
}

std::optional<SDPDescription::MediaTrack::Kind> SDPDescription::kindFromName(const QString& name) {
    for (const auto kind : {MediaTrack::Kind::Video, MediaTrack::Kind::Audio, MediaTrack::Kind::Application,
                            MediaTrack::Kind::Text, MediaTrack::Kind::Message}) {
        if (kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QUrl SDPDescription::MediaTrack::controlURL(const QUrl& base) const {
    if (!control || *control == "*")
        return base;
    const QString lowered = control->toLower();
    if (lowered.startsWith("rtsp://") || lowered.startsWith("rtsps://")) {
        const QUrl absolute(*control, QUrl::StrictMode);
        return absolute.isValid() ? absolute : base;
    }
    QString text = base.toString(QUrl::FullyEncoded);
    if (!text.endsWith('/'))
        text += '/';
    const QUrl joined(text + *control, QUrl::StrictMode);
    return joined.isValid() ? joined : base;
}

std::optional<QByteArray> bytesFromHex(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() % 2 != 0)
        return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray bytes;
    bytes.reserve(utf8.size() / 2);
    for (qsizetype i = 0; i < utf8.size(); i += 2) {
        const int high = nibble(utf8[i]);
        const int low = nibble(utf8[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(high << 4 | low));
    }
    return bytes;
}
