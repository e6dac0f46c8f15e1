/*
 * Converts a timeline row to and from JSON and hashes it for use in Qt's hashed containers.
 * Writing and reading share the same keys, and the date form used for writing must also be passed
 * when reading, or the dates will not be understood as they were meant. Nested colors are read
 * with their own path, so an error can point at the exact place in the document.
 */
#include "Tagging/TrackRow.h"

#include <limits>

QJsonObject TrackRow::toJson(JsonDateForm form) const {
    return {
        {QStringLiteral("id"), JsonCoding::uuidString(id)},
        {QStringLiteral("label"), label},
        {QStringLiteral("color"), color.toJson()},
        {QStringLiteral("textColor"), textColor.toJson()},
        {QStringLiteral("order"), order},
        {QStringLiteral("createdAt"), JsonCoding::dateValue(createdAt, form)},
        {QStringLiteral("modifiedAt"), JsonCoding::dateValue(modifiedAt, form)},
    };
}

TrackRow TrackRow::fromJson(const QJsonValue& value, JsonDateForm form, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    TrackRow row;
    row.id = reader.uuid(QStringLiteral("id"));
    row.label = reader.string(QStringLiteral("label"));
    row.color = CodableColor::fromJson(reader.requiredValue(QStringLiteral("color")),
                                       reader.pathOf(QStringLiteral("color")));
    row.textColor = CodableColor::fromJson(reader.requiredValue(QStringLiteral("textColor")),
                                           reader.pathOf(QStringLiteral("textColor")));
    // Kept in 64 bits until the range check is done: 3000000000 throws here, where a direct cast
    // to int would change the value.
    const qint64 order = reader.optionalInteger(QStringLiteral("order")).value_or(1);
    if (order < std::numeric_limits<int>::min() || order > std::numeric_limits<int>::max()) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: out of range").arg(reader.pathOf(QStringLiteral("order"))));
    }
    row.order = static_cast<int>(order);
    row.createdAt = reader.date(QStringLiteral("createdAt"), form);
    row.modifiedAt = reader.date(QStringLiteral("modifiedAt"), form);
    return row;
}

// Must not take in a field that equality ignores, or equal rows could hash differently and be
// missed in a lookup.
size_t qHash(const TrackRow& row, size_t seed) noexcept {
    return qHashMulti(seed, row.id, row.label, row.color, row.textColor, row.order, row.createdAt,
                      row.modifiedAt);
}
