#pragma once

#include "Shared/JsonCoding.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// A label applied to a tag. Two labels with the same `labelButtonId` count as the same label.
struct AssignedTagLabel {
    QUuid id;
    QUuid labelButtonId;
    QString labelNameSnapshot;
    QDateTime assignedAt;

    QJsonObject toJson(JsonDateForm form) const;
    static AssignedTagLabel fromJson(const QJsonValue& value, JsonDateForm form, const QString& path = {});

    friend bool operator==(const AssignedTagLabel&, const AssignedTagLabel&) = default;
};

size_t qHash(const AssignedTagLabel& label, size_t seed = 0) noexcept;
