/*
 * Runs tag-list readers in an order chosen by the file's extension and returns the first result
 * that comes without an error; only a cancellation ends the attempts early. The second half builds
 * tag data from plain instances and row definitions: exportData collects the codes, has
 * groupedRowPlan order and colour them, then makes the categories, tags and rows from that plan.
 * Codes are the link between these steps, so a code must be spelled the same way in each. The
 * helpers at the end split code texts for grouping and naming.
 */
#include "Tagging/ForeignTagImporter.h"

#include "Platform/MediaTime.h"
#include "Tagging/DuvovuveImporter.h"
#include "Tagging/TagCSVImporter.h"
#include "Tagging/TagListFile.h"
#include "Tagging/TagListReadControl.h"
#include "Tagging/TagListText.h"
#include "Tagging/XMLImporter.h"
#include "Utilities/SystemColors.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

namespace {

// A tag whose length is this or less is a moment.
constexpr double kMomentThresholdSeconds = 0.0005;
// A row whose colour is brighter than this gets black text, any other white. Yellow (1, 1, 0) has
// 0.299 + 0.587 = 0.886 and gets black; pure green (0, 1, 0) has 0.587 and gets white.
constexpr double kDarkTextLuminance = 0.6;

// `seconds` on the 1/600 s grid of media times; 0 for a time too large for one.
double onMediaGridOrZero(double seconds) {
    const Platform::MediaTime time = Platform::MediaTime::fromSeconds(seconds);
    return time.isNumeric() ? time.seconds() : 0;
}

CodableColor blackColor() {
    return CodableColor{0, 0, 0, 1};
}
CodableColor whiteColor() {
    return CodableColor{1, 1, 1, 1};
}

// Hands out the palette colours in turn and starts over after the last: with six colours the
// seventh call gives the first again. Each plan makes its own Palette, so its colours begin at the
// front of the list.
class Palette {
public:
    CodableColor next() {
        const std::vector<CodableColor>& colors = ForeignTagImporter::palette();
        return colors[m_counter++ % colors.size()];
    }

private:
    size_t m_counter = 0;
};

// Keys in order of first appearance, each with its codes in order.
struct Buckets {
    // The hash has no order of its own, so this list alone carries it; a key must enter both
    // together, and just once.
    QStringList keys;
    QHash<QString, QStringList> members;

    void add(const QString& key, const QString& code) {
        auto found = members.find(key);
        if (found == members.end()) {
            keys << key;
            members.insert(key, {code});
        } else {
            found->append(code);
        }
    }
};

// All codes of one family share a colour and stand together where the family first appears; a code
// without a family is a bucket of its own. "Shot A", "Pass", "Cut a" become "Shot A", "Cut a" in
// the first colour, then "Pass" in the second.
ForeignTagImporter::RowPlan planByFamily(const QStringList& codes) {
    Buckets buckets;
    for (const QString& code : codes) {
        const QString family = ForeignTagImporter::familySuffix(code);
        // The prefixes keep the two kinds of key apart: the one-word code "A" has no family and
        // must not land among the codes that end in the letter A.
        buckets.add(family.isEmpty() ? QStringLiteral("solo:") + code : QStringLiteral("family:") + family,
                    code);
    }
    ForeignTagImporter::RowPlan plan;
    Palette palette;
    for (const QString& key : buckets.keys) {
        const CodableColor color = palette.next();
        for (const QString& code : buckets.members.value(key)) {
            plan.ordered << code;
            plan.colors.insert(code, color);
        }
    }
    return plan;
}

// Random (version 4) UUIDs for the many records of one import. Asking the system generator for each
// of them costs more than reading the whole file; a generator seeded once from it gives ids just as
// unique.
class IdSource {
public:
    // The temporary seed array lives until this initializer ends, which is long enough for the
    // generator to read its words.
    IdSource()
        : m_generator(systemSeed().data(), kSeedWords) {}

