#pragma once

#include "Analytics/ReportDimension.h"

#include <QJsonObject>
#include <QString>

#include <vector>

// The explicit content of one value cell, named by the identity keys of its row and column headers
// (in either order); the engine counts the tags that match `dimensions` instead of the crossing.
struct ReportCellBinding {
    QString rowKey;
    QString colKey;
    std::vector<ReportDimension> dimensions;

    // True when the binding names the cell with these two keys, in either order.
    bool names(const QString& firstKey, const QString& secondKey) const;

    // Throws JsonEncodeError (a colour that is not finite).
    QJsonObject toJson() const;
    // Throws JsonDecodeError.
    static ReportCellBinding fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const ReportCellBinding& a, const ReportCellBinding& b);
};
