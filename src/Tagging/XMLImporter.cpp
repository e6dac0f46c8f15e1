/*
 * Reads an XML tag list as a stream and hands its instances and row colours to
 * `ForeignTagImporter`. `parse` first screens the bytes, then feeds start, text and end events to
 * an `InstanceCollector`, which keeps one open instance and one open row and files them when their
 * end tags arrive. Conversion starts only after the whole document has been read without error,
 * because the colour scale depends on all rows. Elements are recognised by name alone, not by
 * their place in the tree, and unknown ones are passed over.
 */
#include "Tagging/XMLImporter.h"

#include "Tagging/ForeignTagImporter.h"
#include "Tagging/TagListFile.h"
#include "Tagging/TagListText.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

ZentuError xmlError(XMLImporter::ErrorCode code, const QString& text) {
    return ZentuError(QStringLiteral("XMLImporter"), code, text);
}

// `sawStart` tells a start of 0 from a missing or unreadable one; an instance without it is
// dropped. A missing end stays 0.
struct Instance {
    double start = 0;
    double end = 0;
    bool sawStart = false;
    bool isMoment = false;
    QString code;
    QStringList labels;
    QStringList notes; // joined with " | " once the instance ends
};

// A component stays empty when its element is missing or not an integer, and `exportData` then
// gives the row no colour.
struct RowDef {
    QString code;
    std::optional<qint64> r;
    std::optional<qint64> g;
    std::optional<qint64> b;
};

// The collected state of one read: what the element events of the document leave behind.
class InstanceCollector {
public:
    void startElement(QStringView name) {
        // Each start tag discards the text gathered so far, so white space and text before a child
        // element do not end up in the child's value.
        m_text.clear();
        if (name == u"instance") {
            m_instance = Instance{};
        } else if (name == u"row") {
            m_row = RowDef{};
        } else if (name == u"label") {
            // Without this reset, a label that has no group would inherit "Notes" from the label
            // before it.
            m_group.clear();
            m_labelText.clear();
        }
    }

    // Appends because the reader may deliver the text of one element in several pieces.
    void characters(QStringView text) { m_text += text; }

    void endElement(QStringView name) {
        // Trimmed of white space and line breaks; copied only where it is kept. The text is the
        // element's own: it is dropped here, so a run of end tags never looks at it again.
        const QString ownText = std::exchange(m_text, QString());
        // `text` is only a view into `ownText`, so that local has to live until the end of the
        // method, and whatever is kept must be copied with `toString`.
        const QStringView text = QStringView(ownText).trimmed();
        if (name == u"start") {
            const std::optional<double> value = TagListText::parseSeconds(text);
            if (value && m_instance) {
                m_instance->start = *value;
                m_instance->sawStart = true;
            }
        } else if (name == u"end") {
            if (m_instance) {
                m_instance->end = TagListText::parseSeconds(text).value_or(0);
            }
        } else if (name == u"code") {
            // Instances and rows both use "code"; an open row takes precedence.
            if (m_row) {
                m_row->code = text.toString();
            } else if (m_instance) {
                m_instance->code = text.toString();
            }
        } else if (name == u"group") {
            m_group = text.toString();
        } else if (name == u"text") {
            // Group and text are only remembered here and evaluated at the label's end tag, so
            // they may come in either order.
            m_labelText = text.toString();
        } else if (name == u"label") {
            endLabel();
        } else if (name == u"R" || name == u"G" || name == u"B") {
            if (m_row) {
                const std::optional<qint64> value = TagListText::parseInteger(text);
                (name == u"R" ? m_row->r : name == u"G" ? m_row->g : m_row->b) = value;
            }
        } else if (name == u"moment") {
            if (m_instance && text == u"1") {
                m_instance->isMoment = true;
            }
        } else if (name == u"color_scale") {
            // Once seen, the mark holds for the whole document; a later element with another value
            // does not undo it.
            m_sixteenBitColors = m_sixteenBitColors || text == u"65535";
        } else if (name == u"instance") {
            // Done at the end tag so that it works wherever "moment" stands among the children. A
            // moment exported as 12.500 to 14.500 thus returns to start and end 12.5.
            if (m_instance && m_instance->isMoment) {
                m_instance->end = m_instance->start;
            }
            if (m_instance && m_instance->sawStart) {
                // Checked before adding, so exactly `kMaxInstances` are accepted and the next one
                // aborts the whole read.
                if (qsizetype(m_instances.size()) >= TagListText::kMaxInstances) {
                    throw TagListText::tooManyInstancesError();
                }
                m_instances.push_back(std::move(*m_instance));
            }
            m_instance.reset();
        } else if (name == u"row") {
            // A row without a code has no label to attach a colour to and is dropped.
            if (m_row && !m_row->code.isEmpty()) {
                m_rows.push_back(std::move(*m_row));
            }
            m_row.reset();
        }
    }

    bool hasInstances() const { return !m_instances.empty(); }

