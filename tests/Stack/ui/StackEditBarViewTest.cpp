#include "Stack/ui/StackEditBarView.h"

#include "Controls/ui/DynamicSlider.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarSearchField.h"
#include "Controls/ui/HorizontalStackView.h"
#include "Utilities/SystemColors.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QStringList editBarMenuTitles(const QMenu* menu) {
    QStringList titles;
    for (const QAction* action : menu->actions()) {
        titles << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return titles;
}

QAction* editBarMenuItem(const QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

TEST(StackEditBarViewTest, StartsInPlayModeWithTheClipActionsDisabledAndKeyTextsOfThisSystem) {
    StackEditBarView bar;
    EXPECT_FALSE(bar.isEditMode());
    EXPECT_TRUE(bar.playModeButton()->isSelected());
    EXPECT_FALSE(bar.editModeButton()->isSelected());
    EXPECT_TRUE(bar.addRowButton()->isButtonEnabled());
    EXPECT_TRUE(bar.clipNotesButton()->isButtonEnabled());
    EXPECT_FALSE(bar.clipNotesButton()->isSelected());
    for (EditBarButton* button :
         {bar.stopFrameButton(), bar.titleCardButton(), bar.splitClipButton(), bar.exportButton()}) {
        EXPECT_FALSE(button->isButtonEnabled()) << button->tooltipText().toStdString();
    }
    EXPECT_EQ(bar.stopFrameButton()->tooltipText(), "Stop Frame (])");
    EXPECT_EQ(bar.titleCardButton()->tooltipText(), "Insert Title Card (Ctrl+Shift+])");
    EXPECT_EQ(bar.splitClipButton()->tooltipText(), "Split Clip (Ctrl+])");
    EXPECT_EQ(bar.exportButton()->tooltipText(), "Export Stack (Ctrl+E)");
    EXPECT_EQ(bar.editModeButton()->tooltipText(), "Edit Mode — scrub within clip (\\)");
    EXPECT_EQ(bar.stackNameAnchor(), bar.stackMenuButton());
    // Menu, separator, Edit, Play, separator, six actions.
    const QList<QWidget*> row = bar.buttonStack()->arrangedSubviews();
    ASSERT_EQ(row.size(), 11);
    EXPECT_EQ(row[0], bar.stackMenuButton());
    EXPECT_EQ(row[2], bar.editModeButton());
    EXPECT_EQ(row[3], bar.playModeButton());
    EXPECT_EQ(row[10], bar.exportButton());
    EXPECT_EQ(bar.actionFoldGroup().size(), 7);
    EXPECT_EQ(bar.modeFoldGroup().size(), 3);
    EXPECT_EQ(bar.popupFoldGroup(), QList<QWidget*>{bar.stackMenuButton()});
}

TEST(StackEditBarViewTest, ActionButtonsReportOnlyWhileEnabled) {
    StackEditBarView bar;
    bar.resize(900, EditBarView::kBarHeight);
    bar.show();
    QStringList fired;
    bar.onAddRow = [&] { fired << "row"; };
    bar.onAddStopFrame = [&] { fired << "stop"; };
    bar.onAddTitleCard = [&] { fired << "title"; };
    bar.onSplitClip = [&] { fired << "split"; };
    bar.onExport = [&] { fired << "export"; };
    bar.onToggleClipNotes = [&] { fired << "notes"; };
    const auto clickAll = [&] {
        for (EditBarButton* button : {bar.addRowButton(), bar.stopFrameButton(), bar.titleCardButton(),
                                      bar.clipNotesButton(), bar.splitClipButton(), bar.exportButton()}) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    };
    clickAll();
    EXPECT_EQ(fired, (QStringList{"row", "notes"}));
    EXPECT_FALSE(bar.clipNotesButton()->isSelected()); // the next menu refresh selects it
    fired.clear();
    bar.setStopFrameEnabled(true);
    bar.setTitleCardEnabled(true);
    bar.setSplitClipEnabled(true);
    bar.setExportEnabled(true);
    clickAll();
    EXPECT_EQ(fired, (QStringList{"row", "stop", "title", "notes", "split", "export"}));
}

TEST(StackEditBarViewTest, ModeButtonsReportOnlyAChangeAndToggleAlwaysReports) {
    StackEditBarView bar;
    bar.resize(900, EditBarView::kBarHeight);
    bar.show();
    std::vector<bool> reports;
    bar.onModeToggled = [&](bool edit) { reports.push_back(edit); };
    QTest::mouseClick(bar.playModeButton(), Qt::LeftButton); // already in Play
    EXPECT_TRUE(reports.empty());
    QTest::mouseClick(bar.editModeButton(), Qt::LeftButton);
    QTest::mouseClick(bar.editModeButton(), Qt::LeftButton); // already in Edit
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_TRUE(bar.isEditMode());
    EXPECT_TRUE(bar.editModeButton()->isSelected());
    EXPECT_FALSE(bar.playModeButton()->isSelected());
    bar.toggleMode();
    bar.toggleMode();
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true}));
    QTest::mouseClick(bar.playModeButton(), Qt::LeftButton);
    EXPECT_EQ(reports.back(), false);
    EXPECT_TRUE(bar.playModeButton()->isSelected());
}

