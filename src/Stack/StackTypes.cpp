#include "Stack/StackTypes.h"

#include "Stack/StackJsonCoder.h"

#include <set>

namespace {

using JsonCoding::ObjectReader;
constexpr JsonDateForm kDates = JsonDateForm::secondsSinceReferenceDate;

QJsonValue seconds(double value, const char* what) {
    return JsonCoding::finiteNumber(value, QLatin1String(what));
}

QJsonValue date(const QDateTime& value) {
    return JsonCoding::dateValue(value, kDates);
}

QByteArray decodeBase64(const QString& text, const QString& path) {
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || text.contains(QChar(u'\n'))) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: not valid Base64").arg(path));
    }
    return *result;
}

// Rows, then items, whose ids repeat an earlier one are dropped; the first in reading order stays.
void dropRepeatedIds(Stack& stack) {
    std::set<QUuid> seenRows;
    std::vector<StackRow> rows;
    for (StackRow& row : stack.rows) {
        if (seenRows.insert(row.id).second) {
            rows.push_back(std::move(row));
        }
    }
    std::set<QUuid> seenItems;
    for (StackRow& row : rows) {
        std::vector<StackItem> items;
        for (StackItem& item : row.items) {
            if (seenItems.insert(item.id).second) {
                items.push_back(std::move(item));
            }
        }
        row.items = std::move(items);
    }
    stack.rows = std::move(rows);
}

} // namespace

// --- content -------------------------------------------------------------------------------------

const QUrl& StackItemContent::videoURL() const {
    return std::visit([](const auto& content) -> const QUrl& { return content.videoURL; }, value);
}

void StackItemContent::setVideoURL(const QUrl& url) {
    std::visit([&url](auto& content) { content.videoURL = url; }, value);
}

double StackItemContent::runningTime() const {
    if (const Clip* clip = asClip()) {
        return clip->trimEnd - clip->trimStart;
    }
    return asStopFrame()->displayDuration;
}

QJsonObject StackItemContent::toJson() const {
    if (const Clip* clip = asClip()) {
        return {
            {QStringLiteral("type"), QStringLiteral("clip")},
            {QStringLiteral("sourceTagId"), JsonCoding::uuidString(clip->sourceTagId)},
            {QStringLiteral("videoURL"), JsonCoding::urlString(clip->videoURL)},
            {QStringLiteral("trimStart"), seconds(clip->trimStart, "trimStart")},
            {QStringLiteral("trimEnd"), seconds(clip->trimEnd, "trimEnd")},
            {QStringLiteral("originalTagStart"), seconds(clip->originalTagStart, "originalTagStart")},
            {QStringLiteral("originalTagEnd"), seconds(clip->originalTagEnd, "originalTagEnd")},
        };
    }
    const StopFrame& frame = *asStopFrame();
    return {
        {QStringLiteral("type"), QStringLiteral("stopFrame")},
        {QStringLiteral("videoURL"), JsonCoding::urlString(frame.videoURL)},
        {QStringLiteral("captureTime"), seconds(frame.captureTime, "captureTime")},
        {QStringLiteral("displayDuration"), seconds(frame.displayDuration, "displayDuration")},
        {QStringLiteral("imageFilename"), frame.imageFilename},
    };
}

StackItemContent StackItemContent::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    const QString type = reader.string(QStringLiteral("type"));
    if (type == QLatin1String("clip")) {
        return clip({reader.uuid(QStringLiteral("sourceTagId")), reader.url(QStringLiteral("videoURL")),
                     reader.number(QStringLiteral("trimStart")), reader.number(QStringLiteral("trimEnd")),
                     reader.number(QStringLiteral("originalTagStart")),
                     reader.number(QStringLiteral("originalTagEnd"))});
    }
    if (type == QLatin1String("stopFrame")) {
        return stopFrame({reader.url(QStringLiteral("videoURL")),
                          reader.number(QStringLiteral("captureTime")),
                          reader.number(QStringLiteral("displayDuration")),
                          reader.string(QStringLiteral("imageFilename"))});
    }
    throw JsonDecodeError(
        JsonDecodeError::invalidValue,
        QStringLiteral("%1: unknown content type").arg(reader.pathOf(QStringLiteral("type"))));
}

// --- item ----------------------------------------------------------------------------------------

