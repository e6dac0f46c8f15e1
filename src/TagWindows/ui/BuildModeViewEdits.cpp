// Adding and deleting buttons, the canvas's own clipboard, the Edit menu, the Delete key, and
// Command-Z while the editor has the keyboard.
#include "TagWindows/ui/BuildModeView.h"

#include "Platform/HandOver.h"
#include "Platform/KeyCodes.h"
#include "TagWindows/ButtonNames.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/ApplicationEventMonitor.h"
#include "TagWindows/ui/EditingPanelView.h"
#include "TagWindows/ui/TagButtonView.h"
#include "Utilities/SystemColors.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace {

// Only the kind `label` gets its own wording; every other kind is called "New Button". The result
// is just a base, which the caller still has to make unique.
QString newButtonBaseLabel(CustomTagButtonKind kind) {
    return kind == CustomTagButtonKind::label ? QStringLiteral("New Label") : QStringLiteral("New Button");
}

// The typed character is lowercased before the comparison, so `characters` has to be passed in
// lower case. Of the modifiers only Command is required here, so Shift-Command-Z also matches "z";
// `handleUndoKey` relies on that and tests Shift itself.
bool isCommandCharacter(const QKeyEvent* event, QStringView characters) {
    return Platform::KeyCodes::macModifiers(event->modifiers()).command &&
           Platform::KeyCodes::charactersIgnoringModifiers(event->key()).toLower() == characters;
}

} // namespace

// --- Adding and deleting one button -------------------------------------------------------------

void BuildModeView::addNewButton(CustomTagButtonKind kind) {
    if (isLayoutFrozen) {
        return;
    }
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected) {
        return;
    }
    const QString label = ButtonNames::uniqueButtonLabel(newButtonBaseLabel(kind),
                                                         ButtonNames::takenLabels(selected->tagWindow));
    // The position 0, 0 is a placeholder. The button is built first and receives its real place
    // below, before it goes into the template.
    CustomTagButton button =
        CustomTagButton::make(label, std::nullopt, 0, 0, SystemColors::blue(), true, kind,
                              LabelAssignmentMode::latestEngaged, TagBehavior::toggle);
    // With the window's grid on, the new button lands on it like every button moved there.
    const DragDropConfiguration& grid = selected->tagWindow.dragDropConfig;
    // A grid size of 0 stands for no snapping, so a stored `gridSize` counts only while
    // `snapToGrid` is on.
    button.position =
        ButtonPlacement::findAvailablePosition(currentObstacles(), visibleRect(), canvasBounds(),
                                               groupIgnoredIds(), grid.snapToGrid ? grid.gridSize : 0);
    editTemplate(
        [&](TagWindowTemplate& tagTemplate) { LayoutEdits::appendButtons(tagTemplate.tagWindow, {button}); });
    updateCanvasSize();
    updateButtonLayout();
}

void BuildModeView::deleteSelectedButton() {
    TagButtonView* view = selectedButtonView.get();
    if (!view) {
        return;
    }
    // The id is copied out before the edit, so nothing after it has to reach through `view`, whose
    // button is about to leave the template.
    const QUuid id = view->button().id;
    LayoutEdits::Deletion deletion;
    editTemplate([&](TagWindowTemplate& tagTemplate) {
        deletion = LayoutEdits::deleteButtons(tagTemplate.tagWindow, {id});
    });
    // A button found in no row was not deleted: there is nothing to undo.
    if (!deletion.isEmpty()) {
        // The closure holds its own copy of `deletion`, because the local one is gone by the time
        // the undo runs.
        registerUndo(QStringLiteral("Delete Tag"), [this, deletion] { restoreDeletedButtons(deletion); });
    }
    selectedButtonView = nullptr;
    updateButtonLayout();
}

