#pragma once

#include "Shared/JsonCoding.h"

#include <QColor>
#include <QHashFunctions>

#include <optional>

// A persisted colour: sRGB components, normally from 0 to 1. No range is enforced: values outside it
// are stored, written and read back unchanged.
struct CodableColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // From a Qt colour converted to sRGB; an extended-range colour keeps its components as they are.
    static CodableColor fromColor(const QColor& color);
    // None for an absent or invalid colour.
    static std::optional<CodableColor> fromOptionalColor(const std::optional<QColor>& color);
    // The colour components as stored, with no clamping (out-of-range values give an extended-range
    // colour); the alpha clamped to 0…1, as Qt accepts no other.
    QColor toColor() const;

    QJsonObject toJson() const;
    static CodableColor fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const CodableColor&, const CodableColor&) = default;
};

size_t qHash(const CodableColor& color, size_t seed = 0) noexcept;