TEST(StackEditBarViewTest, StackMenuListsTheStacksAndItsCommands) {
    struct Case {
        QStringList names;
        QString current;
        bool notes;
        QStringList expected;
        bool deleteEnabled;
    };
    const Case cases[] = {
        {{"A", "B"},
         "B",
         false,
         {"A", "B", "---", "New Stack…", "Rename B…", "Delete B", "---", "Show Clip Notes"},
         true},
        {{"B"},
         "B",
         true,
         {"B", "---", "New Stack…", "Rename B…", "Delete B", "---", "Show Clip Notes"},
         false},
    };
    for (const Case& c : cases) {
        StackEditBarView bar;
        bar.refreshStackMenu(c.names, c.current, c.notes);
        EXPECT_EQ(bar.stackMenuButton()->text(), c.current);
        EXPECT_EQ(editBarMenuTitles(bar.stackMenu()), c.expected);
        for (const QString& name : c.names) {
            EXPECT_EQ(editBarMenuItem(bar.stackMenu(), name)->isChecked(), name == c.current);
        }
        EXPECT_EQ(editBarMenuItem(bar.stackMenu(), "Delete " + c.current)->isEnabled(), c.deleteEnabled);
        EXPECT_EQ(editBarMenuItem(bar.stackMenu(), "Show Clip Notes")->isChecked(), c.notes);
        EXPECT_EQ(bar.clipNotesButton()->isSelected(), c.notes);
    }
}

TEST(StackEditBarViewTest, StackMenuItemsReportTheirChoice) {
    StackEditBarView bar;
    bar.refreshStackMenu({"A", "B"}, "B", false);
    QStringList fired;
    bar.onSelectStack = [&](const QString& name) { fired << "select " + name; };
    bar.onNewStack = [&] { fired << "new"; };
    bar.onRenameStack = [&] { fired << "rename"; };
    bar.onDeleteStack = [&] { fired << "delete"; };
    bar.onToggleClipNotes = [&] { fired << "notes"; };
    for (const char* title : {"B", "A", "New Stack…", "Rename B…", "Delete B", "Show Clip Notes"}) {
        editBarMenuItem(bar.stackMenu(), title)->trigger();
    }
    EXPECT_EQ(fired, (QStringList{"select B", "select A", "new", "rename", "delete", "notes"}));
    // A rebuilt menu reports once per choice, not once per rebuild.
    bar.refreshStackMenu({"A", "B"}, "A", true);
    fired.clear();
    editBarMenuItem(bar.stackMenu(), "B")->trigger();
    EXPECT_EQ(fired, QStringList{"select B"});
}

