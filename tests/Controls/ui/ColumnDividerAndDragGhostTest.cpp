/*
 * Checks a draggable column divider and the picture of chips that follows a drag. The divider part
 * sends mouse events to a real widget and collects the widths it reports, then probes the edges of
 * its clickable band. The ghost part compares sizes, margins and child positions with values
 * computed from the chip font. It ends with the pixels of the rendered shadow and the choice of
 * text colour.
 */
#include "Controls/ui/ColumnDividerView.h"
#include "Controls/ui/DragGhost.h"
#include "TestEvents.h"

#include <QFontMetricsF>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The window owns the divider and deletes it. Each reported width is appended, so a test that
// drags twice clears the list in between.
struct DividerFixture : ::testing::Test {
    DividerFixture() {
        window.resize(400, 200);
        divider = new ColumnDividerView(&window);
        divider->setFrame(QRect(120, 0, 2, 200));
        divider->onWidthChanged = [this](double width) { reported.push_back(width); };
        window.show();
    }
    // A drag of `dx` px in window coordinates from the divider's centre.
    void dragBy(std::initializer_list<double> offsets) {
        // The middle of the 8 px band, in the divider's own coordinates.
        const QPointF start(4, 50);
        TestEvents::press(divider, start);
        // Offsets count from the press and not from the previous move: {30, 60} ends 60 px to the
        // right, not 90.
        for (double dx : offsets) {
            TestEvents::drag(divider, start + QPointF(dx, 0));
        }
        // Releases at the last offset, so the list must not be empty.
        TestEvents::release(divider, start + QPointF(*(offsets.end() - 1), 0));
    }

    QWidget window;
    ColumnDividerView* divider = nullptr;
    std::vector<double> reported;
};

} // namespace

// From 120 the offsets 30, 60 and 80 give 150, 180 and 200; 100 would give 220, is held at 200 and
// reports nothing new. The second drag starts from 200: -100 gives 100, and -200 would give 0 and
// is held at 60.
TEST_F(DividerFixture, DragsAreClampedAndOnlyChangesAreReported) {
    EXPECT_DOUBLE_EQ(divider->columnWidth(), ColumnDividerView::kDefaultWidth);
    dragBy({30, 60, 80, 100});
    EXPECT_EQ(reported, (std::vector<double>{150, 180, 200})); // 100 px right stops at 200
    EXPECT_DOUBLE_EQ(divider->columnWidth(), 200);
    EXPECT_FALSE(divider->isDragging());
    reported.clear();
    dragBy({-100, -200, -200});
    EXPECT_EQ(reported, (std::vector<double>{100, 60})); // stops at 60, repeats report nothing
}

TEST_F(DividerFixture, MovesWithoutAPressChangeNothing) {
    TestEvents::drag(divider, {40, 50});
    EXPECT_TRUE(reported.empty());
    EXPECT_DOUBLE_EQ(divider->columnWidth(), 120);
}

// The band is 8 px wide whatever the frame's width. A frame at 100 that is 2 wide has its centre
// at 101, so x = 97 to 104 answer; one that is 20 wide has it at 110, so 106 to 113 do.
TEST(ColumnDivider, HitBandIsEightPixelsCentredOnTheFrame) {
    ColumnDividerView thin;
    thin.setFrame(QRect(100, 0, 2, 50)); // 3 px either side become clickable
    struct Case {
        int x;
        bool hits;
    };
    for (const Case c : {Case{96, false}, Case{97, true}, Case{104, true}, Case{105, false}}) {
        EXPECT_EQ(thin.hitTest({c.x, 10}), c.hits) << c.x;
    }
    EXPECT_EQ(thin.geometry(), QRect(97, 0, 8, 50));

    ColumnDividerView wide;
    wide.setFrame(QRect(100, 0, 20, 50)); // only the central 8 px answer
    EXPECT_FALSE(wide.hitTest({105, 10}));
    EXPECT_TRUE(wide.hitTest({106, 10}));
    EXPECT_TRUE(wide.hitTest({113, 10}));
    EXPECT_FALSE(wide.hitTest({114, 10}));
    EXPECT_EQ(wide.cursor().shape(), Qt::SizeHorCursor);
}

