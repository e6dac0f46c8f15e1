/*
 * Turns tags and rows into an XML document by appending to one UTF-8 string from top to bottom.
 * `generateXMLUtf8` drives the work: it takes the tags in export order from `ExportTimeline`,
 * numbers and writes them, then writes the sorted rows. Texts of tags and rows go through
 * `appendEscapedUtf8`, while `append` takes markup and fixed ASCII unescaped. `generateXML` only
 * decodes the finished bytes, so both forms come from the same writer. The element names, the
 * "Notes" group and the two marks have to match what `XMLImporter` looks for.
 */
#include "Tagging/XMLExporter.h"

#include "Tagging/ExportTimeline.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

// The document is built as UTF-8 bytes: its markup is ASCII, and only the texts of tags and rows
// need encoding.
constexpr std::string_view kPrefix = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                     "<file>\n"
                                     "  <SORT_INFO>\n"
                                     "    <sort_type>sort order</sort_type>\n"
                                     "  </SORT_INFO>\n"
                                     "  <ALL_INSTANCES>\n";

void append(std::string& out, std::string_view ascii) {
    out.append(ascii);
}

// Encodes one code point in one to four bytes. U+00E9 takes the second branch: 0xE9 >> 6 is 3,
// giving 0xC3, and the low six bits 0x29 give 0xA9. Surrogates must not be passed in, as they
// would come out as invalid UTF-8; `appendEscapedUtf8` joins or replaces them first.
void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

bool isXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) ||
           (c >= 0x10000 && c <= 0x10ffff);
}

void appendEscapedUtf8(std::string& out, const QString& text) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        // The `continue` statements go on with the surrounding loop, so a character written as a
        // reference never reaches the encoding below.
        switch (c) {
        case u'&':
            append(out, "&amp;");
            continue;
        case u'<':
            append(out, "&lt;");
            continue;
        case u'>':
            append(out, "&gt;");
            continue;
        case u'"':
            append(out, "&quot;");
            continue;
        case u'\'':
            append(out, "&apos;");
            continue;
        case u'\r':
            append(out, "&#13;");
            continue;
        default:
            break;
        }
        // A valid pair becomes one code point, D83D DE00 for example U+1F600, and `++i` consumes
        // the low half so that it is not taken for an unpaired one. Joined pairs lie in U+10000 to
        // U+10FFFF, all allowed in XML 1.0, and so need no further check.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            appendCodePoint(out, QChar::surrogateToUcs4(c, text[++i].unicode()));
        } else if (QChar::isSurrogate(c) || !isXmlCharacter(c)) {
            appendCodePoint(out, QChar::ReplacementCharacter);
        } else {
            appendCodePoint(out, c);
        }
    }
}

// 24 characters hold any 64-bit value, which needs at most 20 including the sign.
void appendInteger(std::string& out, long value) {
    std::array<char, 24> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), error == std::errc() ? size_t(end - buffer.data()) : 0);
}

// `std::to_chars` ignores the locale, so the decimal separator is a point on every system: 12.5 is
// written as "12.500".
void appendSeconds(std::string& out, double seconds) {
    std::array<char, 400> buffer{}; // the longest double in fixed notation fits
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed, 3);
    out.append(buffer.data(), error == std::errc() ? size_t(end - buffer.data()) : 0);
}

void openLeaf(std::string& out, std::string_view indent, std::string_view name) {
    append(out, indent);
    out.push_back('<');
    append(out, name);
    out.push_back('>');
}

void closeLeaf(std::string& out, std::string_view name) {
    append(out, "</");
    append(out, name);
    append(out, ">\n");
}

void writeInstance(std::string& out, const ExportTimeline::Placed& placed, int number) {
    const VideoTag& tag = *placed.tag;
    // Based on the position on the export timeline, not on `tag.timestamp`. A moment placed at
    // 12.5 is written with start 12.500 and end 14.500.
    const double end = placed.start + tag.duration.value_or(XMLExporter::kMomentSpanSeconds);
    append(out, "    <instance>\n      <ID>");
    appendInteger(out, number);
    append(out, "</ID>\n      <start>");
    appendSeconds(out, placed.start);
    append(out, "</start>\n      <end>");
    appendSeconds(out, end);
    append(out, "</end>\n");
    if (!tag.duration) {
        // Other tools need a span; this mark lets our reader restore the moment.
        append(out, "      <moment>1</moment>\n");
    }
    openLeaf(out, "      ", "code");
    appendEscapedUtf8(out, tag.title);
    closeLeaf(out, "code");
    for (const AssignedTagLabel& label : tag.appliedLabels) {
        if (label.labelNameSnapshot.isEmpty()) {
            continue; // its escaped text would be empty too
        }
        append(out, "      <label>\n");
        openLeaf(out, "        ", "text");
        appendEscapedUtf8(out, label.labelNameSnapshot);
        closeLeaf(out, "text");
        append(out, "      </label>\n");
    }
    const QString notes = tag.userNotes();
    if (!notes.isEmpty()) {
        // The group tells the importer to file this text under notes; a label without it comes
        // back as an applied label. Only the user's part is written, not the generated metadata
        // segments.
        append(out, "      <label>\n        <group>Notes</group>\n");
        openLeaf(out, "        ", "text");
        appendEscapedUtf8(out, notes);
        closeLeaf(out, "text");
        append(out, "      </label>\n");
    }
    append(out, "    </instance>\n");
}

