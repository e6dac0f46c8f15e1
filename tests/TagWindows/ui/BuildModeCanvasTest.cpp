// The canvas itself: it shows the selected template's buttons where they lie, rebuilds them a turn
// after each change (skipping one after a link-only change, none during a drag), fits its size to the
// buttons, freezes in Tag mode and keeps template coordinates within bounds.
#include "BuildModeFixture.h"

#include "Utilities/ColorShades.h"

#include <QScrollArea>
#include <QScrollBar>

#include <limits>

using namespace BuildModeTest;

using BuildModeCanvas = BuildCanvas;

// A, B and C are stored at 0,0 and get their places from the canvas. B starts at 20 + 80 + 2 =
// 102, and C, in the second row, at 20 + 32 + 18 = 70. Far has a position of its own and keeps it.
TEST_F(BuildModeCanvas, ShowsEveryButtonAtItsPlaceAndFitsTheCanvas) {
    load({{"A", {0, 0}}, {"B", {0, 0}}, {"C", {0, 0}, {80, 32}, {}, 1}, {"Far", {900, 700}}});
    EXPECT_EQ(frame("A"), QRectF(20, 20, 80, 32));
    EXPECT_EQ(frame("B"), QRectF(102, 20, 80, 32));
    EXPECT_EQ(frame("C"), QRectF(20, 70, 80, 32));
    EXPECT_EQ(frame("Far"), QRectF(900, 700, 80, 32));
    EXPECT_EQ(view->buttonViews().size(), 4);
    // The canvas ends 3 beyond the farthest button: 900 + 80 + 3 = 983 wide and 700 + 32 + 3 = 735
    // high.
    EXPECT_EQ(view->canvasView()->size(), QSize(983, 735));

    // Another template: every view is rebuilt a turn later, the canvas shrinks to the visible area.
    load({{"Only", {40, 40}}});
    EXPECT_EQ(view->buttonViews().size(), 1);
    EXPECT_EQ(view->canvasView()->size(), view->scrollView()->viewport()->size());

    // Without a template the canvas shrinks to nothing, unlike a template with few buttons, which
    // still fills the viewport.
    state->setSelectedTemplate(std::nullopt);
    settle();
    EXPECT_TRUE(view->buttonViews().isEmpty());
    EXPECT_EQ(view->canvasView()->size(), QSize(0, 0));
}

TEST_F(BuildModeCanvas, HostileCoordinatesAreBoundedBeforeTheCanvasGrows) {
    // The four values are bounded one by one: x from 1e15 to 10000, y from not-a-number to 0, and
    // the size to 400 by 200. Not-a-number needs handling of its own, because it compares false
    // with both ends of a range.
    load({{"Far", {1e15, std::numeric_limits<double>::quiet_NaN()}, {1e9, 1e9}}});
    EXPECT_EQ(frame("Far"), QRectF(10000, 0, 400, 200));
    // 10000 + 400 + 3 = 10403. The height would come to 200 + 3 = 203, so the viewport's height is
    // used instead.
    EXPECT_EQ(view->canvasView()->width(), 10403);
    EXPECT_EQ(view->canvasView()->height(), view->scrollView()->viewport()->height());
}

TEST_F(BuildModeCanvas, ALinkOnlyChangeSkipsOneRebuildAndADragSkipsThemAll) {
    load({{"A", {20, 20}}, {"B", {200, 20}}});
    // Kept to compare identity: a rebuild would put another view in its place, so the same pointer
    // after settling means that none took place.
    TagButtonView* before = buttonView("A");
    view->createLink(id("A"), id("B"), BuildModeView::LinkDragMode::activate);
    settle();
    EXPECT_EQ(buttonView("A"), before) << "the views stay; they carry the new links";
    EXPECT_EQ(before->button().activatesButtons, std::vector<QUuid>{id("B")});

    // While a move drag runs, template changes wait for its end.
    press(centre("A"));
    // The drag is left open on purpose, so that the template change below arrives in the middle of
    // it.
    dragTo(centre("A") + QPointF(10, 0));
    state->modifySelectedTemplate([](std::optional<TagWindowTemplate>& tagTemplate) {
        tagTemplate->tagWindow.rows[0].buttons[1].label = QStringLiteral("Renamed");
    });
    settle();
    // The template already holds the new label, but the view still shows the old one. The skipped
    // rebuild is made up for once the button is released.
    EXPECT_EQ(buttonView("B")->button().label, QStringLiteral("B"));
    release(centre("A") + QPointF(10, 0));
    settle();
    EXPECT_EQ(buttonView("B")->button().label, QStringLiteral("Renamed"));
}

