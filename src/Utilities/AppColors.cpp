/*
 * Builds each grey once, on the first call, in a function-local static, and returns a copy of it
 * every time.
 */
#include "Utilities/AppColors.h"

namespace AppColors {

QColor surface() {
    static const QColor color = QColor::fromRgbF(0.11f, 0.11f, 0.11f, 1.0f);
    return color;
}

QColor chrome() {
    static const QColor color = QColor::fromRgbF(0.16f, 0.16f, 0.16f, 1.0f);
    return color;
}

QColor elevated() {
    static const QColor color = QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f);
    return color;
}

} // namespace AppColors