TEST(DragGhost, SizeFollowsTextWidthsPaddingAndSpacing) {
    // Rounded up to whole pixels, as the expected chip widths are. Measuring with the chip's own
    // font keeps the checks independent of the fonts installed.
    const auto textWidth = [](const QString& text) {
        return static_cast<int>(std::ceil(QFontMetricsF(DragGhost::chipFont()).horizontalAdvance(text)));
    };
    DragGhost none;
    EXPECT_EQ(none.size(), QSize(0, 0));

    DragGhost one{{{"Goal", Qt::red}}, DragGhost::Style::stackClip};
    EXPECT_EQ(one.size(), QSize(textWidth("Goal") + 20, 26));

    // A pill adds 16 px to its text and is 18 high, a stack clip adds 20 and is 26 high. The 4 px
    // between chips are counted once for two chips.
    DragGhost two{{{"Goal", Qt::red}, {"Corner kick", Qt::blue}}, DragGhost::Style::pill};
    EXPECT_EQ(two.size(), QSize(textWidth("Goal") + 16 + 4 + textWidth("Corner kick") + 16, 18));
    EXPECT_EQ(DragGhost{}.style, DragGhost::Style::stackClip);
}

TEST(DragGhost, ViewPlacesChipsLeftToRightInsideTheShadowMargins) {
    for (const auto style : {DragGhost::Style::stackClip, DragGhost::Style::pill}) {
        DragGhost ghost{{{"A", Qt::red}, {"Long label", Qt::green}}, style};
        const QMargins margins = ghost.shadowMargins();
        auto view = ghost.view();
        EXPECT_EQ(view->size(), ghost.size().grownBy(margins));
        // Direct children only, so that widgets inside a chip are not counted as chips.
        const auto chips = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(chips.size(), 2);
        EXPECT_EQ(chips[0]->geometry(), QRect(margins.left(), margins.top(), ghost.chipWidth(ghost.chips[0]),
                                              DragGhost::chipHeight(style)));
        // QRect::right() is the last pixel inside the rectangle, so + 1 gives the true edge; the 4
        // is the space between chips.
        EXPECT_EQ(chips[1]->x(), chips[0]->geometry().right() + 1 + 4);
        EXPECT_EQ(chips[1]->geometry().right() + 1 + margins.right(), view->width());
    }
    // The downward shift moves 2 px from the top margin to the bottom one: 8 - 2 = 6 and 8 + 2 =
    // 10. Pills have no margins.
    EXPECT_EQ(DragGhost{}.shadowMargins(), QMargins(8, 6, 8, 10)); // blur 8, 2 px down
    EXPECT_EQ((DragGhost{{}, DragGhost::Style::pill}).shadowMargins(), QMargins());
}

TEST(DragGhost, TheChipShadowIsDrawnWhole) {
    DragGhost ghost{{{"Goal", Qt::red}}, DragGhost::Style::stackClip};
    auto view = ghost.view();
    const auto chips = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(chips.size(), 1);
    const QRect chip = chips[0]->geometry();
    // This format keeps an alpha value for each pixel, which the checks below read.
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The shadow shows below the chip…
    ASSERT_GT(image.height(), chip.bottom() + 3);
    EXPECT_GT(qAlpha(image.pixel(chip.center().x(), chip.bottom() + 3)), 0);
    // …and has faded out before the edges of the view.
    int edge = 0;
    // Collects the strongest alpha on the outermost pixels: top and bottom rows here, left and
    // right columns next. A shadow cut off by the view would leave a high value.
    for (int x = 0; x < image.width(); ++x) {
        edge = std::max({edge, qAlpha(image.pixel(x, 0)), qAlpha(image.pixel(x, image.height() - 1))});
    }
    for (int y = 0; y < image.height(); ++y) {
        edge = std::max({edge, qAlpha(image.pixel(0, y)), qAlpha(image.pixel(image.width() - 1, y))});
    }
    // Alpha runs to 255, so a faint rest of the blur is allowed at the border.
    EXPECT_LT(edge, 24);
}

TEST(DragGhost, TextColourByLuminance) {
    struct Case {
        QColor chip;
        QColor text;
    };
    // The two greys enclose the switch: 0.58 still gets white text, 0.62 already gets black. An
    // invalid colour falls back to white.
    const Case cases[] = {
        {Qt::white, Qt::black},
        {Qt::yellow, Qt::black},
        {QColor(20, 30, 140), Qt::white},
        {QColor::fromRgbF(0.58f, 0.58f, 0.58f), Qt::white},
        {QColor::fromRgbF(0.62f, 0.62f, 0.62f), Qt::black},
        {QColor(), Qt::white}, // no sRGB value at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DragGhost::textColor(c.chip), c.text) << c.chip.name().toStdString();
    }
}
