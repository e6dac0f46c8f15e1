/*
 * Runs an AnalyticsView under GoogleTest with nobody at the dialogs. SetUp points the report
 * library at a temporary directory and selects a tag window; a test then queues its dialog
 * answers, calls makeView or open, and works on the grid or the tables. The view shares the state,
 * undo manager and dialogs with the fixture, so a test can change or read them while the screen is
 * up. The library directory is a static setting that outlives a test, so TearDown clears it.
 */
#pragma once

// A report screen over a real tag store, tag-window state, undo manager and a private report library,
// with dialogs that answer from queues and record what they were asked.
#include "../ReportTestSupport.h"

#include "Analytics/ReportTemplateManager.h"
#include "Analytics/ui/AnalyticsView.h"
#include "Analytics/ui/ReportGridView.h"
#include "Analytics/ui/ReportTableView.h"
#include "TagWindows/TagWindowState.h"
#include "Tagging/TagManager.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>

namespace ReportScreenTest {

// Answers are taken front first, one per call, so a test queues them in the order in which the
// dialogs will come up.
class FakeReportDialogs : public ReportDialogs {
public:
    QStringList alerts;                 // "message: informative text"
    // The buttons start at index 2 of each entry, after the two texts.
    std::vector<QStringList> questions; // message, informative text, buttons...
    // Passed back unchecked, so -1 can be queued to dismiss one question and still answer the
    // next.
    std::deque<int> answers;            // none left: dismissed
    std::vector<QStringList> prompts;   // title, message, confirm, initial
    // A nullopt entry gives no text for one prompt while later prompts still get theirs.
    std::deque<std::optional<QString>> names;
    std::vector<QString> proposedPaths;
    std::deque<std::optional<QString>> files;
    int beeps = 0;

    void showAlert(QWidget*, const QString& message, const QString& informative) override {
        alerts << message + QStringLiteral(": ") + informative;
    }
    int ask(QWidget*, const QString& message, const QString& informative,
            const QStringList& buttons) override {
        questions.push_back(QStringList{message, informative} + buttons);
        // front() on an empty deque is undefined, so the empty case has to return first. The
        // question is already recorded by then, and a test can still find it.
        if (answers.empty()) {
            return -1;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> promptForText(QWidget*, const QString& title, const QString& message,
                                         const QString& confirm, const QString& initial) override {
        prompts.push_back({title, message, confirm, initial});
        return pop(names);
    }
    std::optional<QString> chooseFileToSave(QWidget*, const QString&, const QString& proposed,
                                            const QString&) override {
        proposedPaths.push_back(proposed);
        return pop(files);
    }
    void beep() override { ++beeps; }

private:
    // An empty queue and a queued nullopt give the same result; the recorded calls or the queue's
    // size tell them apart.
    static std::optional<QString> pop(std::deque<std::optional<QString>>& queue) {
        if (queue.empty()) {
            return std::nullopt;
        }
        std::optional<QString> answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

// The order defaults to 1, so buttons share it unless the caller passes another; their sequence
// then comes only from their place in the row.
inline CustomTagButton button(const QString& label, CustomTagButtonKind kind = CustomTagButtonKind::tag,
                              const QColor& color = Qt::green, qint64 order = 1) {
    CustomTagButton made =
        CustomTagButton::make(label, std::nullopt, 0, 2, color, true, kind,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    made.order = order;
    return made;
}

// Puts all the buttons into a single row, in the order given. The vector is taken by value so that
// it can be moved into the row.
inline TagWindowTemplate tagWindow(std::vector<CustomTagButton> buttons) {
    CustomTagWindow window = CustomTagWindow::make(QStringLiteral("Game"), QStringLiteral("report test"));
    window.rows.push_back({QUuid::createUuid(), QStringLiteral("Row"), std::move(buttons), false});
    return TagWindowTemplate::make(QStringLiteral("Game"), QString(), window);
}

class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before a report is saved or read, so that open writes into this test's
        // directory and not into the regular library.
        ReportTemplateManager::libraryDirectoryOverride = m_home.filePath(QStringLiteral("Reports"));
        // The same four labels serve as rows and columns in shotsReport.
        state->setSelectedTemplate(tagWindow({button("Goal", CustomTagButtonKind::tag, Qt::red),
                                              button("Miss", CustomTagButtonKind::tag, Qt::blue),
                                              button("Home", CustomTagButtonKind::label, Qt::yellow),
                                              button("Away", CustomTagButtonKind::label, Qt::cyan)}));
        settle();
    }
    void TearDown() override {
        // The view goes first, while the override still holds, so that any library access during
        // its destruction stays in the temporary directory.
        view.reset();
        ReportTemplateManager::libraryDirectoryOverride.reset();
    }
    // A screen over the library as it is now; shown, in table mode, nothing restored yet.
    void makeView() {
        // On a second call the new screen is built before the old one is destroyed, so both exist
        // for a moment over the same state and store.
        view = std::make_unique<AnalyticsView>(state, &store, nullptr, dialogs);
        view->globalUndoManager = undo;
        view->resize(900, 600);
        view->show();
        settle();
    }
    // The screen with `reportTemplate` as the open library report, shown in the given mode.
    void open(const ReportTemplate& reportTemplate, bool gridMode = false) {
        // Saved before the view is built, so the report is already in the library when the screen
        // first looks there.
        ReportTemplateManager::saveToLibrary(reportTemplate);
        makeView();
        // The lambda keeps its own copy of the name, because reportTemplate is a reference and may
        // be a temporary that is gone when the view asks later.
        view->activeReportNameProvider = [name = reportTemplate.name] { return name; };
        // Name and mode are both set before prepareForActivation, so activation already sees them.
        if (gridMode) {
            view->setGridModeActive(true);
        }
        view->prepareForActivation();
        settle();
    }
    static void settle() {
        // Handling one event can post others, hence several rounds. A timer that is not yet due is
        // not waited for.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // Both accessors dereference view and need makeView or open first.
    ReportGridView& grid() const { return *view->gridView(); }
    ReportTableView& tables() const { return *view->tableView(); }
    QPoint center(const ReportSheetView& sheet, qint64 row, qint64 col) const {
        return sheet.slotRect(row, col).center().toPoint();
    }

    TestSupport::TempDir m_home;
    std::shared_ptr<TagWindowState> state = std::make_shared<TagWindowState>();
    TagManager store;
    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<FakeReportDialogs> dialogs = std::make_shared<FakeReportDialogs>();
    // Declared last so that it is destroyed first: it was given a plain pointer to store.
    std::unique_ptr<AnalyticsView> view;
};

// Shots at (0, 0): rows Home and Away (labels), columns Goal and Miss (tags).
inline ReportTemplate shotsReport(const QString& name = QStringLiteral("Shots")) {
    ReportTemplate made = ReportTest::report({ReportTest::table(
        QStringLiteral("Shots"), {ReportTest::labelButton("Home"), ReportTest::labelButton("Away")},
        {ReportTest::tagButton("Goal"), ReportTest::tagButton("Miss")})});
    // Renames the report only; its table keeps the title Shots.
    made.name = name;
    return made;
}

} // namespace ReportScreenTest
