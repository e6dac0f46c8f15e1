// The import alignment dialog offscreen: its two choices, the searchable list of moments, the
// answers of Import, Cancel, Return, Escape and a double click, and one dialog per window at a time.
#include "Controls/ui/TrackImportSyncDialog.h"
#include "Controls/ui/ImportAnchorListModel.h"
#include "Controls/ui/InterchangeDialogPresenter.h"
#include "Utilities/SystemColors.h"
#include "support/EventWait.h"

#include <QGraphicsOpacityEffect>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each tag gets a fresh id, which is what the expected answers compare; titles may repeat, as the
// two goals do.
VideoTag tag(const QString& title, double start) {
    VideoTag made;
    made.id = QUuid::createUuid();
    made.title = title;
    made.timestamp = start;
    return made;
}

// Holds the tags, the candidates made from them and each answer in the order it came. Tests index
// data.tags in insertion order but pick list rows in time order, and the two differ.
class SyncDialogTest : public ::testing::Test {
protected:
    SyncDialogTest() {
        window.resize(900, 700);
        window.show();
        // Deliberately out of time order. The list shows the track start at row 0, then Goal at 12
        // s, Corner at 30 s, Goal 2 at 65.5 s and Shot at 70 s, so row 3 is data.tags[1] and row 4
        // is data.tags[3].
        data.tags = {tag("Goal", 12), tag("Goal", 65.5), tag("Corner", 30), tag("Shot", 70)};
        candidates = ImportAnchorCandidate::list(data, [](const VideoTag& t) { return t.timestamp; });
    }

    // Returns the dialog that is live on the window after the request. While an earlier one is
    // unanswered that is the earlier one, so a test must finish the first dialog before it opens
    // another this way.
    TrackImportSyncPanel* open(const std::vector<ImportAnchorCandidate>& list) {
        TrackImportSyncDialog::show(
            &window, std::make_shared<const std::vector<ImportAnchorCandidate>>(list),
            [this](std::optional<ImportAnchor> anchor) { answers.push_back(anchor); });
        return TrackImportSyncDialog::liveDialog(&window);
    }

    static QStringList rows(TrackImportSyncPanel* panel) {
        QStringList texts;
        for (int i = 0; i < panel->model()->rowCount(); ++i) {
            texts << panel->model()->index(i).data().toString();
        }
        return texts;
    }

    // The row the list has selected; -1 with none.
    static int selectedRow(TrackImportSyncPanel* panel) {
        const QModelIndexList selected = panel->list()->selectionModel()->selectedIndexes();
        return selected.isEmpty() ? -1 : selected.front().row();
    }

    // The row counts within what the list shows at the moment, so the same number means another
    // candidate once a search has narrowed it.
    static void select(TrackImportSyncPanel* panel, int row) {
        panel->list()->setCurrentIndex(panel->model()->index(row));
    }

    // Types `text` into the search field and waits for its rows.
    static void search(TrackImportSyncPanel* panel, const QString& text) {
        // Setting the text starts the search. If the wait fails, the assertion leaves this helper
        // but not the test that called it.
        panel->searchField()->setText(text);
        ASSERT_TRUE(TestSupport::waitUntil([panel] { return !panel->isSearching(); }));
    }

    // Needs a panel whose picker box carries an opacity effect: 1.0 when the list is in use, 0.45
    // when it is dimmed.
    double pickerOpacity(TrackImportSyncPanel* panel) const {
        return qobject_cast<QGraphicsOpacityEffect*>(panel->pickerBox()->graphicsEffect())->opacity();
    }

    // Answers outlive the window: a dialog still open when the window goes answers Cancel.
    std::vector<std::optional<ImportAnchor>> answers;
    // Members are destroyed in reverse order, so this must stay declared below answers for a late
    // Cancel to have somewhere to go.
    QWidget window;
    TagExportData data;
    std::vector<ImportAnchorCandidate> candidates;
};

} // namespace