TEST(StackEditBarViewTest, ZoomReportsOnlyTheUsersMoves) {
    StackEditBarView bar;
    bar.resize(900, EditBarView::kBarHeight);
    bar.show();
    std::vector<double> zooms;
    bar.onZoomChanged = [&](double zoom) { zooms.push_back(zoom); };
    EXPECT_EQ(bar.zoomLevel(), 1);
    bar.setZoomLevel(3);
    EXPECT_EQ(bar.zoomSlider()->doubleValue(), 3);
    EXPECT_TRUE(zooms.empty());
    DynamicSlider* slider = bar.zoomSlider();
    ASSERT_FALSE(slider->isHidden());
    const QRectF bar0 = slider->barRect();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(int(bar0.right()) - 1, slider->height() / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(int(bar0.right()) - 1, slider->height() / 2));
    ASSERT_FALSE(zooms.empty());
    EXPECT_GT(zooms.back(), 3);
    EXPECT_EQ(zooms.back(), slider->doubleValue());
}

TEST(StackEditBarViewTest, ClearingTheSearchReportsTheEmptyTextOnlyWhenThereWasText) {
    StackEditBarView bar;
    QStringList searches;
    bar.onLabelSearchChanged = [&](const QString& text) { searches << text; };
    EXPECT_FALSE(bar.hasActiveLabelSearch());
    EXPECT_FALSE(bar.clearLabelSearch());
    EXPECT_TRUE(searches.isEmpty());
    bar.searchField()->textField()->setText("k");
    EXPECT_TRUE(bar.hasActiveLabelSearch());
    searches.clear();
    EXPECT_TRUE(bar.clearLabelSearch());
    EXPECT_EQ(searches, QStringList{""});
    EXPECT_FALSE(bar.hasActiveLabelSearch());
}

// The bar sits in a window; the fold compares the room left of the close area with the row's
// natural widths: all views, without the actions, without the actions and the mode pair.
TEST(StackEditBarViewTest, NarrowBarsFoldWholeGroupsRightmostFirst) {
    QWidget window;
    auto* bar = new StackEditBarView(&window);
    bar->refreshStackMenu({"Drills"}, "Drills", false);
    window.resize(1200, 40);
    window.show();
    const QSet<const QWidget*> actions(bar->actionFoldGroup().cbegin(), bar->actionFoldGroup().cend());
    QSet<const QWidget*> actionsAndMode = actions;
    for (const QWidget* view : bar->modeFoldGroup()) {
        actionsAndMode.insert(view);
    }
    const int full = EditBarView::naturalWidth(bar->buttonStack());
    const int withoutActions = EditBarView::naturalWidth(bar->buttonStack(), actions);
    const int withoutActionsAndMode = EditBarView::naturalWidth(bar->buttonStack(), actionsAndMode);
    ASSERT_GT(withoutActionsAndMode, 0);
    const int reserved = 49 + EditBarView::kEdgePadding + StackEditBarView::kFoldSafetyGap;
    struct Case {
        int width;
        bool actionsHidden, modeHidden, popupHidden;
    };
    const Case cases[] = {
        {full + reserved, false, false, false},
        {full + reserved - 1, true, false, false},
        {withoutActions + reserved - 1, true, true, false},
        {withoutActionsAndMode + reserved - 1, true, true, true},
        {full + reserved + 200, false, false, false}, // widening shows everything again
    };
    for (const Case& c : cases) {
        bar->resize(c.width, EditBarView::kBarHeight);
        SCOPED_TRACE(c.width);
        for (QWidget* view : bar->actionFoldGroup()) {
            EXPECT_EQ(view->isHidden(), c.actionsHidden);
        }
        for (QWidget* view : bar->modeFoldGroup()) {
            EXPECT_EQ(view->isHidden(), c.modeHidden);
        }
        EXPECT_EQ(bar->stackMenuButton()->isHidden(), c.popupHidden);
        EXPECT_EQ(bar->isActionGroupFolded(), c.actionsHidden);
    }
}

