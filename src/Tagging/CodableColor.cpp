/*
 * Moves a colour between QColor, four stored doubles and a JSON object.
 */
#include "Tagging/CodableColor.h"

#include <algorithm>
#include <cmath>

CodableColor CodableColor::fromColor(const QColor& color) {
    QColor rgb = color;
    // Both specs already hold red, green and blue. Others, such as HSV, are converted first; if
    // that gives an invalid colour, the components are read from the original.
    if (rgb.spec() != QColor::Rgb && rgb.spec() != QColor::ExtendedRgb) {
        const QColor converted = rgb.toRgb();
        if (converted.isValid()) {
            rgb = converted;
        }
    }
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

std::optional<CodableColor> CodableColor::fromOptionalColor(const std::optional<QColor>& color) {
    // An invalid colour stops here, since fromColor would return components for it all the same.
    if (!color || !color->isValid()) {
        return std::nullopt;
    }
    return fromColor(*color);
}

// NaN is tested first because std::clamp would let it through, its comparisons being false. An
// alpha of 1.5 is drawn as 1, and -0.2 as 0.
QColor CodableColor::toColor() const {
    // Qt refuses an alpha outside 0…1 (an invalid colour draws nothing), so only the drawn opacity
    // is clamped; the stored value stays as the file had it.
    const double drawnAlpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
    // Narrowing to float loses precision, so a colour read back with fromColor may differ slightly
    // from the stored one.
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(drawnAlpha));
}

QJsonObject CodableColor::toJson() const {
    return {
        {QStringLiteral("red"), JsonCoding::finiteNumber(red, QStringLiteral("red"))},
        {QStringLiteral("green"), JsonCoding::finiteNumber(green, QStringLiteral("green"))},
        {QStringLiteral("blue"), JsonCoding::finiteNumber(blue, QStringLiteral("blue"))},
        {QStringLiteral("alpha"), JsonCoding::finiteNumber(alpha, QStringLiteral("alpha"))},
    };
}

CodableColor CodableColor::fromJson(const QJsonValue& value, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    return {reader.number(QStringLiteral("red")), reader.number(QStringLiteral("green")),
            reader.number(QStringLiteral("blue")), reader.number(QStringLiteral("alpha"))};
}

size_t qHash(const CodableColor& color, size_t seed) noexcept {
    return qHashMulti(seed, color.red, color.green, color.blue, color.alpha);
}
