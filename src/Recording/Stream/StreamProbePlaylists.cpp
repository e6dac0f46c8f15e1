// What a stream check reads of master playlists: the variants and what the best one declares,
// and the texts of the results. Pure functions, apart from the probe's checks in StreamProbe.cpp;
// the master playlist's fuzz target runs on this file alone.
#include "Recording/Stream/HLSPlaylist.h"
#include "Recording/Stream/StreamProbe.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The match is case-sensitive and must stand at the very start of a line; the attributes follow
// the colon.
const QString kVariantTag = QStringLiteral("#EXT-X-STREAM-INF:");

// Empty lines go, but a line holding only spaces stays unless splitLines shortens it, so
// variants() trims each candidate again.
QStringList nonEmptyLines(const QString& text) {
    QStringList lines = HLSPlaylist::splitLines(text);
    lines.removeAll(QString());
    return lines;
}

std::optional<double> readAttributeNumber(const std::optional<QString>& text) {
    static const QRegularExpression form(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!text || !form.match(*text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Whole numbers only: "1080.5" gives none, and so does "99999999999", which passes the form but
// does not fit an int. A sign is accepted, so a value can be zero or negative.
std::optional<int> readDimension(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// "1920x1080" and "1920X1080" both give {1920, 1080}. "1920x" leaves a single piece and gives
// neither side. "1920xabc" gives a width without a height, which is why the texts below test both
// before they print a size.
std::pair<std::optional<int>, std::optional<int>> readResolution(const std::optional<QString>& text) {
    if (!text)
        return {};
    const QStringList pieces = text->toLower().split(u'x', Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return {};
    return {readDimension(pieces[0]), readDimension(pieces[1])};
}

} // namespace

// --- results ----------------------------------------------------------------------------------------------

QString StreamProbeResult::formatFrameRate(double rate) {
    // Rates close to a whole number are shown as that number: 29.97 is 0.03 from 30 and gives
    // "30", while 12.5 is 0.5 from 13 and gives "12.5". The 9.0e18 limit keeps the cast inside
    // long long, since casting a larger double is undefined.
    const double whole = std::round(rate);
    if (std::isfinite(rate) && std::abs(rate - whole) < 0.2 && std::abs(whole) < 9.0e18)
        return QString::number(static_cast<long long>(whole));
    return QString::number(rate, 'f', 1);
}

// Parts that are not known are left out, so a full line reads "H.264 · 1920 × 1080 · 30 fps · with
// audio". An unset hasAudio adds nothing, which differs from a known false, shown as "no audio".
QString StreamProbeResult::summaryLine() const {
    QStringList parts{videoCodec};
    if (width && height)
        parts << QStringLiteral("%1 \u00D7 %2").arg(*width).arg(*height);
    if (frameRate)
        parts << formatFrameRate(*frameRate) + QStringLiteral(" fps");
    if (hasAudio)
        parts << (*hasAudio ? (audioRecordable ? QStringLiteral("with audio")
                                               : QStringLiteral("audio not recorded"))
                            : QStringLiteral("no audio"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString StreamProbe::Variant::label() const {
    if (width && height)
        return QStringLiteral("%1\u00D7%2").arg(*width).arg(*height);
    // 2500000 becomes "2500 kbps", and a variant that declares no bandwidth shows "0 kbps". A
    // declared value can be finite and still too large for llround, hence the limit before it.
    const double kbps = bandwidth / 1000.0;
    if (!std::isfinite(kbps) || std::abs(kbps) >= 9.0e18)
        return QStringLiteral("? kbps");
    return QString::number(std::llround(kbps)) + QStringLiteral(" kbps");
}

// --- master playlists -------------------------------------------------------------------------------------

std::optional<QString> StreamProbe::attribute(const QString& line, const QString& name) {
    return HLSPlaylist::quotedAttribute(line, name);
}

std::vector<StreamProbe::Variant> StreamProbe::variants(const QString& text, const QUrl& playlistUrl) {
    const QStringList lines = nonEmptyLines(text);
    std::vector<Variant> found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(kVariantTag))
            continue;
        QString uri;
        // The address is the next line that is neither a tag, a comment nor blank, so other tags
        // may stand between the two. The outer loop still visits those lines itself.
        for (qsizetype j = i + 1; j < lines.size(); ++j) {
            const QString candidate = lines[j].trimmed();
            if (!lines[j].startsWith(u'#') && !candidate.isEmpty()) {
                uri = candidate;
                break;
            }
        }
        if (uri.isEmpty())
            continue;
        const QUrl relative(uri, QUrl::StrictMode);
        if (!relative.isValid())
            continue;
        // A relative address such as "low/index.m3u8" is taken from the playlist's own folder; an
        // absolute one stays as it is.
        const QUrl absolute = playlistUrl.resolved(relative);
        if (!absolute.isValid())
            continue;
        Variant variant;
        variant.url = absolute;
        variant.bandwidth =
            readAttributeNumber(attribute(lines[i], QStringLiteral("BANDWIDTH"))).value_or(0.0);
        std::tie(variant.width, variant.height) =
            readResolution(attribute(lines[i], QStringLiteral("RESOLUTION")));
        found.push_back(variant);
    }
    // Lowest bandwidth first, so the last entry is the highest. Variants with equal bandwidth keep
    // the playlist's order, and those without a readable one count as 0 and come first. The
    // comparison relies on readAttributeNumber never returning NaN.
    std::stable_sort(found.begin(), found.end(),
                     [](const Variant& a, const Variant& b) { return a.bandwidth < b.bandwidth; });
    return found;
}

// Unlike variants(), this needs no address after the tag: the attributes alone decide. Text
// without any variant tag gives none.
std::optional<StreamProbeResult> StreamProbe::parsePlaylist(const QString& text) {
    const QStringList lines = nonEmptyLines(text);
    std::optional<QString> best;
    double bestBandwidth = 0;
    bool hasRendition = false;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("#EXT-X-MEDIA:")) && line.contains(QLatin1String("TYPE=AUDIO")))
            hasRendition = true;
        if (!line.startsWith(kVariantTag))
            continue;
        const double bandwidth =
            readAttributeNumber(attribute(line, QStringLiteral("BANDWIDTH"))).value_or(0.0);
        // The first variant is taken even at bandwidth 0. After that only a strictly higher one
        // replaces it, so with 800000, 2500000 and 2500000 the second wins.
        if (!best || bandwidth > bestBandwidth) {
            best = line;
            bestBandwidth = bandwidth;
        }
    }
    if (!best)
        return std::nullopt;
    StreamProbeResult result;
    std::tie(result.width, result.height) = readResolution(attribute(*best, QStringLiteral("RESOLUTION")));
    result.frameRate = readAttributeNumber(attribute(*best, QStringLiteral("FRAME-RATE")));
    const QString codecs = attribute(*best, QStringLiteral("CODECS")).value_or(QString()).toLower();
    if (codecs.contains(QLatin1String("avc1")) || codecs.contains(QLatin1String("avc3")))
        result.videoCodec = QStringLiteral("H.264");
    else if (codecs.contains(QLatin1String("hvc1")) || codecs.contains(QLatin1String("hev1")))
        result.videoCodec = QStringLiteral("H.265");
    else
        result.videoCodec = QStringLiteral("HLS stream");
    bool knownAudio = false;
    for (const char* name : {"mp4a", "ac-3", "ec-3", "opus", "alac"})
        knownAudio = knownAudio || codecs.contains(QLatin1String(name));
    // Decided after the loop, because an audio rendition may be listed after the best variant.
    // Codecs without a known audio name, and no rendition, mean no audio; with no codecs declared
    // either, hasAudio stays unset.
    if (knownAudio || hasRendition)
        result.hasAudio = true;
    else if (!codecs.isEmpty())
        result.hasAudio = false;
    // Only audio named in the variant's own codecs counts here. With just a separate rendition,
    // hasAudio is true and this is false, so summaryLine() says "audio not recorded".
    result.audioRecordable = knownAudio;
    return result;
}
