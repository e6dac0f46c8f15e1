#include "Stack/AnnotationStyles.h"

#include "Shared/EnumNames.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<ArrowVariant, const char*>, 6> kArrowVariants{{
    {ArrowVariant::single, "single"},
    {ArrowVariant::double_, "double"},
    {ArrowVariant::measurement, "measurement"},
    {ArrowVariant::stopCap, "stopCap"},
    {ArrowVariant::dashed, "dashed"},
    {ArrowVariant::wavy, "wavy"},
}};
constexpr std::array<std::pair<LineStyle, const char*>, 3> kLineStyles{{
    {LineStyle::solid, "solid"},
    {LineStyle::dashed, "dashed"},
    {LineStyle::wavy, "wavy"},
}};
constexpr std::array<std::pair<CircleStyle, const char*>, 3> kCircleStyles{{
    {CircleStyle::standard, "standard"},
    {CircleStyle::spotlight, "spotlight"},
    {CircleStyle::backwardC, "backwardC"},
}};

} // namespace

QString arrowVariantName(ArrowVariant variant) {
    return enumName(variant, kArrowVariants);
}
std::optional<ArrowVariant> arrowVariantFromName(const QString& name) {
    return enumFromName(name, kArrowVariants);
}
QString lineStyleName(LineStyle style) {
    return enumName(style, kLineStyles);
}
std::optional<LineStyle> lineStyleFromName(const QString& name) {
    return enumFromName(name, kLineStyles);
}
QString circleStyleName(CircleStyle style) {
    return enumName(style, kCircleStyles);
}
std::optional<CircleStyle> circleStyleFromName(const QString& name) {
    return enumFromName(name, kCircleStyles);
}