// The undo of "Delete Tag" and "Delete Tags"; it registers no redo.
void BuildModeView::restoreDeletedButtons(const LayoutEdits::Deletion& deletion) {
    // A false result from `editTemplate` ends the undo here, and neither layout nor canvas size is
    // touched.
    if (!editTemplate([&](TagWindowTemplate& tagTemplate) {
            LayoutEdits::restoreDeletion(tagTemplate.tagWindow, deletion);
        })) {
        return;
    }
    updateButtonLayout();
    updateCanvasSize();
}

// --- Clipboard ------------------------------------------------------------------------------------

void BuildModeView::copySelectedButtons() {
    // Both checks come before the clipboard is cleared, so Copy with nothing selected keeps what
    // was copied earlier. Buttons are gathered row by row in template order, not in the order in
    // which they were selected.
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selectionManager.hasSelection() || !selected) {
        return;
    }
    m_clipboardButtons.clear();
    for (const CustomTagRow& row : selected->tagWindow.rows) {
        for (const CustomTagButton& button : row.buttons) {
            if (selectionManager.isSelected(button.id)) {
                m_clipboardButtons.push_back(button);
            }
        }
    }
}

// The copy has to come first: deleting clears the selection that `copySelectedButtons` reads.
void BuildModeView::cutSelectedButtons() {
    copySelectedButtons();
    deleteSelectedButtons();
}

// Each pasted button sees the names and places given earlier in the same paste.
void BuildModeView::pasteButtons() {
    // This is a copy of the template. All pasted buttons are added to it and it is stored once at
    // the end, so a paste arrives as one change.
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (m_clipboardButtons.empty() || !working) {
        return;
    }
    QSet<QString> taken = ButtonNames::takenLabels(working->tagWindow);
    // A selected group is no obstacle when it moves itself, but a pasted button must not land on it.
    const QSet<QUuid> ignored;
    const QSizeF canvas = canvasBounds();
    std::vector<PlacedButton> placed;
    std::vector<CustomTagButton> pasted;
    for (const CustomTagButton& source : m_clipboardButtons) {
        const QString label = ButtonNames::uniqueButtonLabel(source.label, taken);
        // Recording the new name at once keeps two clipboard buttons with the same label from
        // getting the same name.
        taken.insert(ButtonNames::comparisonKey(label));
        CustomTagButton button = LayoutEdits::pastedButton(source, label);
        const QRectF sourceFrame = CanvasGeometry::sanitizedFrame(source.position, source.size);
        const QSizeF size = sourceFrame.size();
        // The copy aims 20 points right of and below its source: a frame starting at (100, 40)
        // gives (120, 60). The clipboard keeps the source position, so a second paste tries (120,
        // 60) again, finds the first copy if it is still there, and goes on to the search below.
        const QPointF candidate = sourceFrame.topLeft() + QPointF(20, 20);
        // Rebuilt for each button, since `placed` grows with every pass and the buttons pasted so
        // far are not in the stored template yet.
        const ButtonObstacles obstacles = currentObstacles(placed);
        QPointF position = candidate;
        if (!obstacles.isFree(QRectF(candidate, size), ignored)) {
            // The ring search starts from the wanted spot, to keep the copy near its source. Only
            // when it finds nothing is a place looked for from the visible part of the canvas.
            if (const std::optional<QPointF> ring =
                    ButtonPlacement::ringSearch(obstacles, candidate, size, canvas, ignored)) {
                position = *ring;
            } else {
                position = ButtonPlacement::findAvailablePosition(obstacles, visibleRect(), canvas, ignored);
            }
        }
        button.position = position;
        placed.push_back({button.id, QRectF(position, size)});
        pasted.push_back(std::move(button));
    }
    std::vector<QUuid> newIds;
    for (const CustomTagButton& button : pasted) {
        newIds.push_back(button.id);
    }
    LayoutEdits::appendButtons(working->tagWindow, pasted);
    storeTemplate(std::move(*working));
    updateCanvasSize();
    // The undo remembers ids rather than positions or labels, so it still finds a pasted button
    // that was moved or renamed in the meantime.
    registerUndo(QStringLiteral("Paste Tags"), [this, newIds] { removePastedButtons(newIds); });

    selectNewButtons(newIds);
}