    TagExportData exportData(TagListReadControl* control) const {
        qint64 largest = 0;
        bool anyComponent = false;
        for (const RowDef& row : m_rows) {
            for (const std::optional<qint64>& component : {row.r, row.g, row.b}) {
                if (component) {
                    largest = anyComponent ? std::max(largest, *component) : *component;
                    anyComponent = true;
                }
            }
        }
        // One scale serves all rows. If the largest component is 200, it becomes 200 / 255, about
        // 0.78; a single 256 anywhere switches every row to 65535. Components of incomplete rows
        // count here too, although those rows yield no colour.
        const double scale = (largest > 255 || m_sixteenBitColors) ? 65535.0 : 255.0;
        const auto unit = [scale](qint64 value) { return std::clamp(double(value) / scale, 0.0, 1.0); };
        std::vector<ForeignRowDef> rowDefs;
        for (const RowDef& row : m_rows) {
            if (row.r && row.g && row.b) {
                rowDefs.push_back({row.code, CodableColor{unit(*row.r), unit(*row.g), unit(*row.b), 1}});
            }
        }
        std::vector<ForeignInstance> instances;
        instances.reserve(m_instances.size());
        for (const Instance& instance : m_instances) {
            instances.push_back({instance.start, instance.end, instance.code, instance.labels,
                                 instance.notes.join(QStringLiteral(" | "))});
        }
        return ForeignTagImporter::exportData(instances, rowDefs, control);
    }

private:
    void endLabel() {
        // Labels outside an instance and labels with blank text are ignored.
        if (!m_instance || m_labelText.isEmpty()) {
            return;
        }
        if (m_group.compare(QLatin1String("Notes"), Qt::CaseInsensitive) == 0) {
            m_instance->notes << m_labelText;
        } else {
            m_instance->labels << m_labelText;
        }
    }

    std::vector<Instance> m_instances;
    std::vector<RowDef> m_rows;
    QString m_text;
    std::optional<Instance> m_instance;
    std::optional<RowDef> m_row;
    QString m_group;
    QString m_labelText;
    bool m_sixteenBitColors = false;
};

} // namespace

TagExportData XMLImporter::parseTagData(const QString& path) {
    QByteArray bytes;
    // Only the read is inside the `try`: its errors all become `cannotOpen`, while those thrown by
    // `parse` reach the caller with their own code.
    try {
        bytes = TagListFile::read(path);
    } catch (const ZentuError&) {
        throw xmlError(cannotOpen, QStringLiteral("Couldn’t open the file."));
    }
    return parse(bytes);
}

TagExportData XMLImporter::parse(const QByteArray& bytes, TagListReadControl* control) {
    // Has to run before the reader is given the bytes, so that an element over the limit is
    // refused without being parsed.
    if (TagListText::hasElementWithTooManyAttributes(bytes)) {
        throw xmlError(cannotParse, QStringLiteral("Couldn’t parse the XML: an element has more than %1 "
                                                   "attributes.")
                                        .arg(TagListText::kMaxXmlAttributes));
    }
    QXmlStreamReader reader(bytes);
    // Names are compared as written, prefix included, so "x:instance" does not count as
    // "instance".
    reader.setNamespaceProcessing(false);
    reader.setEntityExpansionLimit(TagListText::kXmlEntityExpansionLimit);
    InstanceCollector collector;
    // Reading fills the first 70 percent of the progress. It is an optional so that this part can
    // be ended before the next one begins.
    std::optional<TagListReadControl::Part> reading(std::in_place, control, 0.0, 0.7);
    // The reader counts characters, not bytes: close enough for progress.
    constexpr qint64 kProgressStep = 1 << 16;
    qint64 nextProgress = 0;
    while (!reader.atEnd()) {
        // Reports at offset 0 and then at least 65536 characters apart, rather than for each
        // event.
        if (reader.characterOffset() >= nextProgress) {
            TagListReadControl::advance(control, reader.characterOffset(), bytes.size());
            nextProgress = reader.characterOffset() + kProgressStep;
        }
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // Raising an error also makes `atEnd` true, so the loop stops and the check below
            // throws.
            reader.raiseError(QStringLiteral("Documents with a document type definition are not read."));
            break;
        case QXmlStreamReader::StartElement:
            collector.startElement(reader.qualifiedName());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA()) {
                collector.characters(reader.text());
            }
            break;
        case QXmlStreamReader::EndElement:
            collector.endElement(reader.qualifiedName());
            break;
        default:
            break;
        }
    }
    // Covers a document that breaks off early as well: what was collected up to the error is
    // discarded, not partly imported.
    if (reader.hasError()) {
        throw xmlError(cannotParse, QStringLiteral("Couldn’t parse the XML: %1 (line %2, column %3).")
                                        .arg(reader.errorString())
                                        .arg(reader.lineNumber())
                                        .arg(reader.columnNumber()));
    }
    // Also reached when there are instances but none has a readable start; rows alone are not
    // enough.
    if (!collector.hasInstances()) {
        throw xmlError(noInstances, QStringLiteral("The file contains no tag instances."));
    }
    // The reading part must be closed before `making` takes over the remaining range from 0.7 to
    // 1.
    reading.reset();
    const TagListReadControl::Part making(control, 0.7, 1.0);
    return collector.exportData(control);
}
