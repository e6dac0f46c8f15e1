#include "Stack/AnnotationStyles.h"

#include <array>
#include <utility>

namespace {

template <typename Enum, size_t N>
QString nameOf(const std::array<std::pair<Enum, const char*>, N>& table, Enum value) {
    for (const auto& [candidate, name] : table) {
        if (candidate == value) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

template <typename Enum, size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, const char*>, N>& table, const QString& text) {
    for (const auto& [candidate, name] : table) {
        if (text == QLatin1String(name)) {
            return candidate;
        }
    }
    return std::nullopt;
}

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
    return nameOf(kArrowVariants, variant);
}
std::optional<ArrowVariant> arrowVariantFromName(const QString& name) {
    return valueOf(kArrowVariants, name);
}
QString lineStyleName(LineStyle style) {
    return nameOf(kLineStyles, style);
}
std::optional<LineStyle> lineStyleFromName(const QString& name) {
    return valueOf(kLineStyles, name);
}
QString circleStyleName(CircleStyle style) {
    return nameOf(kCircleStyles, style);
}
std::optional<CircleStyle> circleStyleFromName(const QString& name) {
    return valueOf(kCircleStyles, name);
}