// The selection itself changes at once, so a Copy or Delete right after a paste already acts on
// the new buttons; only its display waits for the event loop. The `QPointer` covers a view
// destroyed before the queued call runs.
void BuildModeView::selectNewButtons(const std::vector<QUuid>& ids) {
    const QSet<QUuid> selection(ids.begin(), ids.end());
    selectionManager.setSelection(selection);
    // Shown once the template's delivery has made the new views.
    QPointer<BuildModeView> self(this);
    Platform::invokeOn(
        this,
        [self, selection] {
            if (self) {
                self->updateSelectionVisualFeedback(selection);
            }
        },
        Qt::QueuedConnection);
}

void BuildModeView::removePastedButtons(const std::vector<QUuid>& buttonIds) {
    const QSet<QUuid> ids(buttonIds.begin(), buttonIds.end());
    if (!editTemplate([&](TagWindowTemplate& tagTemplate) {
            LayoutEdits::removeButtons(tagTemplate.tagWindow, ids);
        })) {
        return;
    }
    // The selection may still name the buttons just removed, so both the group and the single
    // selection are dropped before the layout is updated.
    selectionManager.clearSelection();
    selectedButtonView = nullptr;
    updateButtonLayout();
    updateCanvasSize();
}

// The whole group goes in one edit with one undo entry, so a single Command-Z brings all of it
// back.
void BuildModeView::deleteSelectedButtons() {
    if (!selectionManager.hasSelection() || !m_windowState->selectedTemplate()) {
        return;
    }
    const QSet<QUuid> ids = selectionManager.selectedButtons();
    LayoutEdits::Deletion deletion;
    editTemplate([&](TagWindowTemplate& tagTemplate) {
        deletion = LayoutEdits::deleteButtons(tagTemplate.tagWindow, ids);
    });
    if (!deletion.isEmpty()) {
        registerUndo(QStringLiteral("Delete Tags"), [this, deletion] { restoreDeletedButtons(deletion); });
    }
    selectionManager.clearSelection();
    selectedButtonView = nullptr;
    updateButtonLayout();
    updateCanvasSize();
}

// One press deletes one kind of thing: selected links go first, then the group, then the single
// button. With a link and two buttons selected, the press removes the link and leaves the buttons.
// False means nothing was selected.
bool BuildModeView::handleDeleteKey() {
    if (!selectedLinks.isEmpty()) {
        deleteSelectedLinks();
        return true;
    }
    if (selectionManager.hasSelection()) {
        deleteSelectedButtons();
        return true;
    }
    if (selectedButtonView.get()) {
        deleteSelectedButton();
        return true;
    }
    return false;
}

// --- Menu items and keys -----------------------------------------------------------------------------

bool BuildModeView::validateMenuItem(const QString& action) const {
    static const QSet<QString> kNeedSelection = {
        QStringLiteral("copySelectedButtons"),   QStringLiteral("copyTagSelection"),
        QStringLiteral("cutSelectedButtons"),    QStringLiteral("cutTagSelection"),
        QStringLiteral("deleteSelectedButtons"), QStringLiteral("deleteTagSelection")};
    if (action.isEmpty()) {
        return false;
    }
    if (kNeedSelection.contains(action)) {
        return selectionManager.hasSelection();
    }
    if (action == QLatin1String("pasteButtons") || action == QLatin1String("pasteTagSelection")) {
        return !m_clipboardButtons.empty() && m_windowState->selectedTemplate().has_value();
    }
    // Any other non-empty name counts as enabled.
    return true;
}

// The result tells whether the name was recognised, not whether anything changed: "copy" with no
// selection still returns true. Each action answers to three names.
bool BuildModeView::performEditAction(const QString& action) {
    const auto is = [&](const char* own, const char* menu, const char* standard) {
        return action == QLatin1String(own) || action == QLatin1String(menu) ||
               action == QLatin1String(standard);
    };
    if (is("copySelectedButtons", "copyTagSelection", "copy")) {
        copySelectedButtons();
    } else if (is("cutSelectedButtons", "cutTagSelection", "cut")) {
        cutSelectedButtons();
    } else if (is("pasteButtons", "pasteTagSelection", "paste")) {
        pasteButtons();
    } else if (is("deleteSelectedButtons", "deleteTagSelection", "delete")) {
        deleteSelectedButtons();
    } else {
        return false;
    }
    return true;
}

