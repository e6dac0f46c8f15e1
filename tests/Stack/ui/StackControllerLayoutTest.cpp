#include "StackControllerFixture.h"

#include "Controls/ui/DynamicSlider.h"
#include "Controls/ui/EditBarButton.h"
#include "Stack/ui/StackEditBarView.h"
#include "Track/ui/TimelineRulerView.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

using StackControllerLayoutTest = StackControllerFixture;

TEST_F(StackControllerLayoutTest, NewControllerStartsAtZoomOneWithoutSelectionOrViews) {
    load(Stack::make());
    EXPECT_DOUBLE_EQ(controller->zoomController().zoomLevel(), 1.0);
    EXPECT_DOUBLE_EQ(controller->zoomController().minZoom, 0.1);
    EXPECT_DOUBLE_EQ(ZoomController::maxZoom, 20.0);
    EXPECT_TRUE(controller->selectedItemIds.isEmpty());
    EXPECT_TRUE(controller->clipViews().isEmpty());
    EXPECT_EQ(container->zoomController, &controller->zoomController());
}

// A closing window may delete its views, the container among them, before the editor: the editor
// then neither reads nor writes the container (AddressSanitizer sees it otherwise).
TEST_F(StackControllerLayoutTest, TheEditorOutlivesItsContainerHarmlessly) {
    load(fixtureStack({{2, 3}, {-1}}));
    container.reset();
    controller.reset();
    // A container that stays is let go of the zoom state.
    load(fixtureStack({{2}}));
    controller.reset();
    EXPECT_EQ(container->zoomController, nullptr);
}

TEST_F(StackControllerLayoutTest, ReloadBuildsOneBoxPerItemInItsRowOnTheTimeScale) {
    load(fixtureStack({{10, 20, -3}, {5}}));
    ASSERT_EQ(controller->clipViews().size(), 4);
    for (size_t row = 0; row < stack().rows.size(); ++row) {
        const StackRowView* rowView = container->rowView(stack().rows[row].id);
        ASSERT_TRUE(rowView);
        for (size_t index = 0; index < stack().rows[row].items.size(); ++index) {
            const StackClipView* box = view(row, index);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->parentWidget(), rowView->clipContainer());
            EXPECT_TRUE(box->isVisibleTo(rowView));
            EXPECT_EQ(box->geometry().top(), 2);
            EXPECT_EQ(box->height(), 20);
        }
    }
    // The first clip sets the span: it fills 15 % of the visible width at zoom 1.
    EXPECT_NEAR(controller->virtualTimelineDuration(), 10 / 0.15, 1e-9);
    EXPECT_NEAR(view(0, 0)->width(), 0.15 * visibleWidth(), 1.0);
    EXPECT_EQ(view(0, 0)->x(), 2);
    // Each box starts at least 2 points after its predecessor.
    EXPECT_GE(view(0, 1)->x(), view(0, 0)->geometry().right() + 1 + 2);
    EXPECT_GE(view(0, 2)->x(), view(0, 1)->geometry().right() + 1 + 2);

    // Clips are numbered from 1 in every row; stop frames carry no number.
    EXPECT_EQ(view(0, 1)->labelContent()->number, 2);
    EXPECT_EQ(view(1, 0)->labelContent()->number, 1);
    EXPECT_DOUBLE_EQ(view(0, 1)->labelContent()->seconds, 20);
    EXPECT_TRUE(view(0, 2)->isStopFrame());
    EXPECT_TRUE(view(0, 2)->isClipLabelHidden());
    EXPECT_DOUBLE_EQ(view(0, 2)->trimEnd, 3);
    EXPECT_FALSE(view(0, 0)->isStopFrame());
    EXPECT_DOUBLE_EQ(view(0, 1)->trimStart, 10);
    EXPECT_DOUBLE_EQ(view(0, 1)->trimEnd, 30);

    // The ruler shows the span and the total of all items.
    const TimelineRulerView* ruler = container->timelineRuler();
    EXPECT_NEAR(ruler->duration.seconds(), 10 / 0.15, 0.01);
    EXPECT_EQ(ruler->timerLabel()->text(), TimelineRulerView::formatSmartTime(38));
    // The document reaches 20 points past the last box and is never narrower than the scroll view.
    EXPECT_GE(container->documentWidth(), view(0, 2)->geometry().right() + 1 + 20);
    EXPECT_GE(container->documentWidth(), container->scrollView()->width());
}