TEST_F(BuildModeCanvas, FreezingDropsTheSelectionAndRefusesEdits) {
    load({{"A", {20, 20}}});
    // A double click both selects the button and opens the editing panel, so freezing has the two
    // to undo.
    doubleClick(centre("A"));
    ASSERT_EQ(view->selectedButtonView.get(), buttonView("A"));
    ASSERT_FALSE(view->editingPanel()->isHidden());

    view->setLayoutFrozen(true);
    EXPECT_FALSE(view->selectedButtonView);
    EXPECT_FALSE(view->selectionManager.hasSelection());
    EXPECT_TRUE(view->editingPanel()->isHidden());
    EXPECT_EQ(view->viewAlpha(), 0.6);
    // Both attempts are made while frozen: the add must leave the template at one button, and the
    // click must select nothing.
    view->addNewButton(CustomTagButtonKind::tag);
    click(centre("A"));
    EXPECT_EQ(window().allButtons().size(), 1u);
    EXPECT_FALSE(view->selectionManager.hasSelection());

    view->setLayoutFrozen(false);
    EXPECT_EQ(view->viewAlpha(), 1.0);
    EXPECT_TRUE(view->editingPanel()->isHidden()) << "nothing is selected any more";
}

TEST_F(BuildModeCanvas, TheGridSwitchIsStoredWithTheTemplate) {
    view->toggleGrid();
    EXPECT_TRUE(view->isGridEnabled()) << "without a template only the switch flips";
    load({{"A", {20, 20}}});
    // Loading the template leaves the switch on, so this toggle turns it off and stores that in
    // the template's drag settings.
    view->toggleGrid();
    EXPECT_FALSE(view->isGridEnabled());
    EXPECT_FALSE(window().dragDropConfig.snapToGrid);
    view->toggleGrid();
    EXPECT_TRUE(window().dragDropConfig.snapToGrid);
    // Storing the switch must not disturb the other drag settings.
    EXPECT_EQ(window().dragDropConfig.dragOpacity, 0.7);
}

TEST_F(BuildModeCanvas, AScrollOffsetIsClampedToWhatTheCanvasAllows) {
    // The button ends at 968 + 32 = 1000, so the canvas is at least 1003 high. The offset asked
    // for lies outside on both axes: -50 becomes 0, and 10000 becomes the canvas height less the
    // visible height.
    load({{"Low", {20, 968}}});
    view->applyScrollOffset({-50, 10000});
    EXPECT_EQ(view->currentScrollOffset().x(), 0);
    EXPECT_EQ(view->currentScrollOffset().y(),
              view->canvasView()->height() - view->scrollView()->viewport()->height());
}

TEST_F(BuildModeCanvas, AddingPlacesNewButtonsAtTheFirstFreeSpotWithUniqueNames) {
    load({{"New Label", {20, 20}}});
    view->addNewButton(CustomTagButtonKind::label);
    settle();
    const CustomTagButton& added = window().rows[0].buttons.back();
    // The plain name is taken by the loaded button, so the new one gets a number. Its place is
    // just right of that button, at 20 + 80 + 2 = 102.
    EXPECT_EQ(added.label, QStringLiteral("New Label (1)"));
    EXPECT_EQ(added.kind, CustomTagButtonKind::label);
    EXPECT_EQ(added.tagBehavior, TagBehavior::toggle);
    EXPECT_EQ(added.position, QPointF(102, 20));
    EXPECT_FALSE(undo->canUndo()) << "adding is not an undo step";

    // This template has no rows at all, so adding a button has to create one to hold it.
    state->setSelectedTemplate(TagWindowTemplate::make("E", "", CustomTagWindow::make("E", "")));
    settle();
    view->addNewButton(CustomTagButtonKind::tag);
    ASSERT_EQ(window().rows.size(), 1u);
    EXPECT_EQ(window().rows[0].name, QStringLiteral("New Row"));
}

