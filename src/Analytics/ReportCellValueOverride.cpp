/*
 * Looks up, compares and converts the value type set for a single cell. The type travels through
 * JSON as its stored word, so storedText and fromStoredText must stay inverse to each other.
 */
#include "Analytics/ReportCellValueOverride.h"

#include "Analytics/ReportDimension.h"
#include "Analytics/ReportJson.h"

// Either order of the keys is accepted, so a caller need not know which header was the row when
// the override was made.
bool ReportCellValueOverride::names(const QString& firstKey, const QString& secondKey) const {
    return (ReportText::same(rowKey, firstKey) && ReportText::same(colKey, secondKey)) ||
           (ReportText::same(rowKey, secondKey) && ReportText::same(colKey, firstKey));
}

QJsonObject ReportCellValueOverride::toJson() const {
    return {{QStringLiteral("rowKey"), rowKey},
            {QStringLiteral("colKey"), colKey},
            {QStringLiteral("valueType"), valueType.storedText()}};
}

ReportCellValueOverride ReportCellValueOverride::fromJson(const QJsonValue& value, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    ReportCellValueOverride record;
    record.rowKey = reader.string(QStringLiteral("rowKey"));
    record.colKey = reader.string(QStringLiteral("colKey"));
    record.valueType = ReportJson::enumeration<ReportValueType>(reader, QStringLiteral("valueType"),
                                                                ReportValueType::fromStoredText);
    return record;
}

// The keys are compared in place, so overrides with swapped keys are unequal even where names()
// accepts both for one cell.
bool operator==(const ReportCellValueOverride& a, const ReportCellValueOverride& b) {
    return ReportText::same(a.rowKey, b.rowKey) && ReportText::same(a.colKey, b.colKey) &&
           a.valueType == b.valueType;
}