TEST_F(StackControllerLayoutTest, ReloadReadsClipBoundsFromTheProviders) {
    load(fixtureStack({{10}}));
    controller->sourceDurationProvider = [](const QUrl&) { return std::optional<double>(90); };
    controller->sourceFloorProvider = [](const QUrl&) { return std::optional<double>(-5); };
    controller->reloadClips();
    EXPECT_EQ(view(0, 0)->sourceDurationSeconds, 90);
    EXPECT_EQ(view(0, 0)->minTrimStartSeconds, -5);
}

TEST_F(StackControllerLayoutTest, EmptyStackDisablesExportAndKeepsTheRulerSpan) {
    load(fixtureStack({{6}}));
    EXPECT_TRUE(container->editBar()->exportButton()->isButtonEnabled());
    const Platform::MediaTime span = container->timelineRuler()->duration;
    manager->removeItem(item(0, 0).id);
    EXPECT_TRUE(controller->clipViews().isEmpty());
    EXPECT_FALSE(container->editBar()->exportButton()->isButtonEnabled());
    EXPECT_EQ(container->timelineRuler()->duration, span);
}

TEST_F(StackControllerLayoutTest, ShrinkingFarBelowTheSpanResetsTheZoom) {
    load(fixtureStack({{40, 40, 40}}));
    const double span = controller->virtualTimelineDuration(); // 40 / 0.15 ≈ 267 s
    controller->zoomController().applyZoom(4, 0, span, false);
    ASSERT_DOUBLE_EQ(controller->zoomController().zoomLevel(), 4);
    manager->removeItem(item(0, 2).id); // 80 s of content: still above a quarter
    EXPECT_DOUBLE_EQ(controller->zoomController().zoomLevel(), 4);
    manager->removeItem(item(0, 1).id); // 40 s: below a quarter and below the last content
    EXPECT_DOUBLE_EQ(controller->zoomController().zoomLevel(), 1);
    EXPECT_DOUBLE_EQ(controller->zoomController().scrollOffset(), 0);
    EXPECT_NEAR(controller->virtualTimelineDuration(), 40 / 0.15, 1e-9) << "set again from the first clip";
}

TEST_F(StackControllerLayoutTest, RelayoutMovesTheSameBoxes) {
    load(fixtureStack({{10, 10}}));
    StackClipView* first = view(0, 0);
    const int width = first->width();
    controller->zoomController().applyZoom(2, 0, 0, false);
    EXPECT_EQ(view(0, 0), first);
    EXPECT_NEAR(first->width(), 2 * width, 2);
    EXPECT_DOUBLE_EQ(container->timelineRuler()->zoomLevel, 2);
}

TEST_F(StackControllerLayoutTest, TrimDragEditsLiveAndCommitsOnceOnRelease) {
    load(fixtureStack({{10, 10}}));
    StackClipView* box = view(0, 0);
    const QUuid id = item(0, 0).id;
    std::vector<std::pair<double, QUrl>> seeks;
    std::optional<std::pair<double, double>> undoTrims;
    controller->onTrimSeekRequested = [&](double time, const QUrl& url) { seeks.emplace_back(time, url); };
    controller->onTrimUndoRegistration = [&](const QUuid&, double start, double end) {
        undoTrims = {start, end};
    };
    changeReports = 0;

    box->onTrimUndoRegistration(id, 10, 20);
    EXPECT_TRUE(controller->isTrimDragging());
    EXPECT_TRUE(manager->isInteractiveEditOpen());
    ASSERT_TRUE(undoTrims);
    EXPECT_EQ(*undoTrims, std::make_pair(10.0, 20.0));

    box->onTrimDragged(id, 12, std::nullopt);
    box->onTrimDragged(id, 13, std::nullopt);
    EXPECT_DOUBLE_EQ(manager->item(id)->content.asClip()->trimStart, 13);
    EXPECT_EQ(changeReports, 0) << "held back until release";
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_DOUBLE_EQ(seeks.back().first, 13);
    EXPECT_EQ(seeks.back().second, QUrl::fromLocalFile("/clips/match.mp4"));

    box->onTrimEnded(id, StackClipView::TrimEdge::start);
    EXPECT_EQ(changeReports, 1);
    EXPECT_FALSE(controller->isTrimDragging());
    EXPECT_FALSE(manager->isInteractiveEditOpen());
    EXPECT_EQ(view(0, 0), box) << "the report during the release rebuilt nothing";
    EXPECT_DOUBLE_EQ(box->trimStart, 13);
}

