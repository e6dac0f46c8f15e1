#pragma once

#include "Analytics/ReportValueType.h"

#include <QJsonObject>
#include <QString>

// A value type of one cell's own, named like a binding by the identity keys of its two headers.
struct ReportCellValueOverride {
    QString rowKey;
    QString colKey;
    ReportValueType valueType;

    // True when the override names the cell with these two keys, in either order.
    bool names(const QString& firstKey, const QString& secondKey) const;

    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static ReportCellValueOverride fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const ReportCellValueOverride& a, const ReportCellValueOverride& b);
};
