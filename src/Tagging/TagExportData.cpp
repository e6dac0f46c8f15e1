/*
 * Turns a set of tags into JSON and back, and tells whether the set is small enough to be stored.
 * Two writers stand side by side: toJson builds a tree through each record's own toJson, while
 * both encode overloads run writeDocument, which puts the tags out key by key. The two have to
 * agree in keys, order and optional members, so a change to the JSON of a tag or label goes into
 * both. decode hands over to TagExportDataReader, while fromJson reads a value that is already
 * parsed.
 */
#include "Tagging/TagExportData.h"

#include "Shared/JsonByteWriter.h"
#include "Tagging/TagExportDataReader.h"

#include <QLocale>

namespace {

// A tag written as a typical project writes it, pretty layout, with a margin.
constexpr qsizetype kBytesPerTag = 560;

// Keys in the sorted order Qt writes them.
void writeLabel(JsonByteWriter& out, const AssignedTagLabel& label, JsonDateForm form) {
    out.beginObject();
    out.member("assignedAt");
    out.date(label.assignedAt, form);
    out.member("id");
    out.uuid(label.id);
    out.member("labelButtonId");
    out.uuid(label.labelButtonId);
    out.member("labelNameSnapshot");
    out.string(label.labelNameSnapshot);
    out.endObject();
}

void writeTag(JsonByteWriter& out, const VideoTag& tag, JsonDateForm form) {
    // Checked first, in the order VideoTag::toJson checks them, so a bad tag names the same field.
    JsonCoding::finiteNumber(tag.timestamp, QStringLiteral("timestamp"));
    if (tag.duration) {
        JsonCoding::finiteNumber(*tag.duration, QStringLiteral("duration"));
    }
    out.beginObject();
    // The members follow in sorted order, so a new key goes at its sorted place and not at the
    // end: duration, for one, stands between createdAt and id.
    out.member("appliedLabels");
    out.beginArray();
    for (const AssignedTagLabel& label : tag.appliedLabels) {
        out.element();
        writeLabel(out, label, form);
    }
    out.endArray();
    out.member("categoryId");
    out.uuid(tag.categoryId);
    out.member("createdAt");
    out.date(tag.createdAt, form);
    // An unset duration leaves the key out altogether instead of writing null; sourceButtonId
    // below follows the same rule.
    if (tag.duration) {
        out.member("duration");
        out.number(*tag.duration);
    }
    out.member("id");
    out.uuid(tag.id);
    out.member("modifiedAt");
    out.date(tag.modifiedAt, form);
    out.member("notes");
    out.string(tag.notes);
    if (tag.sourceButtonId) {
        out.member("sourceButtonId");
        out.uuid(*tag.sourceButtonId);
    }
    out.member("timestamp");
    out.number(tag.timestamp);
    out.member("title");
    out.string(tag.title);
    out.member("videoURL");
    out.url(tag.videoURL);
    out.endObject();
}

QJsonArray categoriesJson(const std::vector<TagCategory>& categories) {
    QJsonArray array;
    for (const TagCategory& category : categories) {
        array.append(category.toJson());
    }
    return array;
}

QJsonArray trackRowsJson(const std::vector<TrackRow>& rows, JsonDateForm form) {
    QJsonArray array;
    for (const TrackRow& row : rows) {
        array.append(row.toJson(form));
    }
    return array;
}

// Written straight into bytes, the same bytes as JsonCoding::serialize(toJson(form), layout):
// a large project holds a hundred thousand tags, and building them as a JSON tree first costs
// several times the writing and grows faster than the tags. The few categories and rows are
// written by Qt.
void writeDocument(JsonByteWriter& out, const TagExportData& data, JsonDateForm form) {
    out.beginObject();
    out.member("categories");
    out.qtValue(categoriesJson(data.categories));
    out.member("tags");
    out.beginArray();
    for (const VideoTag& tag : data.tags) {
        out.element();
        writeTag(out, tag, form);
    }
    out.endArray();
    // A present but empty list of rows is still written, as an empty array, and reads back as
    // present; only an unset one leaves the key out.
    if (data.trackRows) {
        out.member("trackRows");
        out.qtValue(trackRowsJson(*data.trackRows, form));
    }
    out.endObject();
    out.endDocument();
}

} // namespace