// At every width (a 1280 × 720 window gives the stack pane about 640 points) each button that shows
// is whole and clear of the zoom slider and the search field: those give way first.
TEST(StackEditBarViewTest, NoButtonRunsUnderTheTrailingControls) {
    QWidget window;
    auto* bar = new StackEditBarView(&window);
    bar->refreshStackMenu({"Drills"}, "Drills", false);
    window.resize(1200, 40);
    window.show();
    QWidget* zoomGroup = bar->zoomSlider()->parentWidget();
    QWidget* search = bar->searchField();
    ASSERT_NE(zoomGroup, bar);
    for (int width = 360; width <= 1100; width += 11) {
        bar->resize(width, EditBarView::kBarHeight);
        SCOPED_TRACE(width);
        const QRect row = bar->buttonStack()->geometry();
        for (QWidget* view : bar->buttonStack()->findChildren<QWidget*>()) {
            if (!view->isVisibleTo(bar) || qobject_cast<HorizontalStackView*>(view))
                continue;
            const QRect shown(view->mapTo(bar, QPoint(0, 0)), view->size());
            EXPECT_LE(shown.right(), row.right()) << "cut short: " << view->metaObject()->className();
            for (const QWidget* trailing : {zoomGroup, search}) {
                if (trailing->isVisibleTo(bar)) {
                    EXPECT_LT(shown.right(), trailing->x()) << view->metaObject()->className();
                }
            }
        }
    }
    bar->resize(640, EditBarView::kBarHeight);
    for (const QWidget* view : bar->actionFoldGroup()) {
        EXPECT_TRUE(view->isVisibleTo(bar)) << "at 640 points every clip action shows";
    }
}

TEST(StackEditBarViewTest, ExportProgressStandsInTheExportButtonsPlace) {
    StackEditBarView bar;
    bar.resize(900, EditBarView::kBarHeight);
    bar.show();
    const int exportIndex = int(bar.buttonStack()->arrangedSubviews().indexOf(bar.exportButton()));
    bar.updateExportProgress(0.5); // nothing to update yet
    bar.hideExportProgress();
    EXPECT_EQ(bar.exportProgressView(), nullptr);
    bar.showExportProgress();
    QWidget* progress = bar.exportProgressView();
    ASSERT_NE(progress, nullptr);
    bar.showExportProgress(); // a second one changes nothing
    EXPECT_EQ(bar.exportProgressView(), progress);
    QList<QWidget*> row = bar.buttonStack()->arrangedSubviews();
    EXPECT_EQ(row.indexOf(progress), exportIndex);
    EXPECT_FALSE(row.contains(bar.exportButton()));
    EXPECT_EQ(progress->size(), QSize(28, 28));
    bar.hideExportProgress();
    row = bar.buttonStack()->arrangedSubviews();
    EXPECT_EQ(row.indexOf(bar.exportButton()), exportIndex);
    EXPECT_EQ(bar.exportProgressView(), nullptr);
    EXPECT_FALSE(bar.exportButton()->isHidden());
}

// The ring is inset 4 px in a 28 px square (centre 14, 14); the slice starts at twelve o'clock and
// grows clockwise, so a quarter fills only the top-right quadrant.
TEST(StackEditBarViewTest, ExportProgressDrawsAPieSliceClockwiseFromTwelve) {
    StackEditBarView bar;
    bar.resize(900, EditBarView::kBarHeight);
    bar.show();
    bar.showExportProgress();
    QWidget* progress = bar.exportProgressView();
    ASSERT_NE(progress, nullptr);
    const QColor slice = SystemColors::color(SystemColors::Name::secondaryLabel);
    const auto filled = [&](const QImage& image, QPoint point) {
        const QColor pixel = image.pixelColor(point * image.devicePixelRatio());
        return std::abs(pixel.red() - slice.red()) < 12 && std::abs(pixel.green() - slice.green()) < 12 &&
               std::abs(pixel.blue() - slice.blue()) < 12;
    };
    const QPoint topRight(18, 10), bottomRight(18, 18), bottomLeft(10, 18), topLeft(10, 10);
    struct Case {
        double progress;
        bool topRight, bottomRight, bottomLeft, topLeft;
    };
    const Case cases[] = {
        {0, false, false, false, false},
        {0.25, true, false, false, false},
        {0.5, true, true, false, false},
        {1, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        bar.updateExportProgress(c.progress);
        const QImage image = progress->grab().toImage();
        EXPECT_EQ(filled(image, topRight), c.topRight);
        EXPECT_EQ(filled(image, bottomRight), c.bottomRight);
        EXPECT_EQ(filled(image, bottomLeft), c.bottomLeft);
        EXPECT_EQ(filled(image, topLeft), c.topLeft);
    }
}

} // namespace
