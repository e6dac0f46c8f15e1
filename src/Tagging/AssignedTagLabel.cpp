/*
 * Converts an applied label to and from a JSON object with four keys, and hashes it for Qt
 * containers.
 */
#include "Tagging/AssignedTagLabel.h"

QJsonObject AssignedTagLabel::toJson(JsonDateForm form) const {
    return {
        {QStringLiteral("id"), JsonCoding::uuidString(id)},
        {QStringLiteral("labelButtonId"), JsonCoding::uuidString(labelButtonId)},
        {QStringLiteral("labelNameSnapshot"), labelNameSnapshot},
        {QStringLiteral("assignedAt"), JsonCoding::dateValue(assignedAt, form)},
    };
}

AssignedTagLabel AssignedTagLabel::fromJson(const QJsonValue& value, JsonDateForm form, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    // The values are matched to fields by position; both ids are QUuid, so swapping them would
    // still compile.
    return {reader.uuid(QStringLiteral("id")), reader.uuid(QStringLiteral("labelButtonId")),
            reader.string(QStringLiteral("labelNameSnapshot")),
            reader.date(QStringLiteral("assignedAt"), form)};
}

size_t qHash(const AssignedTagLabel& label, size_t seed) noexcept {
    // Mixes the four fields that operator== compares, so equal labels hash alike.
    return qHashMulti(seed, label.id, label.labelButtonId, label.labelNameSnapshot, label.assignedAt);
}