QString TagExportData::maxTagsText() {
    return QStringLiteral("a project holds at most %1 tags")
        .arg(QLocale(QLocale::English).toString(kMaxTags));
}

std::optional<QString> TagExportData::storageProblem() const {
    // The tag count goes first so that it gets its own words. Exactly kMaxTags tags pass; one more
    // is refused.
    if (qsizetype(tags.size()) > kMaxTags) {
        return maxTagsText();
    }
    const auto tooLong = [](size_t count) { return qsizetype(count) > JsonCoding::kMaxArrayCount; };
    bool listTooLong = tooLong(categories.size()) || (trackRows && tooLong(trackRows->size()));
    for (const VideoTag& tag : tags) {
        // One overlong label list on one tag is enough; after that the remaining tags are walked
        // past without being measured.
        listTooLong = listTooLong || tooLong(tag.appliedLabels.size());
    }
    if (listTooLong) {
        return QStringLiteral("one of its lists holds more than %1 entries")
            .arg(QLocale(QLocale::English).toString(JsonCoding::kMaxArrayCount));
    }
    return std::nullopt;
}

// listedTimes stays out of the object. A set that carries them therefore compares unequal to its
// own read-back copy, since the defaulted equality includes them.
QJsonObject TagExportData::toJson(JsonDateForm form) const {
    QJsonArray tagArray;
    for (const VideoTag& tag : tags) {
        tagArray.append(tag.toJson(form));
    }
    QJsonObject object{{QStringLiteral("categories"), categoriesJson(categories)},
                       {QStringLiteral("tags"), tagArray}};
    if (trackRows) {
        object.insert(QStringLiteral("trackRows"), trackRowsJson(*trackRows, form));
    }
    return object;
}

TagExportData TagExportData::fromJson(const QJsonValue& value, JsonDateForm form, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    TagExportData data;
    // Each list hands its own path down to its elements, so that an error can name where it
    // stands.
    data.categories = JsonCoding::decodeArray<TagCategory>(
        reader.array(QStringLiteral("categories")), reader.pathOf(QStringLiteral("categories")),
        [](const QJsonValue& v, const QString& p) { return TagCategory::fromJson(v, p); });
    data.tags = JsonCoding::decodeArray<VideoTag>(
        reader.array(QStringLiteral("tags")), reader.pathOf(QStringLiteral("tags")),
        [form](const QJsonValue& v, const QString& p) { return VideoTag::fromJson(v, form, p); });
    if (const auto rows = reader.optionalArray(QStringLiteral("trackRows"))) {
        data.trackRows = JsonCoding::decodeArray<TrackRow>(
            *rows, reader.pathOf(QStringLiteral("trackRows")),
            [form](const QJsonValue& v, const QString& p) { return TrackRow::fromJson(v, form, p); });
    }
    return data;
}

QByteArray TagExportData::encode(JsonDateForm form, JsonLayout layout) const {
    JsonByteWriter out(layout);
    // An estimate that saves regrowing the buffer, not a limit: 1,000 tags reserve 1,024 + 560,000
    // = 561,024 bytes.
    out.reserveTotal(qsizetype(1024 + kBytesPerTag * tags.size()));
    writeDocument(out, *this, form);
    return out.take();
}

void TagExportData::encode(JsonDateForm form, JsonLayout layout, const JsonByteWriter::Sink& sink) const {
    // Nothing is reserved here, as the text leaves in pieces through the sink. The flush hands
    // over what is still buffered, so it has to come after writeDocument.
    JsonByteWriter out(layout, sink);
    writeDocument(out, *this, form);
    out.flush();
}

TagExportData TagExportData::decode(const QByteArray& json, JsonDateForm form) {
    return TagExportDataReader::read(json, form);
}