    QUuid next() {
        std::array<quint32, 4> words{};
        m_generator.fillRange(words.data(), words.size());
        std::array<uchar, 16> b{};
        std::memcpy(b.data(), words.data(), b.size());
        // The masks clear the bits that the UUID layout fixes before setting them, and leave the
        // rest random: 0xA7 becomes 0x47 here, and 0xE5 becomes 0xA5 in the variant byte.
        b[6] = uchar((b[6] & 0x0f) | 0x40); // version 4
        b[8] = uchar((b[8] & 0x3f) | 0x80); // RFC 4122 variant
        return QUuid::fromRfc4122(
            QByteArrayView(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())));
    }

private:
    static constexpr qsizetype kSeedWords = 8;
    static std::array<quint32, kSeedWords> systemSeed() {
        std::array<quint32, kSeedWords> seed{};
        QRandomGenerator::system()->fillRange(seed.data(), seed.size());
        return seed;
    }

    QRandomGenerator m_generator;
};

// Turns a reader's ZentuError into an empty result so that the caller can go on to the next
// reader. Exceptions of other types pass through.
std::optional<TagExportData> tryReader(const std::function<TagExportData()>& reader,
                                       std::optional<ZentuError>& firstError) {
    try {
        return reader();
    } catch (const ZentuError& error) {
        // A cancellation must not look like a file of the wrong layout, or the next reader would
        // start on work the user has stopped.
        if (TagListReadControl::isCancellation(error)) {
            throw;
        }
        if (!firstError) {
            firstError = error;
        }
    }
    return std::nullopt;
}

} // namespace

const QUrl& ForeignTagImporter::placeholderVideoURL() {
    static const QUrl url(QStringLiteral("zentu-foreign-import://timeline"));
    return url;
}

// The list must not become empty: Palette::next takes a remainder by its size and exportData takes
// its front as the fallback colour.
const std::vector<CodableColor>& ForeignTagImporter::palette() {
    static const std::vector<CodableColor> colors = {
        CodableColor::fromColor(SystemColors::blue()),
        CodableColor::fromColor(SystemColors::red()),
        CodableColor::fromColor(SystemColors::green()),
        CodableColor::fromColor(SystemColors::orange()),
        CodableColor::fromColor(SystemColors::color(SystemColors::Name::purple)),
        CodableColor::fromColor(SystemColors::color(SystemColors::Name::teal)),
    };
    return colors;
}

double ForeignTagImporter::luminance(const CodableColor& color) {
    return (color.red * 0.299 + color.green * 0.587) + color.blue * 0.114;
}

ZentuError ForeignTagImporter::importError(const QString& message, int code) {
    return ZentuError(QStringLiteral("ForeignTagImporter"), code, message);
}

TagExportData ForeignTagImporter::parseTagData(const QString& path, TagListReadControl* control) {
    // The read happens before any reader is tried, so a failure to read reaches the caller as it
    // is and starts no fallback.
    return parseTagData(TagListFile::read(path), QFileInfo(path).fileName(), control);
}

TagExportData ForeignTagImporter::parseTagData(const QByteArray& bytes, const QString& fileName,
                                               TagListReadControl* control) {
    // These only wrap the calls; nothing is parsed until the loop below runs them. They capture by
    // reference, which holds because `order` does not outlive this call.
    const auto xml = [&] { return XMLImporter::parse(bytes, control); };
    const auto csv = [&] { return TagCSVImporter::parse(bytes, control); };
    const auto duvovuve = [&] { return DuvovuveImporter::parse(bytes, fileName, control); };
    const QString extension = QFileInfo(fileName).suffix().toLower();
    std::vector<std::function<TagExportData()>> order;
    if (extension == QLatin1String("csv")) {
        order = {csv, xml, duvovuve};
    } else if (extension == QLatin1String("duvovuve")) {
        // A file that names its kind is read as that kind: a damaged ".duvovuve" is not taken
        // for a list of another layout.
        order = {duvovuve};
    } else {
        order = {xml, duvovuve, csv};
    }
    std::optional<ZentuError> firstError;
    for (const auto& reader : order) {
        if (std::optional<TagExportData> data = tryReader(reader, firstError)) {
            return std::move(*data);
        }
    }
    // `order` has at least one reader in every branch, so getting here means that one of them
    // failed and `firstError` is set.
    throw *firstError;
}