TEST_F(SyncDialogTest, OpensKeepingTheFilesTimesWithTheListDimmed) {
    TrackImportSyncPanel* panel = open(candidates);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->height(), 513);
    EXPECT_EQ(panel->width(), 480);
    EXPECT_TRUE(panel->keepOriginalButton()->isChecked());
    EXPECT_FALSE(panel->anchorButton()->isChecked());
    EXPECT_FALSE(panel->list()->isEnabled());
    EXPECT_FALSE(panel->searchField()->isEnabled());
    EXPECT_DOUBLE_EQ(pickerOpacity(panel), 0.45);
    EXPECT_EQ(rows(panel).first(), QStringLiteral("Start of their track  ·  0:00.0"));
    EXPECT_EQ(selectedRow(panel), 1); // the earliest imported tag
    QTest::keyClick(panel, Qt::Key_Return);
    ASSERT_EQ(answers.size(), 1u);
    // A row is selected all along, but it has no say while the first choice is checked.
    EXPECT_EQ(answers[0], ImportAnchor::keepOriginal());
}

TEST_F(SyncDialogTest, LiningUpAMomentAnswersItsAnchor) {
    TrackImportSyncPanel* panel = open(candidates);
    QTest::mouseClick(panel->anchorButton(), Qt::LeftButton);
    EXPECT_TRUE(panel->list()->isEnabled());
    EXPECT_DOUBLE_EQ(pickerOpacity(panel), 1.0);
    QTest::mouseClick(panel->anchorButton(), Qt::LeftButton); // the chosen card stays chosen
    EXPECT_TRUE(panel->anchorButton()->isChecked());
    EXPECT_FALSE(panel->keepOriginalButton()->isChecked());
    // Nothing was picked yet: the preselected row 1 already gives an answer, the goal at 12 s.
    EXPECT_EQ(panel->answer(), ImportAnchor::playhead(ImportAnchor::Anchor::tag(data.tags[0].id)));
    select(panel, 0);
    EXPECT_EQ(panel->answer(), ImportAnchor::playhead(ImportAnchor::Anchor::trackStart()));
    select(panel, 4);
    QTest::mouseClick(panel->importButton(), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], ImportAnchor::playhead(ImportAnchor::Anchor::tag(data.tags[3].id))); // Shot
}

TEST_F(SyncDialogTest, SearchesLabelsAndClockTexts) {
    TrackImportSyncPanel* panel = open(candidates);
    QTest::mouseClick(panel->anchorButton(), Qt::LeftButton);
    select(panel, 3); // Goal 2 at 1:05.5
    // The cases run in order and each starts from the selection the one before left. Goal 2 stays
    // selected while it matches, at row 1 for "GOAL" and row 0 for "1:0". Once "start" filters it
    // out, the selection falls to the first remaining row, and with no rows there is none. "1:0"
    // finds 1:05.5 but not 1:10.0.
    const struct {
        QString query;
        QStringList rows;
        int selected;
    } cases[] = {
        {"GOAL", {"Goal  ·  0:12.0", "Goal 2  ·  1:05.5"}, 1},
        {"1:0", {"Goal 2  ·  1:05.5"}, 0},
        {"   ", {}, -1}, // checked below: every row, the selection kept on Goal 2
        {"start", {"Start of their track  ·  0:00.0"}, 0},
        {"nothing like it", {}, -1},
        {"\tcorner ", {"Corner  ·  0:30.0"}, 0},
    };
    for (const auto& c : cases) {
        search(panel, c.query);
        if (c.query.trimmed().isEmpty()) {
            EXPECT_EQ(panel->model()->rowCount(), 5);
            EXPECT_EQ(panel->selectedCandidate()->label, QStringLiteral("Goal"));
            // The candidate keeps title and count apart; the row text joins them as "Goal 2".
            EXPECT_EQ(panel->selectedCandidate()->occurrence, 2);
            continue;
        }
        EXPECT_EQ(rows(panel), c.rows) << c.query.toStdString();
        EXPECT_EQ(selectedRow(panel), c.selected) << c.query.toStdString();
        if (c.rows.isEmpty()) {
            // With nothing selected the answer falls back to the earliest tag instead of being
            // empty.
            EXPECT_EQ(panel->answer(), ImportAnchor::playhead(ImportAnchor::Anchor::earliestTag()));
        }
    }
    // Back to keeping the times: the list dims but keeps its search and selection.
    QTest::mouseClick(panel->keepOriginalButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->list()->isEnabled());
    // The field keeps the tab and the space as typed; they are ignored only for matching.
    EXPECT_EQ(panel->searchField()->text(), QStringLiteral("\tcorner "));
    EXPECT_EQ(panel->selectedCandidate()->label, QStringLiteral("Corner"));
}

