/*
 * Looks up, compares and converts the explicit content of a cell. Header keys are compared through
 * ReportText::same, and reading hands the JSON path down to the nested dimensions.
 */
#include "Analytics/ReportCellBinding.h"

#include "Analytics/ReportJson.h"
#include "Analytics/ReportLimits.h"

#include <QJsonArray>

// Trying both orders keeps the binding on its cell when rows and columns trade places: a binding
// with keys "a" and "b" also answers to names("b", "a").
bool ReportCellBinding::names(const QString& firstKey, const QString& secondKey) const {
    return (ReportText::same(rowKey, firstKey) && ReportText::same(colKey, secondKey)) ||
           (ReportText::same(rowKey, secondKey) && ReportText::same(colKey, firstKey));
}

QJsonObject ReportCellBinding::toJson() const {
    QJsonArray bound;
    for (const ReportDimension& dimension : dimensions) {
        bound.append(dimension.toJson());
    }
    return {{QStringLiteral("rowKey"), rowKey},
            {QStringLiteral("colKey"), colKey},
            {QStringLiteral("dimensions"), bound}};
}

ReportCellBinding ReportCellBinding::fromJson(const QJsonValue& value, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    ReportCellBinding binding;
    binding.rowKey = reader.string(QStringLiteral("rowKey"));
    binding.colKey = reader.string(QStringLiteral("colKey"));
    binding.dimensions = ReportJson::boundedArray<ReportDimension>(
        reader.array(QStringLiteral("dimensions")), reader.pathOf(QStringLiteral("dimensions")),
        ReportLimits::kMaxBindingDimensions, &ReportDimension::fromJson);
    return binding;
}

// Stricter than names(): two bindings with swapped keys are unequal though they name the same
// cell, and the order of the dimensions counts too.
bool operator==(const ReportCellBinding& a, const ReportCellBinding& b) {
    return ReportText::same(a.rowKey, b.rowKey) && ReportText::same(a.colKey, b.colKey) &&
           a.dimensions == b.dimensions;
}
