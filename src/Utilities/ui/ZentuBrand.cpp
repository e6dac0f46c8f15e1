/*
 * Supplies the accent colour and an icon image, trying the window icon before the bundled logo.
 */
#include "Utilities/ui/ZentuBrand.h"

#include "Utilities/ui/BundledResources.h"

#include <QGuiApplication>
#include <QIcon>

namespace ZentuBrand {
namespace {
constexpr int kMinimumIconSize = 32;
constexpr int kRenderedIconSize = 512;
} // namespace

QColor accent() {
    static const QColor color = QColor::fromRgbF(0.2f, 0.47f, 0.96f, 1.0f);
    return color;
}

QImage appIconImage() {
    if (!qGuiApp) {
        return {}; // icons need the GUI application
    }
    {
        const QIcon icon = QGuiApplication::windowIcon();
        // The size may come back smaller than asked, never larger: a 16-pixel icon falls through
        // to the logo, a 256-pixel one is rendered at 256.
        const QSize size = icon.actualSize(QSize(kRenderedIconSize, kRenderedIconSize));
        if (!icon.isNull() && size.width() >= kMinimumIconSize) {
            return icon.pixmap(size).toImage();
        }
    }
    // Must come before the logo's resource path is opened.
    registerBundledResources();
    const QIcon logo(QStringLiteral(":/icons/zentu.svg"));
    if (logo.isNull()) {
        return {};
    }
    return logo.pixmap(QSize(kRenderedIconSize, kRenderedIconSize)).toImage();
}

} // namespace ZentuBrand
