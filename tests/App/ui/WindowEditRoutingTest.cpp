// The Edit menu of a project window, through the shell's real menu bar: Cut, Copy, Paste and Delete
// reach the tag window's report screen first and its build-mode canvas next, each item enabled by the
// target that would take it; Select All and a clicked report cell reach the timeline.
#include "App/EditRouting/WindowEditRouting.h"
#include "Analytics/ReportCell.h"
#include "Analytics/ReportSelection.h"
#include "Analytics/ReportSlicePasteboard.h"
#include "Analytics/ReportTemplateManager.h"
#include "Analytics/ReportTestSupport.h"
#include "Analytics/ui/AnalyticsView.h"
#include "Analytics/ui/ReportGridView.h"
#include "App/AppDelegate.h"
#include "App/MainMenuBar.h"
#include "App/MainWindow.h"
#include "App/MainWindowController.h"
#include "App/TagWindowMenuCommands.h"
#include "Document/ProjectDocument.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/BuildModeView.h"
#include "TagWindows/ui/TagButtonView.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Tagging/TagManager.h"
#include "Track/TrackSelectionManager.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {

CustomTagButton tagButton(const QString& label, CustomTagButtonKind kind, QPointF position) {
    CustomTagButton made =
        CustomTagButton::make(label, std::nullopt, 0, 2, QColor(40, 120, 200), true, kind,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    made.position = position;
    return made;
}

// Goal and Miss tag buttons, Home and Away label buttons, in one row.
TagWindowTemplate matchTemplate() {
    CustomTagWindow window = CustomTagWindow::make(QStringLiteral("Match"), QString());
    window.rows.push_back(CustomTagRow{QUuid::createUuid(),
                                       QStringLiteral("Row"),
                                       {tagButton("Goal", CustomTagButtonKind::tag, {20, 20}),
                                        tagButton("Miss", CustomTagButtonKind::tag, {200, 20}),
                                        tagButton("Home", CustomTagButtonKind::label, {20, 120}),
                                        tagButton("Away", CustomTagButtonKind::label, {200, 120})},
                                       false});
    return TagWindowTemplate::make(window.name, QString(), window);
}

// Shots: rows Home and Away, columns Goal and Miss.
ReportTemplate shotsReport() {
    using namespace ReportTest;
    ReportTemplate made = report({table(QStringLiteral("Shots"), {labelButton("Home"), labelButton("Away")},
                                        {ReportTest::tagButton("Goal"), ReportTest::tagButton("Miss")})});
    made.name = QStringLiteral("Shots");
    return made;
}

class WindowEditMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ReportTemplateManager::libraryDirectoryOverride = home.filePath(QStringLiteral("Reports"));
        ReportTemplateManager::saveToLibrary(shotsReport()); // the report screen reads the library once
        delegate = std::make_unique<AppDelegate>();
        MainWindow::installWindowHooks(delegate->windowHooks);
        document = delegate->newEmptyProject();
        ASSERT_NE(document, nullptr);
        window = qobject_cast<MainWindow*>(delegate->window(document));
        ASSERT_NE(window, nullptr);
        window->show();
        bar = qobject_cast<MainMenuBar*>(window->menuBar());
        ASSERT_NE(bar, nullptr);
        tags = TagWindowMenuCommands::controller(window->controller());
        ASSERT_NE(tags, nullptr);
        tags->restoreTemplate(matchTemplate(), TagWindowMode::build);
        settle();
    }
    void TearDown() override {
        delegate.reset();
        ReportTemplateManager::libraryDirectoryOverride.reset();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
    bool enabled(const char* action) {
        bar->validateMenu(bar->menu("Edit"));
        return bar->action(action)->isEnabled();
    }
    // The item as its menu or its key runs it: validated first, refused when disabled.
    bool choose(const char* action) {
        const bool ran = bar->trigger(bar->action(action));
        settle();
        return ran;
    }
    std::vector<bool> editItems() {
        return {enabled("cutTagSelection"), enabled("copyTagSelection"), enabled("pasteTagSelection"),
                enabled("deleteTagSelection")};
    }
    BuildModeView& canvas() const { return *tags->buildModeView(); }
    const CustomTagWindow& tagWindow() const { return tags->windowState().selectedTemplate()->tagWindow; }
    QUuid buttonId(const QString& label) const {
        for (const CustomTagButton& button : tagWindow().allButtons()) {
            if (button.label == label)
                return button.id;
        }
        return {};
    }
    std::size_t buttonCount() const { return tagWindow().allButtons().size(); }
    // A left click on a button of the canvas, as the pointer gives it.
    void clickButton(const QString& label) {
        QWidget* surface = canvas().canvasView();
        const QPointF point = canvas().buttonView(buttonId(label))->frameF().center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const QPointF global = surface->mapToGlobal(point);
            QMouseEvent event(type, point, surface->window()->mapFromGlobal(global), global, Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
            QApplication::sendEvent(surface, &event);
        }
        settle();
    }
    // The shots report open on the report screen's builder grid.
    AnalyticsView& openShotsReport() {
        tags->setAnalyticsActive(true);
        AnalyticsView& report = *tags->analyticsView();
        report.selectReport(QStringLiteral("Shots"));
        report.setGridModeActive(true);
        settle();
        return report;
    }
    TrackSelectionManager& timelineSelection() const {
        return window->controller().timelinePane()->selectionManager();
    }

    TestSupport::TempDir home;
    std::unique_ptr<AppDelegate> delegate;
    ProjectDocument* document = nullptr;
    MainWindow* window = nullptr;
    MainMenuBar* bar = nullptr;
    TagWindowViewController* tags = nullptr;
};

} // namespace

