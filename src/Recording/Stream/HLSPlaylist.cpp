#include "Recording/Stream/HLSPlaylist.h"

#include "Platform/Media/HlsSegmentDuration.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace HLSPlaylist {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// An optional sign and decimal digits, nothing else; nothing when it does not fit 64 bits.
std::optional<std::int64_t> readInteger(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// A C-locale number making up the whole text, or nothing.
std::optional<double> readNumber(const QString& text) {
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QUrl> resolve(const QString& reference, const QUrl& base) {
    const QUrl relative(reference, QUrl::StrictMode);
    if (!relative.isValid() || reference.isEmpty())
        return std::nullopt;
    const QUrl absolute = base.resolved(relative);
    if (!absolute.isValid())
        return std::nullopt;
    return absolute;
}

} // namespace

std::optional<std::int64_t> ByteRange::end() const {
    if (length > 0 && start > kMax - length)
        return std::nullopt;
    if (length < 0 && start < std::numeric_limits<std::int64_t>::min() - length)
        return std::nullopt;
    return start + length;
}

bool ByteRange::isRequestable() const {
    return length > 0 && start >= 0 && end().has_value();
}

QByteArray ByteRange::headerValue() const {
    return "bytes=" + QByteArray::number(qlonglong(start)) + '-' +
           QByteArray::number(qlonglong(start + length - 1));
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            lines.append(text.mid(from, i - from));
            from = i + 1;
        }
    }
    lines.append(text.mid(from));
    return lines;
}

std::vector<Segment> parseSegments(const QString& text, const QUrl& playlistUrl) {
    static const QString sequenceTag = QStringLiteral("#EXT-X-MEDIA-SEQUENCE:");
    static const QString durationTag = QStringLiteral("#EXTINF:");
    static const QString rangeTag = QStringLiteral("#EXT-X-BYTERANGE:");
    static const QString breakTag = QStringLiteral("#EXT-X-DISCONTINUITY");
    static const QString clockTag = QStringLiteral("#EXT-X-PROGRAM-DATE-TIME:");

    std::vector<Segment> segments;
    std::int64_t nextSequence = 0;
    double pendingDuration = 0.0;
    std::optional<QString> pendingFault;
    std::optional<ByteRange> pendingRange;
    bool pendingBreak = false;
    std::optional<QString> pendingClock;
    std::int64_t previousEnd = 0;
    const std::optional<double> target = targetDuration(text);

    for (const QString& raw : splitLines(text)) {
        const QString line = raw.trimmed();
        if (line.startsWith(sequenceTag)) {
            nextSequence = readInteger(line.mid(sequenceTag.size())).value_or(0);
        } else if (line.startsWith(durationTag)) {
            const QString rest = line.mid(durationTag.size());
            const qsizetype comma = rest.indexOf(u',');
            const QString listed = comma < 0 ? rest : rest.left(comma);
            const std::optional<double> value = readNumber(listed);
            pendingDuration = 0.0;
            pendingFault.reset();
            if (value && Platform::Media::HlsSegmentDuration::isPlausible(*value, target))
                pendingDuration = *value;
            else if (value)
                pendingFault = listed.left(40); // a line from the network: kept short for the log
        } else if (line.startsWith(rangeTag)) {
            pendingRange = parseByteRange(line.mid(rangeTag.size()), previousEnd);
            if (pendingRange) {
                // A range whose end does not fit leaves the next one nowhere sensible to start.
                previousEnd = pendingRange->end().value_or(kMax);
            }
        } else if (line == breakTag) {
            pendingBreak = true;
        } else if (line.startsWith(clockTag)) {
            pendingClock = line.mid(clockTag.size()).left(64); // compared, never read as a time
        } else if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        } else {
            if (const auto url = resolve(line, playlistUrl))
                segments.push_back({*url, pendingDuration, nextSequence, pendingRange, pendingFault,
                                    pendingBreak, pendingClock});
            // The last number stays put rather than wrapping round to negative ones.
            if (nextSequence < kMax)
                ++nextSequence;
            pendingDuration = 0.0;
            pendingFault.reset();
            pendingRange.reset();
            pendingBreak = false;
            pendingClock.reset();
        }
    }
    return segments;
}

std::optional<double> targetDuration(const QString& text) {
    static const QString targetTag = QStringLiteral("#EXT-X-TARGETDURATION:");
    for (const QString& raw : splitLines(text)) {
        const QString line = raw.trimmed();
        if (!line.startsWith(targetTag))
            continue;
        const auto value = readNumber(line.mid(targetTag.size()));
        return value ? Platform::Media::HlsSegmentDuration::plausibleTarget(*value) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<ByteRange> parseByteRange(const QString& text, std::int64_t previousEnd) {
    const QStringList pieces = text.split(u'@');
    const auto length = readInteger(pieces.value(0));
    if (!length)
        return std::nullopt;
    std::int64_t start = previousEnd;
    if (pieces.size() > 1) {
        if (const auto offset = readInteger(pieces.at(1)))
            start = *offset;
    }
    return ByteRange{*length, start};
}

std::optional<InitSection> parseInitSegment(const QString& text, const QUrl& playlistUrl) {
    for (const QString& line : splitLines(text)) {
        if (!line.startsWith(QLatin1String("#EXT-X-MAP:")))
            continue;
        const auto uri = quotedAttribute(line, QStringLiteral("URI"));
        if (!uri)
            return std::nullopt;
        const auto url = resolve(*uri, playlistUrl);
        if (!url)
            return std::nullopt;
        InitSection section{*url, std::nullopt};
        if (const auto range = quotedAttribute(line, QStringLiteral("BYTERANGE")))
            section.byteRange = parseByteRange(*range, 0);
        return section;
    }
    return std::nullopt;
}

std::optional<QString> quotedAttribute(const QString& line, const QString& name) {
    const qsizetype at = line.indexOf(name + u'=');
    if (at < 0)
        return std::nullopt;
    const QString rest = line.mid(at + name.size() + 1);
    if (rest.startsWith(u'"')) {
        const qsizetype close = rest.indexOf(u'"', 1);
        if (close < 0)
            return std::nullopt;
        return rest.mid(1, close - 1);
    }
    const qsizetype comma = rest.indexOf(u',');
    return comma < 0 ? rest : rest.left(comma);
}

bool isEnded(const QString& text) {
    return text.contains(QLatin1String("#EXT-X-ENDLIST"));
}

std::optional<QString> encryptionMethod(const QString& text) {
    for (const QString& raw : splitLines(text)) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1String("#EXT-X-KEY:")) &&
            !line.startsWith(QLatin1String("#EXT-X-SESSION-KEY:")))
            continue;
        const QString method = quotedAttribute(line, QStringLiteral("METHOD")).value_or(QString()).trimmed();
        if (method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) != 0)
            return method.isEmpty() ? QStringLiteral("unknown") : method;
    }
    return std::nullopt;
}

} // namespace HLSPlaylist