TEST_F(SyncDialogTest, EscapeCancelsAndADoubleClickImports) {
    TrackImportSyncPanel* panel = open(candidates);
    QTest::mouseClick(panel->anchorButton(), Qt::LeftButton);
    QTest::keyClick(panel, Qt::Key_Escape);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());
    // Gives the cancelled dialog's pending events a turn before the next dialog is requested.
    QCoreApplication::processEvents();

    panel = open(candidates);
    QTest::mouseClick(panel->anchorButton(), Qt::LeftButton);
    QListView* list = panel->list();
    const QRect goal2 = list->visualRect(panel->model()->index(3));
    // visualRect() is in viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, goal2.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, goal2.center());
    // One answer from Escape and one from here: the click and the double click together import
    // once.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], ImportAnchor::playhead(ImportAnchor::Anchor::tag(data.tags[1].id)));
}

TEST_F(SyncDialogTest, WithoutTagsTheShortPanelLinesUpTheEarliestTag) {
    TrackImportSyncPanel* panel = open({});
    EXPECT_EQ(panel->height(), 250);
    EXPECT_EQ(panel->list(), nullptr);
    EXPECT_EQ(panel->anchorButton()->detail(),
              QStringLiteral("Everything shifts so their first tag starts here"));
    QTest::mouseClick(panel->anchorButton(), Qt::LeftButton);
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    // The cancelled panel may be deleted while events are processed, so the old pointer is dropped
    // first.
    panel = nullptr;
    QCoreApplication::processEvents();
    panel = open({});
    QTest::mouseClick(panel->anchorButton(), Qt::LeftButton);
    panel->importTapped();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].has_value());
    EXPECT_EQ(answers[1], ImportAnchor::playhead(ImportAnchor::Anchor::earliestTag()));
}

TEST_F(SyncDialogTest, ASecondRequestWaitsForTheFirstAnswer) {
    TrackImportSyncPanel* first = open(candidates);
    // A null list is allowed and counts as no tags, which is why the second dialog turns out 250
    // high below.
    TrackImportSyncDialog::show(&window, nullptr,
                                [this](std::optional<ImportAnchor> a) { answers.push_back(a); });
    EXPECT_EQ(TrackImportSyncDialog::liveDialog(&window), first);
    EXPECT_EQ(TrackImportSyncDialog::waitingCount(&window), 1);
    first->cancelTapped();
    // The waiting request is shown some time after the first answer, so the test lets events run
    // until a different panel is live.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        TrackImportSyncPanel* live = TrackImportSyncDialog::liveDialog(&window);
        // The first panel may be gone by now; its pointer is compared but never followed.
        return live && live != first;
    }));
    TrackImportSyncPanel* second = TrackImportSyncDialog::liveDialog(&window);
    EXPECT_EQ(second->height(), 250);
    second->importTapped();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], ImportAnchor::keepOriginal());
}

TEST_F(SyncDialogTest, AWindowClosingUnderTheDialogStillAnswers) {
    auto* host = new QWidget;
    host->show();
    TrackImportSyncDialog::show(host, std::make_shared<const std::vector<ImportAnchorCandidate>>(candidates),
                                [this](std::optional<ImportAnchor> a) { answers.push_back(a); });
    ASSERT_TRUE(TrackImportSyncDialog::liveDialog(host));
    delete host;
    // Checked before events are processed, so the answer has to be given during the deletion
    // itself.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());
    QCoreApplication::processEvents();
}

TEST_F(SyncDialogTest, TheChosenCardShowsTheAccentDot) {
    TrackImportSyncPanel* panel = open(candidates);
    const QImage keep = panel->keepOriginalButton()->grab().toImage();
    const QImage anchor = panel->anchorButton()->grab().toImage();
    const qreal ratio = keep.devicePixelRatio();
    // A grab is in device pixels while 23, 29 is in widget units: at a ratio of 2 the sampled
    // pixel is 46, 58.
    const QPoint dot(int(23 * ratio), int(29 * ratio)); // the ring's centre
    const QColor accent = SystemColors::accent();
    // Hue is compared with some slack because drawing may shift the colour a little. The
    // saturation checks then separate a coloured dot, above 100 of 255, from the nearly grey
    // centre of the other card, below 40.
    EXPECT_LT(std::abs(QColor(keep.pixel(dot)).hue() - accent.hue()), 12);
    EXPECT_GT(QColor(keep.pixel(dot)).saturation(), 100);
    EXPECT_LT(QColor(anchor.pixel(dot)).saturation(), 40);
    panel->cancelTapped();
}

