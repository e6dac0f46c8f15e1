#include "Tagging/DuvovuveImporter.h"

#include "Platform/Log.h"
#include "Tagging/ForeignTagImporter.h"
#include "Tagging/TagListFile.h"
#include "Tagging/TagListText.h"

#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <optional>

namespace {

constexpr QByteArrayView kStartMarker("<LIBRARY_ITEM ItemType=\"Marker");
constexpr QByteArrayView kEndMarker("</LIBRARY_ITEM>");
// IN and OUT count 100-nanosecond units.
constexpr double kUnitsPerSecond = 10'000'000.0;

std::optional<double> attributeSeconds(const QXmlStreamAttributes& attributes, QLatin1String name) {
    const std::optional<double> units = TagListText::parseNumber(attributes.value(name));
    if (!units) {
        return std::nullopt;
    }
    const double seconds = *units / kUnitsPerSecond;
    return std::fabs(seconds) <= TagListText::kMaxSeconds ? std::optional<double>(seconds) : std::nullopt;
}

// What one event fragment holds, gathered from its element events.
class EventFragment {
public:
    void startElement(QStringView name, const QXmlStreamAttributes& attributes) {
        m_text.clear();
        if (name == u"LIBRARY_ITEM") {
            if (!m_event) {
                const std::optional<double> in = attributeSeconds(attributes, QLatin1String("IN"));
                const std::optional<double> out = attributeSeconds(attributes, QLatin1String("OUT"));
                if (in && out) {
                    m_event = std::make_pair(*in, *out);
                }
            }
        } else if (name == u"CATEGORY") {
            m_categoryOpen = true;
        } else if (name == u"Property") {
            m_inTitleProperty = attributes.value(QLatin1String("Name")) == u"Title";
        }
    }

    void characters(QStringView text) { m_text += text; }

    void endElement(QStringView name) {
        const QString text = m_text.trimmed();
        if (name == u"CATEGORY") {
            if (m_categoryOpen && !text.isEmpty()) {
                m_categories << text;
            }
            m_categoryOpen = false;
        } else if (name == u"Property") {
            if (m_inTitleProperty && !text.isEmpty()) {
                m_title = text;
            }
            m_inTitleProperty = false;
        } else if (name == u"LIBRARY_ITEM") {
            finishEvent();
        }
    }

    const std::optional<ForeignInstance>& instance() const { return m_instance; }

private:
    void finishEvent() {
        if (!m_event || m_instance) {
            return;
        }
        // A replacement character left by the decoding marks text that was damaged.
        const QChar replacement(QChar::ReplacementCharacter);
        if (m_title.contains(replacement) ||
            std::any_of(m_categories.begin(), m_categories.end(),
                        [&](const QString& category) { return category.contains(replacement); })) {
            return;
        }
        QString code = ForeignTagImporter::strippingCounterSuffix(m_title);
        if (code.isEmpty()) {
            code = m_categories.isEmpty() ? QStringLiteral("Imported") : m_categories.first();
        }
        QStringList labels;
        QSet<QString> seen;
        for (const QString& category : m_categories) {
            if (category.compare(code, Qt::CaseInsensitive) != 0 && !seen.contains(category)) {
                seen.insert(category);
                labels << category;
            }
        }
        m_instance = ForeignInstance{m_event->first, m_event->second, code, labels, {}};
    }

    std::optional<ForeignInstance> m_instance;
    std::optional<std::pair<double, double>> m_event;
    QString m_title;
    QStringList m_categories;
    bool m_categoryOpen = false;
    bool m_inTitleProperty = false;
    QString m_text;
};

// The event of one fragment, parsed as a document of its own; none when it is damaged. The reader
// decodes the bytes itself; a fragment that is not valid UTF-8 is first decoded with each bad
// sequence made U+FFFD, so that only a title or category holding one counts as damaged.
std::optional<ForeignInstance> parseFragment(QXmlStreamReader& reader, QByteArrayView fragment) {
    if (TagListText::hasElementWithTooManyAttributes(fragment)) {
        return std::nullopt;
    }
    reader.clear();
    if (fragment.isValidUtf8()) {
        reader.addData(QByteArray::fromRawData(fragment.data(), fragment.size()));
    } else {
        reader.addData(QString::fromUtf8(fragment));
    }
    reader.setNamespaceProcessing(false);
    reader.setEntityExpansionLimit(TagListText::kXmlEntityExpansionLimit);
    EventFragment event;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            event.startElement(reader.qualifiedName(), reader.attributes());
            break;
        case QXmlStreamReader::Characters:
            event.characters(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            event.endElement(reader.qualifiedName());
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        return std::nullopt;
    }
    return event.instance();
}

} // namespace

TagExportData DuvovuveImporter::parseTagData(const QString& path) {
    return parse(TagListFile::read(path), QFileInfo(path).fileName());
}

TagExportData DuvovuveImporter::parse(const QByteArray& bytes, const QString& fileName,
                                      TagListReadControl* control) {
    // The markers are ASCII, and a bad UTF-8 sequence never swallows an ASCII byte, so they are
    // found in the bytes exactly where they stand in the decoded text.
    const QByteArrayView whole(bytes);
    std::vector<ForeignInstance> instances;
    int damaged = 0;
    // One reader serves every fragment: clear() makes it new without reallocating its buffers.
    QXmlStreamReader reader;
    std::optional<TagListReadControl::Part> reading(std::in_place, control, 0.0, 0.8);
    qsizetype start = whole.indexOf(kStartMarker);
    while (start >= 0) {
        TagListReadControl::advance(control, start, whole.size());
        const qsizetype nextStart = whole.indexOf(kStartMarker, start + kStartMarker.size());
        // The end of this event is looked for only up to the next event's start.
        const QByteArrayView window = nextStart >= 0 ? whole.first(nextStart) : whole;
        const qsizetype end = window.indexOf(kEndMarker, start + kStartMarker.size());
        if (end < 0) {
            if (nextStart < 0) {
                break; // cut off inside the last event: nothing follows to recover
            }
            ++damaged;
        } else if (std::optional<ForeignInstance> instance =
                       parseFragment(reader, whole.sliced(start, end + kEndMarker.size() - start))) {
            if (qsizetype(instances.size()) >= TagListText::kMaxInstances) {
                throw TagListText::tooManyInstancesError();
            }
            instances.push_back(std::move(*instance));
        } else {
            ++damaged;
        }
        start = nextStart;
    }
    if (instances.empty()) {
        throw ForeignTagImporter::importError(QStringLiteral("The file contains no readable tagged events."));
    }
    if (damaged > 0) {
        Platform::Log::info(QStringLiteral("[DuvovuveImporter]"),
                            QStringLiteral("%1: salvaged %2 events, skipped %3 damaged fragments")
                                .arg(TagListText::escapedForLog(fileName))
                                .arg(instances.size())
                                .arg(damaged));
    }
    reading.reset();
    const TagListReadControl::Part making(control, 0.8, 1.0);
    return ForeignTagImporter::exportData(instances, {}, control);
}

bool DuvovuveImporter::looksLikeDuvovuve(QByteArrayView head) {
    return head.indexOf(kStartMarker) >= 0;
}