// Rows by order, then by label compared as Unicode scalar values after canonical normalisation
// (case-sensitive), then in the order given.
std::vector<const TrackRow*> sortedRows(const std::vector<TrackRow>& rows) {
    struct Keyed {
        const TrackRow* row;
        QList<uint> label;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (const TrackRow& row : rows) {
        // The key is computed once per row rather than in each comparison. Comparing UTF-16 units
        // instead would put U+1F600, stored as D83D DE00, before U+FF01; as scalar values it comes
        // after.
        keyed.push_back({&row, row.label.normalized(QString::NormalizationForm_C).toUcs4()});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.row->order != b.row->order) {
            return a.row->order < b.row->order;
        }
        return a.label < b.label;
    });
    // The result points into the caller's `rows`, which must outlive it and stay unchanged
    // meanwhile.
    std::vector<const TrackRow*> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed& k : keyed) {
        sorted.push_back(k.row);
    }
    return sorted;
}

// Readers take a document whose components all stay below 256 for one on the 0…255 scale; rows
// that dark need the scale written out, or they come back far lighter.
bool needsScaleMark(const std::vector<TrackRow>& rows) {
    // `std::all_of` is true for an empty range, so without this check a document without rows
    // would get the mark.
    if (rows.empty()) {
        return false;
    }
    return std::all_of(rows.begin(), rows.end(), [](const TrackRow& row) {
        // A component of 0.003 is written as 197. Read on the 0…255 scale it would come back as
        // about 0.77.
        return XMLExporter::colorComponent(row.color.red) <= 255 &&
               XMLExporter::colorComponent(row.color.green) <= 255 &&
               XMLExporter::colorComponent(row.color.blue) <= 255;
    });
}

void writeRow(std::string& out, const TrackRow& row) {
    append(out, "    <row>\n");
    openLeaf(out, "      ", "code");
    appendEscapedUtf8(out, row.label);
    closeLeaf(out, "code");
    // All three components are written even when they are 0, since the importer skips a row's
    // colour if one is missing.
    const std::pair<std::string_view, double> components[] = {
        {"R", row.color.red}, {"G", row.color.green}, {"B", row.color.blue}};
    for (const auto& [name, value] : components) {
        openLeaf(out, "      ", name);
        appendInteger(out, XMLExporter::colorComponent(value));
        closeLeaf(out, name);
    }
    append(out, "    </row>\n");
}

} // namespace

long XMLExporter::colorComponent(double component) {
    // NaN passes through `std::clamp` unchanged, and `std::lround` has no defined result for it,
    // so it is caught first. For ordinary values, 0.5 gives 32767.5 and is rounded to 32768.
    if (std::isnan(component)) {
        return 0;
    }
    return std::lround(std::clamp(component, 0.0, 1.0) * 65535.0);
}

QString XMLExporter::escapingXMLCharacters(const QString& text) {
    std::string out;
    out.reserve(size_t(text.size()));
    appendEscapedUtf8(out, text);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QByteArray XMLExporter::generateXMLUtf8(const std::vector<VideoTag>& tags,
                                        const std::vector<TrackRow>& trackRows,
                                        const std::optional<SourceGroup>& sourceGroup) {
    std::string out;
    // A rough estimate to save reallocations; longer texts simply make the string grow.
    out.reserve(200 + tags.size() * 240 + trackRows.size() * 120);
    append(out, kPrefix);
    int number = 0;
    for (const ExportTimeline::Placed& placed : ExportTimeline::sortedByStart(tags, sourceGroup)) {
        // Numbers start at 1 and follow the export order, so an ID says nothing about the tag's
        // own id and can change between exports.
        writeInstance(out, placed, ++number);
    }
    append(out, "  </ALL_INSTANCES>\n  <ROWS>\n");
    if (needsScaleMark(trackRows)) {
        append(out, "    <color_scale>65535</color_scale>\n");
    }
    for (const TrackRow* row : sortedRows(trackRows)) {
        writeRow(out, *row);
    }
    append(out, "  </ROWS>\n</file>\n");
    return QByteArray(out.data(), qsizetype(out.size()));
}

QString XMLExporter::generateXML(const std::vector<VideoTag>& tags, const std::vector<TrackRow>& trackRows,
                                 const std::optional<SourceGroup>& sourceGroup) {
    // The text still declares utf-8 in its first line, so it has to be stored in that encoding.
    return QString::fromUtf8(generateXMLUtf8(tags, trackRows, sourceGroup));
}
