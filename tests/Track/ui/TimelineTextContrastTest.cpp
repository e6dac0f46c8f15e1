// Text on the timeline's tag colours reads at 4.5:1 or more for every factory button colour: the
// row labels on their row fill and the box captions on the box fill, selected or not.
#include "TagWindows/TagWindowPresets.h"
#include "Track/ui/FrozenTagColumnView.h"
#include "Track/ui/InstanceBoxView.h"
#include "Track/ui/TrackBoxRaster.h"
#include "Utilities/ColorShades.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

std::vector<CustomTagButton> factoryButtons() {
    TagWindowPresets::registerResources();
    std::vector<CustomTagButton> buttons;
    for (const CustomTagWindow& window : TagWindowPresets::all()) {
        for (const CustomTagButton& button : window.allButtons()) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

VideoTag tagOf(const CustomTagButton& button) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = button.label;
    tag.timestamp = 1;
    tag.duration = 2;
    return tag;
}

} // namespace

TEST(TimelineTextContrast, RowLabelsAndBoxCaptionsReadOnEveryFactoryColour) {
    const std::vector<CustomTagButton> buttons = factoryButtons();
    ASSERT_FALSE(buttons.empty());
    for (const CustomTagButton& button : buttons) {
        for (const bool selected : {false, true}) {
            TrackRowLabel label(button, nullptr);
            label.applyStyling(button, selected);
            EXPECT_GE(ColorShades::contrastRatio(label.textColor(), label.fillColor()),
                      ColorShades::kReadableContrast)
                << "row label " << button.label.toStdString() << (selected ? " selected" : "");

            InstanceBoxView box(tagOf(button), button, false);
            box.isSelected = selected;
            const InstanceBoxView::Look look = box.look();
            EXPECT_GE(ColorShades::contrastRatio(look.caption, look.fill), ColorShades::kReadableContrast)
                << "box " << button.label.toStdString() << (selected ? " selected" : "");
        }
    }
}

// The caption as painted through the row's raster: on a yellow box its glyphs stand out from the
// fill by 4.5:1 (in white they stood at about 3:1).
TEST(TimelineTextContrast, AYellowBoxIsPaintedWithADarkCaption) {
    const CustomTagButton button = CustomTagButton::make(
        "Goal", std::nullopt, 0, 0, QColor::fromRgbF(1.0f, 0.84f, 0.0f), true, CustomTagButtonKind::tag,
        LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    InstanceBoxView box(tagOf(button), button, false);
    box.setSequenceNumber(12);
    box.frame = QRectF(10, 2, 120, 20);
    QImage image(160, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(50, 50, 50));
    {
        QPainter painter(&image);
        TrackBoxRaster raster(painter);
        raster.paint(box);
    }
    const QColor fill = image.pixelColor(20, 12);
    double best = 1;
    for (int y = 4; y < 20; ++y) {
        for (int x = 50; x < 90; ++x) {
            best = std::max(best, ColorShades::contrastRatio(image.pixelColor(x, y), fill));
        }
    }
    EXPECT_GE(best, ColorShades::kReadableContrast);
}