bool BuildModeView::isDeleteKey(const QKeyEvent* event) const {
    const std::optional<std::uint16_t> code =
        Platform::KeyCodes::macKeyCode(event->key(), event->modifiers());
    if (code && (*code == Platform::KeyCodes::kDelete || *code == Platform::KeyCodes::kForwardDelete)) {
        return true;
    }
    // When the key code does not settle it, the typed text can: 0x7F is the delete character and
    // 0x08 is backspace.
    const QString text = event->text();
    return text == QString(QChar(0x7F)) || text == QString(QChar(0x08));
}

// While the canvas has the keyboard, its Edit keys are its own, before any menu shortcut.
bool BuildModeView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && !isLayoutFrozen) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isCommandCharacter(key, u"c") || isCommandCharacter(key, u"x") || isCommandCharacter(key, u"v") ||
            isDeleteKey(key)) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which
            // `keyPressEvent` then handles, instead of triggering a shortcut. While the layout is
            // frozen the keys are not claimed.
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void BuildModeView::keyPressEvent(QKeyEvent* event) {
    if (isLayoutFrozen) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (isCommandCharacter(event, u"c")) {
        copySelectedButtons();
        return;
    }
    if (isCommandCharacter(event, u"x")) {
        cutSelectedButtons();
        return;
    }
    if (isCommandCharacter(event, u"v")) {
        pasteButtons();
        return;
    }
    if (isDeleteKey(event)) {
        // The result is ignored, so a Delete press ends here even with nothing selected. Only keys
        // passed to `QWidget` can travel on to the parent.
        handleDeleteKey();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- Command-Z while the editor is shown ----------------------------------------------------------

void BuildModeView::installUndoKeyMonitorIfNeeded() {
    // Calling this again while a monitor exists does nothing; a second monitor would pass the same
    // key to `handleUndoKey` twice.
    if (m_undoKeyMonitor) {
        return;
    }
    QPointer<BuildModeView> self(this);
    m_undoKeyMonitor = std::make_unique<ApplicationEventMonitor>(
        [self](QObject* watched, QEvent* event) { return self && self->handleUndoKey(watched, event); });
}

void BuildModeView::uninstallUndoKeyMonitor() {
    m_undoKeyMonitor.reset();
}

// Pending values are committed first, so Command-Z takes back exactly what was just typed.
bool BuildModeView::handleUndoKey(QObject* watched, QEvent* event) {
    // These tests guard the casts below: only the two key event types are a `QKeyEvent`, and
    // `watched` must be a widget before its window can be compared.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) ||
        !watched->isWidgetType()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const std::shared_ptr<Platform::UndoManager> undo = undoManager();
    // The key is taken from any widget in this view's window, text fields included, but only while
    // the editing panel is not hidden.
    if (m_editingPanel->isHidden() || !window() || static_cast<QWidget*>(watched)->window() != window() ||
        !isCommandCharacter(key, u"z") || !undo) {
        return false;
    }
    // One keystroke can arrive twice, first as an override and then as a press. The first is only
    // claimed; undoing at both stages would take back two steps.
    if (event->type() == QEvent::ShortcutOverride) {
        key->accept();
        return true;
    }
    setFocus(Qt::OtherFocusReason);
    // The timer is stopped because its save is done right here; left running, it could fire again
    // after the undo.
    m_autoSaveTimer->stop();
    performAutoSave();
    if (key->modifiers().testFlag(Qt::ShiftModifier)) {
        if (undo->canRedo()) {
            undo->redo();
        }
    } else if (undo->canUndo()) {
        undo->undo();
    }
    // The key counts as handled even when there was nothing to undo or redo.
    return true;
}
