/*
 * Checks the fill colours of track rows and the choice of the app icon. Row fills start from the
 * lighter shade, which unselected rows mix with the surface colour.
 */
#include "Utilities/ui/TrackRowStyling.h"
#include "Utilities/AppColors.h"
#include "Utilities/ColorShades.h"
#include "Utilities/ui/ZentuBrand.h"

#include <QApplication>
#include <QIcon>
#include <QWidget>
#include <gtest/gtest.h>

TEST(TrackRowStyling, SelectedRowsShowTheLighterShadeOthersBlendTowardTheSurface) {
    const QColor row = QColor::fromRgbF(0.9f, 0.2f, 0.1f);
    const QColor light = ColorShades::lighterShade(row);
    EXPECT_EQ(TrackRowStyling::rowFill(row, true), light);

    const QColor blended = TrackRowStyling::rowFill(row, false);
    // The red part of the surface also serves the blue check, which holds only while the two are
    // equal. The tolerance covers rounding to 8-bit colour.
    const double surface = AppColors::surface().redF();
    EXPECT_NEAR(blended.redF(), light.redF() * 0.78 + surface * 0.22, 2e-3);
    EXPECT_NEAR(blended.blueF(), light.blueF() * 0.78 + surface * 0.22, 2e-3);

    QWidget widget;
    TrackRowStyling::applyRowFill(&widget, row, true);
    EXPECT_TRUE(widget.autoFillBackground());
    EXPECT_EQ(widget.palette().color(QPalette::Window), light);
    TrackRowStyling::applyRowFill(nullptr, row, true); // left alone
}

TEST(ZentuBrand, IconFallsBackToTheBundledLogo) {
    EXPECT_NEAR(ZentuBrand::accent().greenF(), 0.47, 2e-3);
    QApplication::setWindowIcon(QIcon());
    const QImage logo = ZentuBrand::appIconImage();
    EXPECT_FALSE(logo.isNull());

    QPixmap red(64, 64);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    const QImage icon = ZentuBrand::appIconImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(10, 10), QColor(Qt::red));

    // A 16-pixel icon is not taken, unlike the 64-pixel one above.
    QPixmap tiny(16, 16);
    tiny.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(tiny));
    EXPECT_NE(ZentuBrand::appIconImage().pixelColor(0, 0), QColor(Qt::red));
    // The window icon belongs to the whole application, so it is cleared for later tests.
    QApplication::setWindowIcon(QIcon());
}