TagExportData ForeignTagImporter::exportData(const std::vector<ForeignInstance>& instances,
                                             const std::vector<ForeignRowDef>& rowDefs,
                                             TagListReadControl* control) {
    const QString imported = QStringLiteral("Imported");
    // Instances without a code gather under "Imported", together with those that really carry that
    // code. Both passes over the instances must use this, or the second would look up codes that
    // the plan does not know.
    const auto workingCode = [&](const ForeignInstance& instance) {
        return instance.code.isEmpty() ? imported : instance.code;
    };
    QStringList codes;
    QSet<QString> seen;
    QHash<QString, CodableColor> rowColors;
    for (const ForeignRowDef& row : rowDefs) {
        // When a code is defined twice, the first definition gives both its place and its colour.
        if (!seen.contains(row.code)) {
            seen.insert(row.code);
            codes << row.code;
            rowColors.insert(row.code, row.color);
        }
    }
    for (const ForeignInstance& instance : instances) {
        const QString code = workingCode(instance);
        if (!seen.contains(code)) {
            seen.insert(code);
            codes << code;
        }
    }
    const RowPlan plan = groupedRowPlan(codes, rowColors);
    const CodableColor fallback = palette().front();
    // Taken once, so all tags, labels and rows of one import carry the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    IdSource ids;

    TagExportData data;
    // What every tag of one code shares: its category, its title and the notes it starts with.
    struct CodeShare {
        QUuid categoryId;
        QString title;
        QString notes;
    };
    QHash<QString, CodeShare> codeShares;
    data.tags.reserve(instances.size());
    data.listedTimes.reserve(instances.size());
    constexpr size_t kProgressStep = 4096;
    for (const ForeignInstance& instance : instances) {
        // The size grows by one per round, so no multiple of the step is missed. It also holds at
        // 0, which lets a cancellation take effect before the first tag.
        if (data.tags.size() % kProgressStep == 0) {
            TagListReadControl::advance(control, qint64(data.tags.size()), qint64(instances.size()));
        }
        const QString code = workingCode(instance);
        auto share = codeShares.constFind(code);
        // Categories arise at the first instance that uses a code; a row that is defined but
        // unused gets a timeline row below and no category.
        if (share == codeShares.constEnd()) {
            const QUuid id = ids.next();
            data.categories.push_back({id, code, plan.colors.value(code, fallback), true});
            share = codeShares.insert(code, {id, code, VideoTag::noteMetadataPrefixes().front() + code});
        }
        VideoTag tag;
        tag.id = ids.next();
        // NaN needs its own test, since std::max(NaN, 0.0) returns NaN.
        const double start = std::isnan(instance.start) ? 0 : std::max(instance.start, 0.0);
        tag.timestamp = onMediaGridOrZero(start);
        // The length comes from the times as read, not from the moved start: -2 to 3 becomes a tag
        // at 0 that lasts 5 s, not 3 s. An end before the start, or a NaN on either side, fails
        // the test below and leaves a moment.
        const double length = instance.end - instance.start;
        if (std::isfinite(length) && length > kMomentThresholdSeconds) {
            tag.duration = onMediaGridOrZero(length);
        }
        // Keeps the times before rounding to the media grid. One entry is added per tag, so both
        // lists share their indexes.
        data.listedTimes.push_back({start, tag.duration ? length : 0});
        tag.categoryId = share->categoryId;
        tag.title = share->title;
        tag.notes = share->notes;
        const QStringView notes = QStringView(instance.notes).trimmed();
        // Notes of white space alone add no separator.
        if (!notes.isEmpty()) {
            tag.notes += VideoTag::noteSeparator() + notes;
        }
        tag.videoURL = placeholderVideoURL();
        for (const QString& label : instance.labels) {
            tag.appliedLabels.push_back({ids.next(), ids.next(), label, now});
        }
        tag.createdAt = now;
        tag.modifiedAt = now;
        data.tags.push_back(std::move(tag));
    }
    std::vector<TrackRow> rows;
    for (int i = 0; i < plan.ordered.size(); ++i) {
        const QString& code = plan.ordered[i];
        const CodableColor color = plan.colors.value(code, fallback);
        rows.push_back({ids.next(), code, color,
                        luminance(color) > kDarkTextLuminance ? blackColor() : whiteColor(), i + 1, now,
                        now});
    }
    // Without any codes `trackRows` keeps its initial state instead of receiving an empty list.
    if (!rows.empty()) {
        data.trackRows = std::move(rows);
    }
    return data;
}

