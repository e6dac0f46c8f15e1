/*
 * Pins the colour arithmetic to worked values: lighter and deeper shades, hue shifts, the choice
 * of text colour and a few fixed greys. Inputs and results are compared as fractions with a small
 * tolerance, since QColor stores rounded channels.
 */
#include "Utilities/ColorShades.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <gtest/gtest.h>

using namespace ColorShades;

namespace {
// Alpha defaults to 1, so a call that leaves it out also checks that the result is opaque.
void expectRgb(const QColor& color, double r, double g, double b, double a = 1.0, double tolerance = 2e-3) {
    EXPECT_NEAR(color.redF(), r, tolerance);
    EXPECT_NEAR(color.greenF(), g, tolerance);
    EXPECT_NEAR(color.blueF(), b, tolerance);
    EXPECT_NEAR(color.alphaF(), a, tolerance);
}
float hueOf(const QColor& color) {
    return color.toHsv().hsvHueF();
}
} // namespace

TEST(ColorShades, LighterShadeAndItsInverse) {
    const QColor color = QColor::fromRgbF(0.3f, 0.6f, 0.9f, 0.4f);
    // Each channel becomes 0.8 × c + 0.08, so 0.3 gives 0.32 and 0.9 gives 0.8. The input's alpha
    // of 0.4 is not kept.
    expectRgb(lighterShade(color), 0.32, 0.56, 0.8);
    expectRgb(lighterShadeInverse(lighterShade(color)), 0.3, 0.6, 0.9);
    // The inverse is (c - 0.08) / 0.8, held to 0 to 1: 0.05 would give -0.0375 and 1.0 would give
    // 1.15.
    expectRgb(lighterShadeInverse(QColor::fromRgbF(0.05f, 1.0f, 0.5f)), 0.0, 1.0, 0.525);
    expectRgb(lighterShade(QColor::fromRgbF(1, 1, 1)), 0.88, 0.88, 0.88);
    expectRgb(deeperShade(QColor::fromRgbF(0.4f, 0.8f, 1.0f, 0.2f)), 0.2, 0.4, 0.5);
}

TEST(ColorShades, DarkerShadeKeepsHueAndAlpha) {
    const QColor darker = darkerShade(QColor::fromHsvF(0.3f, 0.5f, 0.8f, 0.5f));
    // 70 % of the brightness: 0.8 × 0.7 = 0.56.
    EXPECT_NEAR(darker.toHsv().valueF(), 0.56, 2e-3);
    EXPECT_NEAR(hueOf(darker), 0.3, 2e-3);
    EXPECT_NEAR(darker.alphaF(), 0.5, 2e-3);
}

TEST(ColorShades, DesignedDeeper) {
    const QColor orange = QColor::fromHsvF(0.08f, 0.8f, 1.0f);
    const QColor unchanged = designedDeeper(orange, 0);
    EXPECT_NEAR(hueOf(unchanged), 0.08, 2e-3);
    EXPECT_NEAR(unchanged.toHsv().valueF(), 1.0, 2e-3);

    // Toward blue the short way round: backward through red.
    const QColor deeper = designedDeeper(orange, 1);
    // A full step turns the hue by 1/18 of the circle, 20 degrees, here from 28.8 to 8.8.
    EXPECT_NEAR(hueOf(deeper), 0.08 - 1.0 / 18.0, 2e-3);
    EXPECT_NEAR(deeper.toHsv().hsvSaturationF(), 1.0, 2e-3);
    EXPECT_NEAR(deeper.toHsv().valueF(), 0.4, 2e-3);

    // A grey keeps its hue but gains saturation and loses 60 % of its brightness.
    const QColor grey = designedDeeper(QColor::fromRgbF(0.5f, 0.5f, 0.5f), 1);
    EXPECT_NEAR(grey.toHsv().hsvSaturationF(), 0.35, 2e-3);
    EXPECT_NEAR(grey.toHsv().valueF(), 0.2, 2e-3);
    // QColor reports a hue of -1 for a grey; once saturation is added a real hue is needed, and it
    // comes out as 0, red.
    EXPECT_NEAR(hueOf(grey), 0.0, 2e-3);
}

TEST(ColorShades, TextChoice) {
    struct Case {
        QColor fill;
        bool white;
    };
    // The light blue (0.1, 0.8, 0.9) still gets white text while the 0.8 grey does not, so a split
    // at half brightness would fail here.
    for (const Case& c :
         {Case{QColor::fromRgbF(0, 0, 1), true}, Case{QColor::fromRgbF(0.5f, 0.5f, 0.5f), true},
          Case{QColor::fromRgbF(0.1f, 0.1f, 0.15f), true}, Case{QColor::fromRgbF(0.8f, 0.2f, 0.1f), true},
          Case{QColor::fromRgbF(0.1f, 0.8f, 0.9f), true}, Case{QColor::fromRgbF(1, 1, 0), false},
          Case{QColor::fromRgbF(1, 1, 1), false}, Case{QColor::fromRgbF(0.8f, 0.8f, 0.8f), false}}) {
        EXPECT_EQ(shouldUseWhiteText(c.fill), c.white) << c.fill.name().toStdString();
    }
    EXPECT_DOUBLE_EQ(luminance(QColor::fromRgbF(1, 1, 1)), 1.0);
    EXPECT_DOUBLE_EQ(luminance(QColor::fromRgbF(0, 0, 0)), 0.0);

    const QColor text = darkerTextColor(QColor::fromHsvF(0.6f, 0.5f, 0.9f, 0.3f));
    EXPECT_NEAR(text.toHsv().hsvSaturationF(), 0.6, 2e-3);
    EXPECT_NEAR(text.toHsv().valueF(), 0.27, 2e-3);
    EXPECT_NEAR(text.alphaF(), 1.0, 1e-6);
    // 30 % of black's brightness would still be 0, so the value is held at 0.1 or more.
    EXPECT_NEAR(darkerTextColor(QColor::fromRgbF(0, 0, 0)).toHsv().valueF(), 0.1, 2e-3);
}

TEST(AppColors, FixedGreys) {
    expectRgb(AppColors::surface(), 0.11, 0.11, 0.11);
    expectRgb(AppColors::chrome(), 0.16, 0.16, 0.16);
    expectRgb(AppColors::elevated(), 0.2, 0.2, 0.2);
    EXPECT_EQ(SystemColors::accent(), SystemColors::blue());
    EXPECT_LT(SystemColors::secondaryLabel().alpha(), SystemColors::label().alpha());
}
