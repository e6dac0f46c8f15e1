#include "Tagging/XMLExporter.h"

#include "Tagging/ExportTimeline.h"
#include "Tagging/TagListText.h"

#include <algorithm>
#include <cmath>

namespace {

const QLatin1String kPrefix("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<file>\n"
                            "  <SORT_INFO>\n"
                            "    <sort_type>sort order</sort_type>\n"
                            "  </SORT_INFO>\n"
                            "  <ALL_INSTANCES>\n");

void appendLeaf(QString& out, QLatin1String indent, QLatin1String name, const QString& escapedText) {
    out += indent;
    out += QLatin1Char('<');
    out += name;
    out += QLatin1Char('>');
    out += escapedText;
    out += QLatin1String("</");
    out += name;
    out += QLatin1String(">\n");
}

void appendEscapedLeaf(QString& out, QLatin1String indent, QLatin1String name, const QString& text) {
    out += indent;
    out += QLatin1Char('<');
    out += name;
    out += QLatin1Char('>');
    XMLExporter::appendEscaped(out, text);
    out += QLatin1String("</");
    out += name;
    out += QLatin1String(">\n");
}

void appendNumberLeaf(QString& out, QLatin1String indent, QLatin1String name, double seconds) {
    out += indent;
    out += QLatin1Char('<');
    out += name;
    out += QLatin1Char('>');
    TagListText::appendFixed3(out, seconds);
    out += QLatin1String("</");
    out += name;
    out += QLatin1String(">\n");
}

bool isXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd) ||
           (c >= 0x10000 && c <= 0x10ffff);
}

void writeInstance(QString& out, const ExportTimeline::Placed& placed, int number) {
    const VideoTag& tag = *placed.tag;
    const double end = placed.start + tag.duration.value_or(XMLExporter::kMomentSpanSeconds);
    out += QLatin1String("    <instance>\n");
    appendLeaf(out, QLatin1String("      "), QLatin1String("ID"), QString::number(number));
    appendNumberLeaf(out, QLatin1String("      "), QLatin1String("start"), placed.start);
    appendNumberLeaf(out, QLatin1String("      "), QLatin1String("end"), end);
    if (!tag.duration) {
        // Other tools need a span; this mark lets our reader restore the moment.
        out += QLatin1String("      <moment>1</moment>\n");
    }
    appendEscapedLeaf(out, QLatin1String("      "), QLatin1String("code"), tag.title);
    for (const AssignedTagLabel& label : tag.appliedLabels) {
        const QString text = XMLExporter::escapingXMLCharacters(label.labelNameSnapshot);
        if (text.isEmpty()) {
            continue;
        }
        out += QLatin1String("      <label>\n");
        appendLeaf(out, QLatin1String("        "), QLatin1String("text"), text);
        out += QLatin1String("      </label>\n");
    }
    const QString notes = tag.userNotes();
    if (!notes.isEmpty()) {
        out += QLatin1String("      <label>\n        <group>Notes</group>\n");
        appendEscapedLeaf(out, QLatin1String("        "), QLatin1String("text"), notes);
        out += QLatin1String("      </label>\n");
    }
    out += QLatin1String("    </instance>\n");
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
        keyed.push_back({&row, row.label.normalized(QString::NormalizationForm_C).toUcs4()});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.row->order != b.row->order) {
            return a.row->order < b.row->order;
        }
        return a.label < b.label;
    });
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
    if (rows.empty()) {
        return false;
    }
    return std::all_of(rows.begin(), rows.end(), [](const TrackRow& row) {
        return XMLExporter::colorComponent(row.color.red) <= 255 &&
               XMLExporter::colorComponent(row.color.green) <= 255 &&
               XMLExporter::colorComponent(row.color.blue) <= 255;
    });
}

} // namespace

long XMLExporter::colorComponent(double component) {
    if (std::isnan(component)) {
        return 0;
    }
    return std::lround(std::clamp(component, 0.0, 1.0) * 65535.0);
}

void XMLExporter::appendEscaped(QString& out, const QString& text) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            continue;
        case u'<':
            out += QLatin1String("&lt;");
            continue;
        case u'>':
            out += QLatin1String("&gt;");
            continue;
        case u'"':
            out += QLatin1String("&quot;");
            continue;
        case u'\'':
            out += QLatin1String("&apos;");
            continue;
        case u'\r':
            out += QLatin1String("&#13;");
            continue;
        default:
            break;
        }
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate() || !isXmlCharacter(c.unicode())) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
}

QString XMLExporter::escapingXMLCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

QString XMLExporter::generateXML(const std::vector<VideoTag>& tags, const std::vector<TrackRow>& trackRows,
                                 const std::optional<SourceGroup>& sourceGroup) {
    QString out;
    out.reserve(qsizetype(200 + tags.size() * 220 + trackRows.size() * 120));
    out += kPrefix;
    int number = 0;
    for (const ExportTimeline::Placed& placed : ExportTimeline::sortedByStart(tags, sourceGroup)) {
        writeInstance(out, placed, ++number);
    }
    out += QLatin1String("  </ALL_INSTANCES>\n  <ROWS>\n");
    if (needsScaleMark(trackRows)) {
        out += QLatin1String("    <color_scale>65535</color_scale>\n");
    }
    for (const TrackRow* row : sortedRows(trackRows)) {
        out += QLatin1String("    <row>\n");
        appendEscapedLeaf(out, QLatin1String("      "), QLatin1String("code"), row->label);
        appendLeaf(out, QLatin1String("      "), QLatin1String("R"),
                   QString::number(colorComponent(row->color.red)));
        appendLeaf(out, QLatin1String("      "), QLatin1String("G"),
                   QString::number(colorComponent(row->color.green)));
        appendLeaf(out, QLatin1String("      "), QLatin1String("B"),
                   QString::number(colorComponent(row->color.blue)));
        out += QLatin1String("    </row>\n");
    }
    out += QLatin1String("  </ROWS>\n</file>\n");
    return out;
}