StackItem StackItem::make(StackItemContent content) {
    StackItem item;
    item.id = QUuid::createUuid();
    item.content = std::move(content);
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.modifiedAt = QDateTime::currentDateTimeUtc();
    return item;
}

QJsonObject StackItem::toJson() const {
    QJsonArray drawings;
    for (const SerializableAnnotation& annotation : annotations) {
        drawings.append(annotation.toJson());
    }
    QJsonArray labels;
    for (const AssignedTagLabel& label : appliedLabels) {
        labels.append(label.toJson(kDates));
    }
    QJsonObject object{
        {QStringLiteral("id"), JsonCoding::uuidString(id)}, {QStringLiteral("content"), content.toJson()},
        {QStringLiteral("createdAt"), date(createdAt)},     {QStringLiteral("modifiedAt"), date(modifiedAt)},
        {QStringLiteral("annotations"), drawings},          {QStringLiteral("appliedLabels"), labels},
        {QStringLiteral("labelsDetached"), labelsDetached}, {QStringLiteral("autoTitle"), autoTitle},
    };
    if (note) {
        object.insert(QStringLiteral("note"), *note);
    }
    return object;
}

StackItem StackItem::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    StackItem item;
    item.id = reader.uuid(QStringLiteral("id"));
    item.content = StackItemContent::fromJson(reader.requiredValue(QStringLiteral("content")),
                                              reader.pathOf(QStringLiteral("content")));
    item.createdAt = reader.date(QStringLiteral("createdAt"), kDates);
    item.modifiedAt = reader.date(QStringLiteral("modifiedAt"), kDates);
    if (const auto drawings = reader.optionalArray(QStringLiteral("annotations"))) {
        item.annotations = JsonCoding::decodeArray<SerializableAnnotation>(
            *drawings, reader.pathOf(QStringLiteral("annotations")),
            [](const QJsonValue& element, const QString& elementPath) {
                return SerializableAnnotation::fromJson(element, elementPath);
            });
    }
    if (const auto labels = reader.optionalArray(QStringLiteral("appliedLabels"))) {
        item.appliedLabels = JsonCoding::decodeArray<AssignedTagLabel>(
            *labels, reader.pathOf(QStringLiteral("appliedLabels")),
            [](const QJsonValue& element, const QString& elementPath) {
                return AssignedTagLabel::fromJson(element, kDates, elementPath);
            });
    }
    if (reader.has(QStringLiteral("labelsDetached"))) {
        item.labelsDetached = reader.boolean(QStringLiteral("labelsDetached"));
    }
    item.note = reader.optionalString(QStringLiteral("note"));
    if (reader.has(QStringLiteral("autoTitle"))) {
        item.autoTitle = reader.boolean(QStringLiteral("autoTitle"));
    }
    return item;
}

// --- row -----------------------------------------------------------------------------------------

StackRow StackRow::make(const QString& name, std::optional<QUuid> sourceCategoryId,
                        std::optional<CodableColor> frozenTextColor) {
    StackRow row;
    row.id = QUuid::createUuid();
    row.name = name;
    row.sourceCategoryId = std::move(sourceCategoryId);
    row.createdAt = QDateTime::currentDateTimeUtc();
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    row.frozenTextColor = std::move(frozenTextColor);
    return row;
}

QJsonObject StackRow::toJson() const {
    QJsonArray itemArray;
    for (const StackItem& item : items) {
        itemArray.append(item.toJson());
    }
    QJsonObject object{
        {QStringLiteral("id"), JsonCoding::uuidString(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("items"), itemArray},
        {QStringLiteral("createdAt"), date(createdAt)},
        {QStringLiteral("modifiedAt"), date(modifiedAt)},
    };
    if (sourceCategoryId) {
        object.insert(QStringLiteral("sourceCategoryId"), JsonCoding::uuidString(*sourceCategoryId));
    }
    if (frozenTextColor) {
        object.insert(QStringLiteral("frozenTextColor"), frozenTextColor->toJson());
    }
    return object;
}

StackRow StackRow::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    StackRow row;
    row.id = reader.uuid(QStringLiteral("id"));
    row.name = reader.string(QStringLiteral("name"));
    row.sourceCategoryId = reader.optionalUuid(QStringLiteral("sourceCategoryId"));
    row.items = JsonCoding::decodeArray<StackItem>(reader.array(QStringLiteral("items")),
                                                   reader.pathOf(QStringLiteral("items")),
                                                   [](const QJsonValue& element, const QString& elementPath) {
                                                       return StackItem::fromJson(element, elementPath);
                                                   });
    row.createdAt = reader.date(QStringLiteral("createdAt"), kDates);
    row.modifiedAt = reader.date(QStringLiteral("modifiedAt"), kDates);
    if (reader.has(QStringLiteral("frozenTextColor"))) {
        row.frozenTextColor = CodableColor::fromJson(reader.requiredValue(QStringLiteral("frozenTextColor")),
                                                     reader.pathOf(QStringLiteral("frozenTextColor")));
    }
    return row;
}