TEST_F(BuildModeCanvas, WithTheGridOnANewButtonLandsOnTheGrid) {
    load({{"A", {20, 20}}});
    view->toggleGrid();
    settle();
    view->addNewButton(CustomTagButtonKind::tag);
    settle();
    // The grid step nearest to 102 is 100, exactly where A ends. The button goes to 110 instead
    // and keeps clear of A.
    EXPECT_EQ(window().rows[0].buttons.back().position, QPointF(110, 20)) << "102 is off the grid of 10";
}

TEST_F(BuildModeCanvas, ButtonsArePaintedInTheirRestingAndSelectedLooks) {
    load({{"A", {100, 100}, {100, 40}}, {"B", {300, 100}, {100, 40}}});
    click(centre("B"));
    // The sample points are canvas coordinates used as image pixels. That holds while the canvas
    // is unscrolled at the host's top left and one unit is one pixel.
    const QImage shot = host->grab().toImage();
    const QColor fill = stored("A").color.toColor();
    // Taken 10 and 8 inside the button's corner, away from the label in the middle. B is sampled
    // at the same offset and compared with A's colour, so the loaded buttons must share one
    // colour.
    const QColor resting = shot.pixelColor(QPoint(110, 108));
    const QColor expectedResting = ColorShades::lighterShade(fill);
    EXPECT_NEAR(resting.redF(), expectedResting.redF(), 0.02);
    EXPECT_NEAR(resting.blueF(), expectedResting.blueF(), 0.02);
    const QColor selected = shot.pixelColor(QPoint(310, 108));
    const QColor expectedSelected = ColorShades::darkerShade(fill);
    EXPECT_NEAR(selected.redF(), expectedSelected.redF(), 0.02);
    EXPECT_NEAR(selected.blueF(), expectedSelected.blueF(), 0.02);
}

namespace {

// The pixels of a column of the canvas that wear the link colour: clearly more blue than red.
int bluePixelsInColumn(const QImage& shot, int x, int top, int bottom) {
    int count = 0;
    for (int y = top; y <= bottom; ++y) {
        const QColor pixel = shot.pixelColor(x, y);
        // The margin of 60 leaves out white, grey and black, where blue and red are equal, and
        // faint tints from smoothed edges.
        count += pixel.blue() > pixel.red() + 60 ? 1 : 0;
    }
    return count;
}

} // namespace

TEST_F(BuildModeCanvas, LinkLinesArePaintedBetweenLinkedButtons) {
    load({{"A", {100, 100}}, {"B", {400, 100}}});
    view->createLink(id("A"), id("B"), BuildModeView::LinkDragMode::activate);
    settle();
    // Halfway between the centres at 140 and 440, in the gap from 180 to 400 where no button is
    // painted. The rows from 90 to 150 leave room for the line to bow away from the centres at
    // 116.
    const int midX = 290;
    EXPECT_EQ(bluePixelsInColumn(host->grab().toImage(), midX, 90, 150), 0) << "lines start hidden";

    view->toggleLinkVisualization();
    settle();
    EXPECT_GT(bluePixelsInColumn(host->grab().toImage(), midX, 90, 150), 0) << "the shown line is painted";

    // A label change causes a full rebuild, after which the line must be painted again without
    // another toggle.
    state->modifySelectedTemplate([](std::optional<TagWindowTemplate>& tagTemplate) {
        tagTemplate->tagWindow.rows[0].buttons[1].label = QStringLiteral("Renamed");
    });
    settle();
    EXPECT_GT(bluePixelsInColumn(host->grab().toImage(), midX, 90, 150), 0) << "after a rebuild";
    view->setLayoutFrozen(true);
    settle();
    view->setLayoutFrozen(false);
    settle();
    EXPECT_GT(bluePixelsInColumn(host->grab().toImage(), midX, 90, 150), 0) << "after Tag mode and back";
    host->hide();
    settle();
    host->show();
    settle();
    EXPECT_GT(bluePixelsInColumn(host->grab().toImage(), midX, 90, 150), 0) << "after hidden and shown";
}