ForeignTagImporter::RowPlan
ForeignTagImporter::groupedRowPlan(const QStringList& codes, const QHash<QString, CodableColor>& rowColors) {
    if (rowColors.isEmpty()) {
        return planByFamily(codes);
    }
    // A list that defines its rows gives their order: the timeline keeps it, rows that share a
    // colour included (gathered by colour and sorted from light to dark, they came back in another
    // order than the one they were written in).
    RowPlan plan;
    plan.colors = rowColors;
    plan.ordered = codes;
    // The palette advances only for codes without a definition, so the first of them gets the
    // first palette colour even if a defined row already uses it.
    Palette palette;
    for (const QString& code : codes) {
        if (!rowColors.contains(code)) {
            plan.colors.insert(code, palette.next());
        }
    }
    return plan;
}

QString ForeignTagImporter::familySuffix(const QString& code) {
    // The last word of two or more, words cut at Unicode white space.
    qsizetype end = code.size();
    while (end > 0 && code[end - 1].isSpace()) {
        --end;
    }
    qsizetype begin = end;
    while (begin > 0 && !code[begin - 1].isSpace()) {
        --begin;
    }
    // Skips the gap before the last word to learn whether another word precedes it. For "Shot  a "
    // `end` is 7, `begin` 6 and `before` 4, which gives "A"; for "  A" `before` reaches 0 and
    // there is no family.
    qsizetype before = begin;
    while (before > 0 && code[before - 1].isSpace()) {
        --before;
    }
    if (begin == end || before == 0) {
        return {};
    }
    const QString last = code.mid(begin, end - begin);
    // Counted in code points, so a letter stored as a surrogate pair is still one letter. "Shot 1"
    // and "Shot AB" have no family.
    const QList<uint> scalars = last.toUcs4();
    if (scalars.size() != 1 || !QChar::isLetter(char32_t(scalars.front()))) {
        return {};
    }
    return last.toUpper();
}

QStringList ForeignTagImporter::suffixClustered(const QStringList& codes) {
    Buckets buckets;
    for (const QString& code : codes) {
        const QString family = familySuffix(code);
        // A family key is a bare letter here, which cannot equal a key that starts with "solo:".
        // "Goal", "Shot B", "Save", "Pass b" give "Goal", "Shot B", "Pass b", "Save".
        buckets.add(family.isEmpty() ? QStringLiteral("solo:") + code : family, code);
    }
    QStringList clustered;
    for (const QString& key : buckets.keys) {
        clustered << buckets.members.value(key);
    }
    return clustered;
}

QString ForeignTagImporter::strippingCounterSuffix(const QString& name) {
    const QString trimmed = name.trimmed();
    // "\s*\(\d+\)$" by hand: a closing parenthesis, one or more decimal digits, an opening one,
    // then any white space before it.
    qsizetype i = trimmed.size() - 1;
    if (i < 0 || trimmed[i] != QLatin1Char(')')) {
        return trimmed;
    }
    --i;
    const qsizetype digitsEnd = i;
    while (i >= 0 && trimmed[i].isDigit()) {
        --i;
    }
    // Rejects "Shot ()", which has no digits, and "3)", where the digits run to the start of the
    // text.
    if (i == digitsEnd || i < 0 || trimmed[i] != QLatin1Char('(')) {
        return trimmed;
    }
    --i;
    while (i >= 0 && trimmed[i].isSpace()) {
        --i;
    }
    // Only one counter goes: "Shot (1) (2)" gives "Shot (1)". A name that is nothing but a
    // counter, such as "(3)", ends with `i` at -1 and gives an empty text.
    return trimmed.left(i + 1);
}
