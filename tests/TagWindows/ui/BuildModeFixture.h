/*
 * Runs a real canvas without the rest of the application and lets a test look at it from two
 * sides. load() puts a template into the shared state and settle() lets the view build its buttons
 * from it; after a gesture, stored() reads the model while buttonView() and frame() read what is
 * on screen. The gestures are all built from mouse(), which acts at once, whereas template changes
 * reach the view through the event loop. A test therefore loads first, then acts, and calls
 * settle() before it checks delivered changes.
 */
#pragma once

// A build-mode canvas on its own (800 × 600, offscreen) with the window's undo manager, a template
// made of named buttons, and pointer events sent straight to the canvas with the keys the test holds.
#include "Platform/UndoManager.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/BuildModeView.h"
#include "TagWindows/ui/EditingPanelView.h"
#include "TagWindows/ui/TagButtonView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace BuildModeTest {

// Filled by position, so {"A", {100, 100}} is enough for an 80 × 32 button without a shortcut in
// the first row.
struct ButtonRecipe {
    QString label;
    QPointF position;
    QSizeF size{80, 32};
    std::optional<QString> shortcut;
    int row = 0;
};

class BuildCanvas : public ::testing::Test {
protected:
    std::shared_ptr<TagWindowState> state = std::make_shared<TagWindowState>();
    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    std::unique_ptr<QWidget> host;
    // Owned by host as its parent, so it is gone once TearDown resets host.
    BuildModeView* view = nullptr;
    // Keyed by the label given at load time, so a button is still found by that name after a test
    // renames it. Loading the same label again replaces its id.
    std::map<QString, QUuid> ids;

    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        view = new BuildModeView(state, host.get());
        view->setGeometry(0, 0, 800, 600);
        view->setGlobalUndoManager(undo);
        host->show();
        host->activateWindow();
        (void)QTest::qWaitForWindowActive(host.get(), 1000); // keyboard focus needs an active window
        settle();
    }
    void TearDown() override {
        host.reset();
        // Deletions still queued are carried out here, so they cannot run in the middle of the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Delivers the template, closes the undo group of this turn and deletes replaced views.
    static void settle() {
        // processEvents() leaves deferred deletions alone, so they are sent by hand. Handling one
        // event can queue another, hence several passes.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void load(const std::vector<ButtonRecipe>& recipes) {
        CustomTagWindow window = CustomTagWindow::make(QStringLiteral("Match"), QString());
        for (const ButtonRecipe& recipe : recipes) {
            // The 2 and 3 are the lead and lag times that tests compare with.
            CustomTagButton button = CustomTagButton::make(
                recipe.label, recipe.shortcut, 2, 3, QColor(40, 120, 200), true, CustomTagButtonKind::tag,
                LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
            button.position = recipe.position;
            button.size = recipe.size;
            // Adds rows until the index exists: row 2 in an empty window creates three.
            while (int(window.rows.size()) <= recipe.row) {
                window.rows.push_back(CustomTagRow{QUuid::createUuid(), QStringLiteral("Row"), {}, false});
            }
            window.rows[size_t(recipe.row)].buttons.push_back(button);
            ids[recipe.label] = button.id;
        }
        // The shortcut table is derived from the buttons, so it is rebuilt after the last one is
        // added.
        window.updateKeyboardShortcuts();
        state->setSelectedTemplate(TagWindowTemplate::make(window.name, QString(), window));
        settle();
    }

    // Needs a selected template, and so do stored() and the checks built on it. The reference
    // leads into the model: copy a value that must outlive a change.
    const CustomTagWindow& window() const { return state->selectedTemplate()->tagWindow; }
    QUuid id(const char* label) const { return ids.at(QString::fromUtf8(label)); }
    const CustomTagButton& stored(const char* label) const { return *window().button(id(label)); }
    TagButtonView* buttonView(const char* label) const { return view->buttonView(id(label)); }
    QPointF centre(const char* label) const { return buttonView(label)->frameF().center(); }
    QRectF frame(const char* label) const { return buttonView(label)->frameF(); }

    void mouse(QEvent::Type type, QPointF point, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton) const {
        QWidget* canvas = view->canvasView();
        // Follows Qt's rules for the two button fields: a press reports Left as changed and held,
        // a move reports no change with Left held, and a release reports Left as changed with
        // nothing held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                      : type == QEvent::MouseMove && button == Qt::NoButton
                                          ? Qt::NoButton
                                          : Qt::MouseButtons(button);
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
        const QPointF global = canvas->mapToGlobal(point);
        QMouseEvent event(type, point, canvas->window()->mapFromGlobal(global), global, changed, held,
                          modifiers);
        QApplication::sendEvent(canvas, &event);
    }
    void press(QPointF point, Qt::KeyboardModifiers modifiers = {}) const {
        mouse(QEvent::MouseButtonPress, point, modifiers);
    }
    void dragTo(QPointF point, Qt::KeyboardModifiers modifiers = {}) const {
        mouse(QEvent::MouseMove, point, modifiers);
    }
    void release(QPointF point, Qt::KeyboardModifiers modifiers = {}) const {
        mouse(QEvent::MouseButtonRelease, point, modifiers);
    }
    void click(QPointF point, Qt::KeyboardModifiers modifiers = {}) const {
        press(point, modifiers);
        release(point, modifiers);
    }
    void doubleClick(QPointF point) const {
        click(point);
        mouse(QEvent::MouseButtonDblClick, point);
        release(point);
    }
    // Press, move in steps and release, with the same keys held throughout.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}, int steps = 4) const {
        press(from, modifiers);
        // Going 100 points in 4 steps moves to 25, 50, 75 and 100, so the last move already lies
        // on the release point.
        for (int step = 1; step <= steps; ++step) {
            dragTo(from + (to - from) * (double(step) / steps), modifiers);
        }
        release(to, modifiers);
    }
};

} // namespace BuildModeTest
