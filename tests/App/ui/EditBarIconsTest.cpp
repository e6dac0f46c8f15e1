// Every square button of the edit bars draws an icon: a symbol name without a bundled drawing
// leaves a blank square that users can only find by its tooltip.
#include "Analytics/ui/AnalyticsEditBarView.h"
#include "Annotations/ui/MinimalisticToolPicker.h"
#include "Controls/ui/EditBarButton.h"
#include "Stack/ui/StackEditBarView.h"
#include "Track/ui/ProfessionalTrackToggleRow.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Pixels of the icon square that differ from the button's own corner (its background).
int iconPixelCount(EditBarButton* button) {
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = image.devicePixelRatio();
    const QRgb background = image.pixel(static_cast<int>(2 * ratio), static_cast<int>(2 * ratio));
    const int inset = static_cast<int>((EditBarButton::kButtonSize - EditBarButton::kIconSize) / 2 * ratio);
    int count = 0;
    for (int y = inset; y < image.height() - inset; ++y) {
        for (int x = inset; x < image.width() - inset; ++x) {
            if (image.pixel(x, y) != background) {
                ++count;
            }
        }
    }
    return count;
}

struct BarCase {
    const char* bar;
    std::function<std::unique_ptr<QWidget>()> make;
};

} // namespace

TEST(EditBarIcons, EveryButtonOfEveryBarPaintsItsIcon) {
    const BarCase bars[] = {
        {"timeline", [] { return std::make_unique<ProfessionalTrackToggleRow>(); }},
        {"stack", [] { return std::make_unique<StackEditBarView>(); }},
        {"report", [] { return std::make_unique<AnalyticsEditBarView>(); }},
        {"drawing tools", [] { return std::make_unique<MinimalisticToolPicker>(); }},
    };
    for (const auto& bar : bars) {
        const std::unique_ptr<QWidget> widget = bar.make();
        widget->resize(900, 40);
        widget->show();
        const auto buttons = widget->findChildren<EditBarButton*>();
        ASSERT_FALSE(buttons.isEmpty()) << bar.bar;
        for (EditBarButton* button : buttons) {
            SCOPED_TRACE(std::string(bar.bar) + ": " + button->tooltipText().toStdString());
            EXPECT_TRUE(button->hasIcon());
            // An 18 px outline covers far more than a few stray pixels of anti-aliasing.
            EXPECT_GT(iconPixelCount(button), 12);
        }
    }
}