TEST_F(WindowEditMenu, BuildModeEnablesEachItemByTheCanvasAndRunsItThere) {
    // Nothing selected and nothing copied: every edit item is off.
    EXPECT_EQ(editItems(), (std::vector<bool>{false, false, false, false}));

    // A click selects a button: cut, copy and delete come on, paste waits for a copy.
    clickButton("Goal");
    ASSERT_TRUE(canvas().selectionManager.hasSelection());
    EXPECT_EQ(editItems(), (std::vector<bool>{true, true, false, true}));

    ASSERT_TRUE(choose("copyTagSelection"));
    EXPECT_TRUE(enabled("pasteTagSelection"));
    const std::size_t before = buttonCount();
    ASSERT_TRUE(choose("pasteTagSelection"));
    EXPECT_EQ(buttonCount(), before + 1);

    clickButton("Miss");
    ASSERT_TRUE(choose("cutTagSelection"));
    EXPECT_TRUE(buttonId("Miss").isNull());
    EXPECT_EQ(buttonCount(), before);

    clickButton("Home");
    ASSERT_TRUE(choose("deleteTagSelection"));
    EXPECT_TRUE(buttonId("Home").isNull());
    EXPECT_EQ(buttonCount(), before - 1);
    // Nothing is selected afterwards, so the menu offers no cut, copy or delete.
    EXPECT_EQ(editItems(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(WindowEditMenu, ReportScreenTakesTheEditItemsBeforeBuildMode) {
    TagManager& store = *window->controller().tagManager;
    store.setTags({ReportTest::tag("Goal", 1, 1, {"Home"}), ReportTest::tag("Goal", 2, 1, {"Home"}),
                   ReportTest::tag("Miss", 3, 1, {"Away"})});
    // The canvas holds a selection and a copied button, so it would take every item.
    clickButton("Goal");
    ASSERT_TRUE(choose("copyTagSelection"));
    const std::size_t buttons = buttonCount();

    AnalyticsView& report = openShotsReport();
    ASSERT_EQ(report.editableTemplate().tables.size(), 1u);
    const QUuid shots = report.editableTemplate().tables.front().id();
    // The report screen decides: without a report selection nothing but paste could run.
    EXPECT_EQ(editItems(), (std::vector<bool>{false, false, false, false}));
    EXPECT_FALSE(delegate->windowHooks.performEdit(window, QStringLiteral("pasteTagSelection")));
    EXPECT_EQ(buttonCount(), buttons);

    report.gridView()->selectTables({shots});
    EXPECT_EQ(editItems(), (std::vector<bool>{true, true, false, true}));
    ASSERT_TRUE(choose("copyTagSelection"));
    EXPECT_TRUE(ReportSlicePasteboard::read());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Shots\tGoal\tMiss\nHome\t2\t0\nAway\t0\t1"));
    ASSERT_TRUE(enabled("pasteTagSelection"));
    ASSERT_TRUE(choose("pasteTagSelection"));
    ASSERT_EQ(report.editableTemplate().tables.size(), 2u);
    EXPECT_EQ(buttonCount(), buttons) << "the canvas took none of it";

    // Delete removes the selected table and the timeline's selection with it.
    const QUuid pasted = report.editableTemplate().tables.back().id();
    report.gridView()->selectTables({pasted});
    timelineSelection().selectTagsByIds({store.tags().front().id});
    ASSERT_TRUE(choose("deleteTagSelection"));
    EXPECT_EQ(report.editableTemplate().tables.size(), 1u);
    EXPECT_FALSE(timelineSelection().hasSelection());

    // Cut takes a row out as one undo step.
    report.gridView()->selectHeader(ReportSelection::Header{shots, ReportAxis::row, 0});
    ASSERT_TRUE(choose("cutTagSelection"));
    EXPECT_EQ(report.editableTemplate().table(shots)->rows.size(), 1u);
    EXPECT_EQ(window->controller().globalUndoManager()->undoActionName(), QStringLiteral("Cut Report Row"));

    // Back on the canvas, its copied button takes Paste again; its selection went when the timeline
    // took one.
    tags->setAnalyticsActive(false);
    settle();
    EXPECT_EQ(editItems(), (std::vector<bool>{false, false, true, false}));
    ASSERT_TRUE(choose("pasteTagSelection"));
    EXPECT_EQ(buttonCount(), buttons + 1);
}

TEST_F(WindowEditMenu, DeleteKeyReachesTheReportScreenOnlyWhileItShows) {
    EXPECT_FALSE(window->controller().keyTargets().deleteSelectedReportCell());
    AnalyticsView& report = openShotsReport();
    EXPECT_FALSE(window->controller().keyTargets().deleteSelectedReportCell()); // nothing selected
    report.gridView()->selectTables({report.editableTemplate().tables.front().id()});
    EXPECT_TRUE(window->controller().keyTargets().deleteSelectedReportCell());
    EXPECT_TRUE(report.editableTemplate().tables.empty());
}

TEST_F(WindowEditMenu, SelectAllAndAReportCellSelectTagsOnTheTimeline) {
    delegate->windowHooks.openVideoFile(window, TestSupport::MediaFixtures::movie());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->controller().shownVideoURL().has_value(); }, 10000));
    const QUrl url = *window->controller().shownVideoURL();
    TagManager& store = *window->controller().tagManager;
    const QUuid category = QUuid::createUuid();
    std::vector<QUuid> ids;
    for (double seconds : {0.4, 1.2, 0.8}) {
        ids.push_back(store.addTag(Platform::MediaTime::fromSeconds(seconds), category, "Goal", {}, url)->id);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->controller().videoPlayerView()->currentVideoURL().has_value(); }, 10000));

    ASSERT_TRUE(enabled("selectAllOrTagSelection"));
    ASSERT_TRUE(choose("selectAllOrTagSelection"));
    EXPECT_EQ(timelineSelection().getSelectedTagIds(), QSet<QUuid>(ids.begin(), ids.end()));

    // A clicked cell selects its own tags and moves the player to its first tag (not the earliest).
    ReportCell cell;
    cell.value = 2;
    cell.tagIds = {ids[1], ids[0]};
    ASSERT_TRUE(tags->onReportCellClicked);
    tags->onReportCellClicked(cell);
    EXPECT_EQ(timelineSelection().getSelectedTagIds(), (QSet<QUuid>{ids[0], ids[1]}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto time = window->controller().tagWindowPlayer()->currentTime();
            return time && std::abs(time->seconds() - 1.2) < 0.05;
        },
        5000));

    // A selection made on the build-mode canvas clears the timeline's.
    tags->switchToMode(TagWindowMode::build);
    settle();
    clickButton("Goal");
    EXPECT_FALSE(timelineSelection().hasSelection());
}
