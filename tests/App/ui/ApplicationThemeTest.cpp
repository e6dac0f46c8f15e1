/*
 * Renders a dark-themed menu into an image and compares the rows of an enabled and a disabled
 * entry that share the same text, so a difference in brightness comes from the state alone.
 * lightnessOf reduces each row to two numbers, and the test then checks the application palette
 * itself.
 */
#include "App/ApplicationTheme.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// The brightest and the background lightness of an entry's row, as drawn.
struct RowLightness {
    int brightest = 0;
    int background = 0;
};

RowLightness lightnessOf(const QImage& image, const QRect& row) {
    RowLightness result;
    // Sampled one pixel in from the top right corner, so the row's outermost edge is not taken for
    // its background.
    result.background = image.pixelColor(row.right() - 1, row.top() + 1).lightness();
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            result.brightest = std::max(result.brightest, image.pixelColor(x, y).lightness());
        }
    }
    return result;
}

} // namespace

TEST(ApplicationTheme, DisabledMenuEntriesAreDrawnDimmerThanEnabledOnes) {
    ApplicationTheme::applyDark(*qApp);
    QMenu menu;
    QAction* enabled = menu.addAction("Export Clips");
    QAction* disabled = menu.addAction("Export Clips");
    disabled->setEnabled(false);
    menu.ensurePolished();
    menu.adjustSize();
    const QImage image = menu.grab().toImage();
    const RowLightness on = lightnessOf(image, menu.actionGeometry(enabled));
    const RowLightness off = lightnessOf(image, menu.actionGeometry(disabled));
    EXPECT_LT(on.background, 64); // dark
    EXPECT_GT(on.brightest, on.background + 120);
    EXPECT_GT(off.brightest, off.background + 10); // still legible
    // With both backgrounds at 40 and enabled text peaking at 240, the enabled span is 200, so
    // disabled text may peak at 139 at most.
    EXPECT_LT(off.brightest - off.background, (on.brightest - on.background) / 2);

    // Every role of the disabled group is the theme's, none is left at the light default.
    const QPalette palette = QApplication::palette();
    for (const auto role : {QPalette::Light, QPalette::Midlight, QPalette::Window, QPalette::Base,
                            QPalette::Button, QPalette::Highlight}) {
        EXPECT_LT(palette.color(QPalette::Disabled, role).lightness(), 128) << role;
    }
}