TEST_F(StackControllerLayoutTest, StopFrameTrimNeverGoesBelowHalfASecond) {
    load(fixtureStack({{-3}}));
    const QUuid id = item(0, 0).id;
    const struct {
        std::optional<double> start;
        std::optional<double> end;
        double expected;
    } cases[] = {
        {std::nullopt, 5, 5},
        {1, std::nullopt, 4}, // 5 - 1
        {std::nullopt, 0.2, 0.5},
        {4.9, std::nullopt, 0.5},
    };
    for (const auto& c : cases) {
        view(0, 0)->onTrimDragged(id, c.start, c.end);
        EXPECT_DOUBLE_EQ(manager->item(id)->content.asStopFrame()->displayDuration, c.expected);
    }
    view(0, 0)->onTrimEnded(id, StackClipView::TrimEdge::end);
    EXPECT_DOUBLE_EQ(view(0, 0)->trimEnd, 0.5);
}

TEST_F(StackControllerLayoutTest, ReloadClosesAnInteractiveEditLeftOpenWithoutADrag) {
    load(fixtureStack({{10}}));
    manager->beginInteractiveEdit();
    controller->reloadClips();
    EXPECT_FALSE(manager->isInteractiveEditOpen());
}

TEST_F(StackControllerLayoutTest, SliderAndZoomControllerDriveRulerAndLayout) {
    load(fixtureStack({{10, 10}}));
    const int width = view(0, 1)->width();
    container->editBar()->onZoomChanged(0.5);
    EXPECT_DOUBLE_EQ(controller->zoomController().zoomLevel(), 0.5);
    EXPECT_DOUBLE_EQ(container->timelineRuler()->zoomLevel, 0.5);
    EXPECT_NEAR(view(0, 1)->width(), width / 2.0, 2);

    // A zoom from elsewhere moves the slider.
    controller->zoomController().applyZoom(3, 0, 0, false);
    EXPECT_DOUBLE_EQ(container->editBar()->zoomSlider()->doubleValue(), 3);
}

TEST_F(StackControllerLayoutTest, PinchKeepsTheTimeUnderThePointerAndUndoesItself) {
    load(fixtureStack({{60}}));
    QScrollArea* scrollArea = container->scrollView();
    const QPointF pointer = scrollArea->viewport()->mapTo(container.get(), QPointF(150, 10));
    controller->handleCursorAnchoredPinch(1, pointer);
    EXPECT_DOUBLE_EQ(controller->zoomController().zoomLevel(), 2);
    const double w = visibleWidth();
    const double span = controller->virtualTimelineDuration() > 0
                            ? std::max(controller->virtualTimelineDuration(), 60.0)
                            : 60.0;
    const double timeUnderPointer = 150 / (w / span);
    const double expectedScroll = 2 * w / span * timeUnderPointer - 150;
    EXPECT_NEAR(scrollArea->horizontalScrollBar()->value(), expectedScroll, 1);
    EXPECT_NEAR(container->timelineRuler()->scrollOffset, expectedScroll / (2 * w - w), 0.01);

    controller->handleCursorAnchoredPinch(0.5, pointer);
    controller->handleCursorAnchoredPinch(-0.5, pointer);
    EXPECT_NEAR(controller->zoomController().zoomLevel(), 2, 1e-12);
}

