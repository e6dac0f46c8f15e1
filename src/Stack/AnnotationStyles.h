#pragma once

#include <QString>

#include <optional>

// The drawing styles a stored annotation carries, with the texts under which they are stored.
// The drawing tools use the same enumerations.

enum class ArrowVariant { single, double_, measurement, stopCap, dashed, wavy };
enum class LineStyle { solid, dashed, wavy };
enum class CircleStyle { standard, spotlight, backwardC };

QString arrowVariantName(ArrowVariant variant);
std::optional<ArrowVariant> arrowVariantFromName(const QString& name);
QString lineStyleName(LineStyle style);
std::optional<LineStyle> lineStyleFromName(const QString& name);
QString circleStyleName(CircleStyle style);
std::optional<CircleStyle> circleStyleFromName(const QString& name);
