/*
 * Writes a tag category as a JSON object of four keys, reads it back and hashes it over the same
 * four fields that its equality compares.
 */
#include "Tagging/TagCategory.h"

QJsonObject TagCategory::toJson() const {
    return {
        {QStringLiteral("id"), JsonCoding::uuidString(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("color"), color.toJson()},
        {QStringLiteral("isEnabled"), isEnabled},
    };
}

TagCategory TagCategory::fromJson(const QJsonValue& value, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    // Braces evaluate left to right, so the keys are read in declaration order: id, name, color,
    // isEnabled.
    return {reader.uuid(QStringLiteral("id")), reader.string(QStringLiteral("name")),
            CodableColor::fromJson(reader.requiredValue(QStringLiteral("color")),
                                   reader.pathOf(QStringLiteral("color"))),
            reader.boolean(QStringLiteral("isEnabled"))};
}

size_t qHash(const TagCategory& category, size_t seed) noexcept {
    return qHashMulti(seed, category.id, category.name, category.color, category.isEnabled);
}