// --- stack ---------------------------------------------------------------------------------------

Stack Stack::make(const std::optional<QUrl>& videoURL) {
    Stack stack;
    stack.videoURL = videoURL.value_or(QUrl::fromLocalFile(QStringLiteral("/")));
    stack.createdAt = QDateTime::currentDateTimeUtc();
    stack.modifiedAt = QDateTime::currentDateTimeUtc();
    return stack;
}

bool Stack::isEmpty() const {
    for (const StackRow& row : rows) {
        if (!row.items.empty()) {
            return false;
        }
    }
    return true;
}

QJsonObject Stack::toJson() const {
    QJsonArray rowArray;
    for (const StackRow& row : rows) {
        rowArray.append(row.toJson());
    }
    QJsonObject object{
        {QStringLiteral("rows"), rowArray},
        {QStringLiteral("videoURL"), JsonCoding::urlString(videoURL)},
        {QStringLiteral("createdAt"), date(createdAt)},
        {QStringLiteral("modifiedAt"), date(modifiedAt)},
        {QStringLiteral("showsClipNotes"), showsClipNotes},
    };
    if (embeddedFrames) {
        QJsonObject frames;
        for (const auto& [name, bytes] : *embeddedFrames) {
            frames.insert(name, QString::fromLatin1(bytes.toBase64()));
        }
        object.insert(QStringLiteral("embeddedFrames"), frames);
    }
    return object;
}

QByteArray Stack::encode() const {
    // The same bytes as serialising toJson(), several times faster.
    return StackJsonCoder::encode(*this);
}

Stack Stack::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    Stack stack;
    stack.rows = JsonCoding::decodeArray<StackRow>(reader.array(QStringLiteral("rows")),
                                                   reader.pathOf(QStringLiteral("rows")),
                                                   [](const QJsonValue& element, const QString& elementPath) {
                                                       return StackRow::fromJson(element, elementPath);
                                                   });
    stack.videoURL = reader.url(QStringLiteral("videoURL"));
    stack.createdAt = reader.date(QStringLiteral("createdAt"), kDates);
    stack.modifiedAt = reader.date(QStringLiteral("modifiedAt"), kDates);
    if (reader.has(QStringLiteral("embeddedFrames"))) {
        const QJsonValue frames = reader.requiredValue(QStringLiteral("embeddedFrames"));
        if (!frames.isObject()) {
            throw JsonDecodeError(JsonDecodeError::wrongType,
                                  QStringLiteral("%1: expected an object")
                                      .arg(reader.pathOf(QStringLiteral("embeddedFrames"))));
        }
        std::map<QString, QByteArray> decoded;
        const QJsonObject object = frames.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString framePath = reader.pathOf(QStringLiteral("embeddedFrames")) + u'.' + it.key();
            if (!it.value().isString()) {
                throw JsonDecodeError(JsonDecodeError::wrongType,
                                      QStringLiteral("%1: expected a string").arg(framePath));
            }
            decoded.emplace(it.key(), decodeBase64(it.value().toString(), framePath));
        }
        stack.embeddedFrames = std::move(decoded);
    }
    if (reader.has(QStringLiteral("showsClipNotes"))) {
        stack.showsClipNotes = reader.boolean(QStringLiteral("showsClipNotes"));
    }

    dropRepeatedIds(stack);
    return stack;
}

Stack Stack::decode(const QByteArray& json) {
    if (std::optional<Stack> stack = StackJsonCoder::tryDecode(json)) {
        dropRepeatedIds(*stack);
        return std::move(*stack);
    }
    return fromJson(JsonCoding::parseObject(json));
}

std::optional<Stack> Stack::decodeOrNone(const QByteArray& json) {
    try {
        return decode(json);
    } catch (const ZentuError&) {
        return std::nullopt;
    }
}
