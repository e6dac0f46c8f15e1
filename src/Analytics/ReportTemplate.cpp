#include "Analytics/ReportTemplate.h"

#include "Analytics/ReportJson.h"
#include "Analytics/ReportLimits.h"

#include <QJsonArray>

#include <algorithm>

namespace {

QDateTime wholeSecond(const QDateTime& date) {
    if (!date.isValid()) {
        return date;
    }
    const QDateTime utc = date.toUTC();
    return utc.addMSecs(-qint64(utc.time().msec()));
}

bool tableFitsLimits(const ReportTable& table) {
    using namespace ReportLimits;
    const auto bindingFits = [](const ReportCellBinding& binding) {
        return qsizetype(binding.dimensions.size()) <= kMaxBindingDimensions;
    };
    const auto aliasesFit = [](const ReportDimension& dimension) {
        return !dimension.aliases || qsizetype(dimension.aliases->size()) <= kMaxAliases;
    };
    return table.originRow >= 0 && table.originRow <= kMaxSheetIndex && table.originCol >= 0 &&
           table.originCol <= kMaxSheetIndex && qsizetype(table.rows.size()) <= kMaxDimensionsPerAxis &&
           qsizetype(table.columns.size()) <= kMaxDimensionsPerAxis &&
           qsizetype(table.cellBindings.size()) <= kMaxCellRecords &&
           qsizetype(table.cellValueOverrides.size()) <= kMaxCellRecords &&
           std::all_of(table.cellBindings.begin(), table.cellBindings.end(), bindingFits) &&
           std::all_of(table.rows.begin(), table.rows.end(), aliasesFit) &&
           std::all_of(table.columns.begin(), table.columns.end(), aliasesFit) &&
           std::all_of(table.cellBindings.begin(), table.cellBindings.end(), [&](const ReportCellBinding& b) {
               return std::all_of(b.dimensions.begin(), b.dimensions.end(), aliasesFit);
           });
}

std::vector<ReportTable> decodeTables(const QJsonArray& array, const QString& path) {
    return ReportJson::boundedArray<ReportTable>(array, path, ReportLimits::kMaxTables,
                                                 &ReportTable::fromJson);
}

} // namespace

ReportTemplate::ReportTemplate(const QUuid& id, QString name, std::vector<ReportTable> tables,
                               ReportValueType valueType, const QDateTime& createdAt,
                               const QDateTime& modifiedAt)
    : name(std::move(name))
    , tables(std::move(tables))
    , valueType(valueType)
    , m_id(id)
    , m_createdAt(wholeSecond(createdAt))
    , m_modifiedAt(wholeSecond(modifiedAt)) {}

ReportTemplate ReportTemplate::make(QString name, ReportValueType valueType, const QDateTime& now) {
    return ReportTemplate(QUuid::createUuid(), std::move(name), {}, valueType, now, now);
}

void ReportTemplate::setModifiedAt(const QDateTime& date) {
    m_modifiedAt = wholeSecond(date);
}

const ReportTable* ReportTemplate::table(const QUuid& tableId) const {
    const auto found = std::find_if(tables.begin(), tables.end(),
                                    [&tableId](const ReportTable& table) { return table.id() == tableId; });
    return found == tables.end() ? nullptr : &*found;
}

ReportTable* ReportTemplate::mutableTable(const QUuid& tableId) {
    return const_cast<ReportTable*>(std::as_const(*this).table(tableId));
}

bool ReportTemplate::fitsStoredLimits() const {
    return qsizetype(tables.size()) <= ReportLimits::kMaxTables &&
           std::all_of(tables.begin(), tables.end(), tableFitsLimits);
}

bool ReportTemplate::placeable() const {
    return gapValid() && fitsStoredLimits();
}

QJsonObject ReportTemplate::toJson() const {
    const ReportTable mirror = tables.empty() ? ReportTable(QUuid(), QString()) : tables.front();
    return {{QStringLiteral("id"), JsonCoding::uuidString(m_id)},
            {QStringLiteral("name"), name},
            {QStringLiteral("tables"), ReportJson::toJsonArray(tables)},
            {QStringLiteral("valueType"), valueType.storedText()},
            {QStringLiteral("createdAt"), JsonCoding::dateValue(m_createdAt, JsonDateForm::iso8601)},
            {QStringLiteral("modifiedAt"), JsonCoding::dateValue(m_modifiedAt, JsonDateForm::iso8601)},
            {QStringLiteral("rows"), ReportJson::toJsonArray(mirror.rows)},
            {QStringLiteral("columns"), ReportJson::toJsonArray(mirror.columns)},
            {QStringLiteral("cellBindings"), ReportJson::toJsonArray(mirror.cellBindings)},
            {QStringLiteral("cellValueOverrides"), ReportJson::toJsonArray(mirror.cellValueOverrides)}};
}

ReportTemplate ReportTemplate::fromJson(const QJsonValue& value, const QString& path) {
    using ReportJson::boundedArray;
    const JsonCoding::ObjectReader reader(value, path);
    const auto key = [](const char* name) { return QString::fromLatin1(name); };
    const QUuid id = reader.uuid(key("id"));
    QString name = reader.string(key("name"));
    const ReportValueType valueType =
        ReportJson::enumeration<ReportValueType>(reader, key("valueType"), ReportValueType::fromStoredText);
    const QDateTime createdAt = reader.date(key("createdAt"), JsonDateForm::iso8601);
    const QDateTime modifiedAt = reader.date(key("modifiedAt"), JsonDateForm::iso8601);
    if (const auto tables = reader.optionalArray(key("tables"))) {
        return ReportTemplate(id, std::move(name), decodeTables(*tables, reader.pathOf(key("tables"))),
                              valueType, createdAt, modifiedAt);
    }
    // The single-table form of earlier versions.
    const auto list = [&reader](const QString& listKey) {
        return reader.optionalArray(listKey).value_or(QJsonArray());
    };
    ReportTable only = ReportTable::make(name);
    only.rows =
        boundedArray<ReportDimension>(list(key("rows")), reader.pathOf(key("rows")),
                                      ReportLimits::kMaxDimensionsPerAxis, &ReportDimension::fromJson);
    only.columns =
        boundedArray<ReportDimension>(list(key("columns")), reader.pathOf(key("columns")),
                                      ReportLimits::kMaxDimensionsPerAxis, &ReportDimension::fromJson);
    only.cellBindings =
        boundedArray<ReportCellBinding>(list(key("cellBindings")), reader.pathOf(key("cellBindings")),
                                        ReportLimits::kMaxCellRecords, &ReportCellBinding::fromJson);
    only.cellValueOverrides = boundedArray<ReportCellValueOverride>(
        list(key("cellValueOverrides")), reader.pathOf(key("cellValueOverrides")),
        ReportLimits::kMaxCellRecords, &ReportCellValueOverride::fromJson);
    return ReportTemplate(id, std::move(name), {std::move(only)}, valueType, createdAt, modifiedAt);
}

QByteArray ReportTemplate::encode() const {
    return JsonCoding::serialize(toJson(), JsonLayout::pretty);
}

ReportTemplate ReportTemplate::decode(const QByteArray& bytes, qsizetype maxBytes) {
    return fromJson(ReportJson::parseBoundedObject(bytes, maxBytes));
}

bool operator==(const ReportTemplate& a, const ReportTemplate& b) {
    return a.m_id == b.m_id && ReportText::same(a.name, b.name) && a.tables == b.tables &&
           a.valueType == b.valueType && a.m_createdAt == b.m_createdAt && a.m_modifiedAt == b.m_modifiedAt;
}