// How the file was read stands under the heading, whole: the panel grows by its height and the
// list keeps its own.
TEST_F(SyncDialogTest, SaysHowTheFileWasRead) {
    const QString howRead = QStringLiteral("Read the columns Name, Position and Duration as name, start and "
                                           "length; times in milliseconds (1:05 is written 65000).");
    // Calls show() directly because open() has no parameter for the explanation.
    TrackImportSyncDialog::show(
        &window, std::make_shared<const std::vector<ImportAnchorCandidate>>(candidates),
        [this](std::optional<ImportAnchor> anchor) { answers.push_back(anchor); }, howRead);
    TrackImportSyncPanel* panel = TrackImportSyncDialog::liveDialog(&window);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->howReadLabel());
    EXPECT_EQ(panel->howReadLabel()->text(), howRead);
    EXPECT_TRUE(panel->howReadLabel()->wordWrap());
    const int labelHeight = panel->howReadLabel()->height();
    EXPECT_GT(labelHeight, panel->howReadLabel()->fontMetrics().height()); // two lines at this width
    // The label's height depends on the font, so it is measured instead of being written down as a
    // number.
    EXPECT_EQ(panel->height(), 513 + labelHeight + TrackImportSyncPanel::kHowReadGap);
    EXPECT_EQ(panel->list()->height(), TrackImportSyncPanel::kListHeight);
    panel->cancelTapped();
    QTest::qWait(0);

    TrackImportSyncPanel* plain = open(candidates);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->howReadLabel());
    EXPECT_EQ(plain->height(), 513);
}

// A search runs off the main thread: the rows of the text typed last are the ones shown, Import
// pressed before they are answers with the row selected once they are, and Cancel answers at once.
TEST_F(SyncDialogTest, AnswersAndSearchesWhileASearchRuns) {
    TrackImportSyncPanel* panel = open(candidates);
    QTest::mouseClick(panel->anchorButton(), Qt::LeftButton);
    int resets = 0;
    // Counts how often the model replaces its rows, which would reveal a dropped search that still
    // delivered.
    QObject::connect(panel->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    panel->searchField()->setText(QStringLiteral("goal"));
    panel->searchField()->setText(QString()); // every row at once; the search for goal is dropped
    EXPECT_FALSE(panel->isSearching());
    EXPECT_EQ(panel->model()->rowCount(), 5);
    search(panel, QStringLiteral("corner"));
    // One reset comes from clearing the text and one from "corner"; a third would be the rows for
    // "goal".
    EXPECT_EQ(resets, 2) << "the dropped search's rows were shown";
    EXPECT_EQ(rows(panel), QStringList({"Corner  ·  0:30.0"}));

    panel->searchField()->setText(QStringLiteral("shot"));
    // The key press below proves nothing unless the search is still running, so the test stops
    // here if it has already ended.
    ASSERT_TRUE(panel->isSearching());
    QTest::keyClick(panel, Qt::Key_Return);
    EXPECT_TRUE(answers.empty()) << "answered before the rows of shot were shown";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !answers.empty(); }));
    // The answer is Shot and not the Corner row selected when Return was pressed, so the import
    // did wait for the new rows.
    EXPECT_EQ(answers[0], ImportAnchor::playhead(ImportAnchor::Anchor::tag(data.tags[3].id)));
    QCoreApplication::processEvents();

    // The sheet goes while its search runs; the search's rows find no sheet.
    const QPointer<TrackImportSyncPanel> cancelled = open(candidates);
    QTest::mouseClick(cancelled->anchorButton(), Qt::LeftButton);
    cancelled->searchField()->setText(QStringLiteral("goal"));
    ASSERT_TRUE(cancelled->isSearching());
    QTest::keyClick(cancelled, Qt::Key_Escape);
    // Unlike Return, Escape does not wait for the search: the answer is there as soon as the key
    // has been handled.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].has_value());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return cancelled.isNull(); }));
}
