// The product mark: its setting, its size from the frame's shorter side and its place in the corner.
#include "Export/ExportWatermark.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ExportWatermark, TheSettingIsOnUntilToggledOff) {
    auto& defaults = Platform::UserDefaults::standard();
    defaults.remove(ExportWatermark::settingKey());
    EXPECT_TRUE(ExportWatermark::markEnabled());
    defaults.set(ExportWatermark::settingKey(), QStringLiteral("no")); // not a Bool: still on
    EXPECT_TRUE(ExportWatermark::markEnabled());
    defaults.set(ExportWatermark::settingKey(), !ExportWatermark::markEnabled());
    EXPECT_FALSE(ExportWatermark::markEnabled());
    defaults.set(ExportWatermark::settingKey(), !ExportWatermark::markEnabled());
    EXPECT_TRUE(ExportWatermark::markEnabled());
    defaults.remove(ExportWatermark::settingKey());
}

TEST(ExportWatermark, SitsInTheBottomRightCornerSizedByTheShorterSide) {
    const ExportWatermark mark;
    const auto landscape = mark.positionedImage(QSizeF(1920, 1080));
    ASSERT_TRUE(landscape);
    // h = 64.8, pad = 14.256, margin = 37.8.
    EXPECT_DOUBLE_EQ(landscape->rect.y(), 37.8);
    EXPECT_NEAR(1920 - landscape->rect.right(), 37.8, 1e-9);
    EXPECT_GE(landscape->image.height(), int(std::ceil(2 * 14.256 + 64.8)));
    EXPECT_EQ(landscape->rect.size(), QSizeF(landscape->image.size()));

    const auto portrait = mark.positionedImage(QSizeF(1080, 1920));
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->image.size(), landscape->image.size());

    // Without the text only the logo and its margin remain (the logo is square).
    ExportWatermark logoOnly;
    logoOnly.showText = false;
    const auto plain = logoOnly.positionedImage(QSizeF(1920, 1080));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->image.size(),
              QSize(int(std::ceil(2 * 14.256 + 64.8)), int(std::ceil(2 * 14.256 + 64.8))));
    EXPECT_LT(plain->image.width(), landscape->image.width());

    // Drawn, not empty: some pixels are nearly opaque (the logo at 0.88).
    int opaque = 0;
    for (int y = 0; y < plain->image.height(); ++y)
        for (int x = 0; x < plain->image.width(); ++x)
            opaque += qAlpha(plain->image.pixel(x, y)) > 200 ? 1 : 0;
    EXPECT_GT(opaque, 1000);

    EXPECT_FALSE(mark.positionedImage(QSizeF(0, 0)));
}