TEST_F(StackControllerLayoutTest, ChangeReportsDuringATrimOrASuppressedEditRebuildNothing) {
    load(fixtureStack({{10, 10}}));
    StackClipView* box = view(0, 1);
    const QUuid id = item(0, 1).id;
    controller->applyTrimMutation(id, [&] { manager->updateTrim(id, 11, std::nullopt); });
    EXPECT_FALSE(controller->suppressFullReload());
    EXPECT_EQ(view(0, 1), box);
    EXPECT_DOUBLE_EQ(box->trimStart, 11);

    box->onTrimUndoRegistration(id, 11, 20);
    controller->handleStackModelChanged();
    EXPECT_EQ(view(0, 1), box);
    box->onTrimEnded(id, StackClipView::TrimEdge::end);
}

// A project opens with its stack pane laid out before it is first shown: the boxes are placed while
// the scroll view has not had its size yet. Once shown, the boxes and the ruler read the same scale.
TEST_F(StackControllerLayoutTest, ClipsLaidOutBeforeThePaneIsShownShareTheRulersScale) {
    container = std::make_unique<StackContainerView>();
    container->resize(1200, 300);
    manager = std::make_shared<StackManager>(fixtureStack({{10, 20}}));
    controller = std::make_unique<StackController>(container.get(), manager, nullptr);
    controller->reloadClips();
    container->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(container.get()));
    QApplication::processEvents();

    const TimelineRulerView* ruler = container->timelineRuler();
    const TimelineRulerScale scale = ruler->scale();
    ASSERT_GT(scale.trackWidth, 500);
    // Both clips, 30 s in all, end where the ruler puts 30 s (to within the 2-point gaps).
    const StackClipView* last = view(0, 1);
    ASSERT_TRUE(last);
    const double rulerEnd = scale.position(30) - scale.position(0);
    EXPECT_NEAR(last->geometry().right() + 1, rulerEnd, 8) << "the boxes are not squeezed to the left";
    EXPECT_NEAR(view(0, 0)->width(), scale.position(10) - scale.position(0), 3);
}

// The player's place in the clip it plays is drawn in that clip's box, as the timeline's red line,
// and moves with it; other boxes, stop frames, another video and no clip draw none.
TEST_F(StackControllerLayoutTest, TheClipBeingPlayedDrawsThePlayheadWhereThePlayerIs) {
    load(fixtureStack({{4, 2}, {-3}}));
    const QUrl video = QUrl::fromLocalFile("/clips/match.mp4");
    const auto redColumns = [](StackClipView* box) {
        const QImage picture = box->grab().toImage();
        QList<int> columns;
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, picture.height() / 2);
            if (pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60)
                columns << x;
        }
        return columns;
    };
    StackClipView* first = view(0, 0);
    StackClipView* second = view(0, 1);
    StackClipView* still = view(1, 0);
    ASSERT_TRUE(first && second && still);
    ASSERT_TRUE(redColumns(first).isEmpty());

    const struct {
        const char* what;
        std::optional<QUuid> item;
        QUrl source;
        double seconds;
        std::optional<double> firstAt; // where the first clip's line stands, as a share of its width
    } cases[] = {
        {"a quarter into the first clip", item(0, 0).id, video, 11, 0.25},
        {"three quarters in", item(0, 0).id, video, 13, 0.75},
        {"another video", item(0, 0).id, QUrl::fromLocalFile("/clips/other.mp4"), 11, std::nullopt},
        {"the second clip", item(0, 1).id, video, 11, std::nullopt},
        {"a stop frame", item(1, 0).id, video, 4, std::nullopt},
        {"no clip", std::nullopt, video, 11, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller->showPlayhead(c.item, c.source, c.seconds);
        EXPECT_TRUE(redColumns(still).isEmpty());
        const QList<int> lines = redColumns(first);
        if (!c.firstAt) {
            EXPECT_TRUE(lines.isEmpty()) << lines.size();
            continue;
        }
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), 3) << "a line 2 pixels wide";
        EXPECT_NEAR(lines.front(), *c.firstAt * first->width(), 2.0);
        EXPECT_TRUE(redColumns(second).isEmpty());
    }
    controller->showPlayhead(item(0, 1).id, video, 11);
    EXPECT_FALSE(redColumns(second).isEmpty());
    EXPECT_TRUE(redColumns(first).isEmpty());
}
