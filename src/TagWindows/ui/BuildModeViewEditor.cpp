// The floating tag editor: where it goes, what it shows, and how its fields are committed into the
// template as "Edit Tag" steps, with the timing rule, refused values and the colour panel.
#include "TagWindows/ui/BuildModeView.h"

#include "Controls/ui/CustomStyledTextField.h"
#include "Controls/ui/KeyboardShortcutRecorderField.h"
#include "Controls/ui/NativeColorPicker.h"
#include "Platform/HandOver.h"
#include "TagWindows/ButtonNames.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/ApplicationEventMonitor.h"
#include "TagWindows/ui/EditingPanelView.h"
#include "TagWindows/ui/SegmentedControl.h"
#include "TagWindows/ui/TagButtonView.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kRefusedFlashMs = 1500;
constexpr int kTimingShakeStepMs = 60;
constexpr int kTimingShakeRepeats = 3;
constexpr double kTimingShakeDistance = 3;

} // namespace

// Connects the editor's controls to the commit path. Typing goes through textFieldChanged and is
// saved after a delay, while a popup choice, a segment, a shortcut or a colour is committed at
// once. All of them end in performAutoSave, which reads the whole editor and not just the control
// that changed.
void BuildModeView::setupEditingPanel() {
    m_editingPanel = new EditingPanelView(this);
    m_nativeColorPicker = new NativeColorPicker(this);
    EditingPanelView& panel = *m_editingPanel;
    // positionFloatingEditor moves the panel under another parent, so the panel's callbacks can
    // outlive this view; they check the guarded pointer first.
    QPointer<BuildModeView> self(this);

    for (CustomStyledTextField* field : {panel.labelTextField(), panel.orderTextField(),
                                         panel.leadTimeTextField(), panel.lagTimeTextField()}) {
        // textEdited reports typing but not setText, so filling the fields from a button neither
        // marks them as edited nor starts a save.
        connect(field, &QLineEdit::textEdited, this, [this, field] { textFieldChanged(field); });
        connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
        field->installEventFilter(this);
    }
    // activated reports a choice by the user, not setCurrentIndex, so populateFieldsWithButton
    // causes no commit here.
    connect(panel.labelAssignmentModePopup(), qOverload<int>(&QComboBox::activated), this,
            [this] { commitNow(); });
    panel.kindSegment()->onChanged = [self](int) {
        if (self) {
            self->kindSegmentChanged();
        }
    };
    panel.behaviorSegment()->onChanged = [self](int) {
        if (self) {
            self->behaviorSegmentChanged();
        }
    };
    connect(panel.colorButton(), &QPushButton::clicked, this, [this] { showFillColorPalette(); });
    connect(panel.textColorButton(), &QPushButton::clicked, this, [this] { showTextColorPalette(); });

    // The shortcut taken from another button goes inside the commit, in the same undo step.
    panel.shortcutRecorderField()->onShortcutRecorded = [self](const QString&) {
        if (self) {
            self->commitNow();
        }
    };
    panel.shortcutRecorderField()->onShortcutConflict = [self](const QString& shortcut) {
        if (!self) {
            return false;
        }
        const std::optional<TagWindowTemplate>& selected = self->m_windowState->selectedTemplate();
        // The edited button may keep its own shortcut. With no button selected, a fresh id
        // excludes none.
        const QUuid excluded =
            self->selectedButtonView.get() ? self->selectedButtonView->button().id : QUuid::createUuid();
        return selected && ButtonNames::isKeyboardShortcutTaken(selected->tagWindow, shortcut, excluded);
    };
    m_nativeColorPicker->onColorSelected = [self](const QColor& color, ColorSelectionMode mode) {
        if (self) {
            self->handleColorSelected(color, mode);
        }
    };
    updateColorSwatches();
}

// --- Showing the editor -------------------------------------------------------------------------------

EditingPanelView* BuildModeView::editingPanel() const {
    return m_editingPanel;
}

// Brings the editor in line with the selected button. Without one, the panel and the colour picker
// close, a field's focus is given up and both monitors go. With one, the fields are filled before
// refreshTimingLook, because the timing is judged from what they contain.
void BuildModeView::updateEditingPanel() {
    TagButtonView* view = selectedButtonView.get();
    if (!view) {
        m_editingPanel->hide();
        m_nativeColorPicker->closePanel();
        forceFocusStateCleanup();
        restoreTimingFieldDefaults();
        uninstallOutsideClickMonitor();
        uninstallUndoKeyMonitor();
        return;
    }
    populateFieldsWithButton(view->button());
    // When the same button is shown again after a rebuild, the editor stays where it is and does
    // not jump under the cursor.
    if (!m_suppressEditorReposition) {
        positionFloatingEditor(view);
    }
    installOutsideClickMonitorIfNeeded();
    installUndoKeyMonitorIfNeeded();
    refreshTimingLook();
}

// The editor lies in the window's content, above every pane: beside the button within the tag pane
// whenever the pane can hold it, and over the rest of the window when the pane is shorter than the
// editor (1280 × 720), so that it opens whole instead of cut off under the pane's bar.
QWidget* BuildModeView::editorHost() {
    // Falls back to the top-level window if there is no main window with a central widget around
    // this view. That can be this view itself, which positionFloatingEditor allows for.
    QWidget* top = window();
    if (auto* main = qobject_cast<QMainWindow*>(top);
        main && main->centralWidget() && main->centralWidget()->isAncestorOf(this)) {
        return main->centralWidget();
    }
    return top;
}

void BuildModeView::positionFloatingEditor(TagButtonView* view) {
    QWidget* host = editorHost();
    // Qt hides a widget when its parent is set, so this is done only on a real change; the show()
    // at the end makes the panel visible again.
    if (m_editingPanel->parentWidget() != host) {
        m_editingPanel->setParent(host);
    }
    // As a child of the window's content, the editor is not hidden along with this view. Without
    // this check it would float over the window while the view is out of sight.
    if (host != this && !isVisibleTo(host)) {
        m_editingPanel->hide(); // shown with this view again (showEvent)
        return;
    }
    m_editingPanel->raise();
    // Button, pane and host are brought into the host's coordinates before the origin is chosen.
    // With the canvas at (300, 80) in the host, a button at (20, 40) counts as (320, 120).
    const QPointF canvasOrigin(m_canvasView->mapTo(host, QPoint(0, 0)));
    const QRectF button = view->frameF().translated(canvasOrigin);
    const QRectF pane(QPointF(mapTo(host, QPoint(0, 0))), QSizeF(size()));
    const int height = m_editingPanel->fittingHeight();
    const QPointF origin = CanvasGeometry::floatingEditorOrigin(button, height, pane, QRectF(host->rect()));
    m_editingPanel->setGeometry(QRectF(origin, QSizeF(EditingPanelView::kWidth, height)).toRect());
    m_editingPanel->show();
}

// A field being typed in keeps its text when the same button is shown again after a rebuild.
void BuildModeView::populateFieldsWithButton(const CustomTagButton& button) {
    EditingPanelView& panel = *m_editingPanel;
    const ButtonEditorFields fields = ButtonEditForm::fieldsFor(button);
    // Stays null in an ordinary fill, so all four text fields are overwritten. Only a refill
    // without repositioning spares the focused field.
    QWidget* focused = m_suppressEditorReposition ? QApplication::focusWidget() : nullptr;
    panel.shortcutRecorderField()->resetRecorderState();
    panel.shortcutRecorderField()->setShortcut(fields.shortcut);
    const std::pair<CustomStyledTextField*, QString> texts[] = {{panel.labelTextField(), fields.name},
                                                                {panel.orderTextField(), fields.order},
                                                                {panel.leadTimeTextField(), fields.lead},
                                                                {panel.lagTimeTextField(), fields.lag}};
    for (const auto& [field, text] : texts) {
        if (field != focused) {
            field->setText(text);
        }
    }
    panel.labelAssignmentModePopup()->setCurrentIndex(fields.labelModeIndex);
    panel.behaviorSegment()->setSelectedSegment(fields.behaviorIndex);
    panel.kindSegment()->setSelectedSegment(fields.kindIndex);
    // An edited mark survives only for the field whose typed text was kept. The others now show
    // stored values, and an old mark would make the next commit treat those as typed.
    m_orderEdited = m_orderEdited && focused == panel.orderTextField();
    m_leadEdited = m_leadEdited && focused == panel.leadTimeTextField();
    m_lagEdited = m_lagEdited && focused == panel.lagTimeTextField();
    // The fields have new contents, so the earlier timing verdict no longer applies; callers run
    // refreshTimingLook afterwards to judge again.
    restoreTimingFieldDefaults();
    m_selectedColor = fields.fill;
    m_selectedTextColor = fields.text;
    updateColorSwatches();
    panel.updateForKind(button.kind == CustomTagButtonKind::label);
    updateLinkFields();
}

// Takes one snapshot of the editor, used both for committing and for the timing rule. The colours
// come from members because the swatches show derived shades, not the stored values.
ButtonEditorFields BuildModeView::editorFields() const {
    const EditingPanelView& panel = *m_editingPanel;
    ButtonEditorFields fields;
    fields.name = panel.labelTextField()->text();
    fields.shortcut = panel.shortcutRecorderField()->shortcut();
    fields.order = panel.orderTextField()->text();
    fields.lead = panel.leadTimeTextField()->text();
    fields.lag = panel.lagTimeTextField()->text();
    fields.kindIndex = panel.kindSegment()->selectedSegment();
    fields.behaviorIndex = panel.behaviorSegment()->selectedSegment();
    fields.labelModeIndex = panel.labelAssignmentModePopup()->currentIndex();
    fields.fill = m_selectedColor;
    fields.text = m_selectedTextColor;
    fields.orderEdited = m_orderEdited;
    fields.leadEdited = m_leadEdited;
    fields.lagEdited = m_lagEdited;
    return fields;
}

// --- Commits --------------------------------------------------------------------------------------

void BuildModeView::textFieldChanged(QWidget* field) {
    TagButtonView* view = selectedButtonView.get();
    // Taken once, at the first keystroke of an editing session. Later keystrokes keep it, so
    // Escape returns to the state before all of them, even if automatic saves have happened in
    // between.
    if (!m_preEditButtonState && view) {
        m_preEditButtonState = view->button();
    }
    if (field == m_editingPanel->orderTextField()) {
        m_orderEdited = true;
    } else if (field == m_editingPanel->leadTimeTextField()) {
        m_leadEdited = true;
    } else if (field == m_editingPanel->lagTimeTextField()) {
        m_lagEdited = true;
    }
    // Each keystroke starts the wait again, so the save comes after a pause in the typing.
    m_autoSaveTimer->start();
    updateColorSwatches();
}

void BuildModeView::commitNow() {
    // Drops a waiting save; otherwise it would run a second time after this commit.
    m_autoSaveTimer->stop();
    performAutoSave();
}

// The one way from the editor into the template. The fields are read against the view's current
// button, refused ones flash, and if something changed the template, the affected views and the
// undo step follow. Without a selected button nothing happens.
void BuildModeView::performAutoSave() {
    TagButtonView* view = selectedButtonView.get();
    if (!view) {
        return;
    }
    // A copy, not a reference: the view gets the new button further down, while the undo step
    // still needs the old one.
    const CustomTagButton old = view->button();
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    const ButtonEditOutcome outcome = ButtonEditForm::read(
        old, editorFields(),
        [&](const QString& name) {
            // The button's own id is left out of the comparison, so keeping its name is no clash.
            return selected && ButtonNames::isLabelTaken(selected->tagWindow, name, old.id);
        },
        QLocale());
    const std::pair<bool, QWidget*> refusals[] = {
        {outcome.nameProblem != ButtonEditOutcome::NameProblem::none, m_editingPanel->labelTextField()},
        {outcome.orderUnreadable, m_editingPanel->orderTextField()},
        {outcome.leadUnreadable, m_editingPanel->leadTimeTextField()},
        {outcome.lagUnreadable, m_editingPanel->lagTimeTextField()}};
    // A refusal does not end the commit: the field flashes, and accepted changes in other fields
    // are still saved below.
    for (const auto& [refused, field] : refusals) {
        if (refused) {
            flashRefusedField(field);
        }
    }
    // Nothing to store, so no undo step either. This is the usual case when the focus leaves a
    // field whose text was already saved.
    if (!outcome.changed) {
        refreshTimingLook();
        return;
    }
    const CustomTagButton& updated = outcome.button;
    ButtonEditRecord undoRecord{old, {}};
    std::vector<CustomTagButton> losers;
    if (selected) {
        TagWindowTemplate working = *selected;
        // Other buttons lose a shortcut only if this edit sets a new one; clearing it or leaving
        // it as it was touches no one else. Taking it away and updating the button happen in the
        // same working copy, so both are stored together.
        if (updated.keyboardShortcut && updated.keyboardShortcut != old.keyboardShortcut) {
            losers =
                LayoutEdits::takeShortcutFromOthers(working.tagWindow, updated.id, *updated.keyboardShortcut);
        }
        working.tagWindow.updateButton(updated);
        storeTemplate(std::move(working));
    }
    for (const CustomTagButton& loser : losers) {
        // The undo step remembers the shortcut each loser had, and the loser's view is cleared to
        // match the template.
        undoRecord.otherShortcuts.emplace_back(loser.id, loser.keyboardShortcut);
        if (TagButtonView* other = m_buttonViews.value(loser.id)) {
            CustomTagButton shown = other->button();
            shown.keyboardShortcut.reset();
            other->updateButton(shown);
        }
    }
    registerUndo(QStringLiteral("Edit Tag"), [this, undoRecord] { restoreButtonState(undoRecord); });
    view->updateButton(updated);
    updateColorSwatches();
    refreshTimingLook();
}

// The undo and the redo of "Edit Tag": each puts whole values back and registers its inverse.
void BuildModeView::restoreButtonState(const ButtonEditRecord& record) {
    TagButtonView* view = m_buttonViews.value(record.button.id);
    if (!view) {
        return;
    }
    // Has to be read before the changes below, which overwrite the view's button.
    ButtonEditRecord inverse{view->button(), {}};
    const bool isEdited = selectedButtonView.get() && selectedButtonView->button().id == record.button.id;
    if (std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate()) {
        for (const auto& [id, shortcut] : record.otherShortcuts) {
            const CustomTagButton* other = working->tagWindow.button(id);
            inverse.otherShortcuts.emplace_back(id, other ? other->keyboardShortcut : std::nullopt);
            working->tagWindow.mutateButton(
                id, [&restored = shortcut](CustomTagButton& button) { button.keyboardShortcut = restored; });
            if (TagButtonView* otherView = m_buttonViews.value(id)) {
                CustomTagButton shown = otherView->button();
                shown.keyboardShortcut = shortcut;
                otherView->updateButton(shown);
            }
        }
        working->tagWindow.updateButton(record.button);
        // Runs after the other buttons and this one have their shortcuts back, so it works on the
        // restored state.
        working->tagWindow.updateKeyboardShortcuts();
        storeTemplate(std::move(*working));
    }
    view->updateButton(record.button);
    // The editor is refilled only if it shows the restored button; the fields of another selected
    // button stay as they are.
    if (isEdited) {
        populateFieldsWithButton(record.button);
        refreshTimingLook();
    }
    registerUndo(QStringLiteral("Edit Tag"), [this, inverse] { restoreButtonState(inverse); });
}

// Commits the field and then writes the stored value back into it, so refused text gives way to
// what the button really holds. setText does not count as typing, so this starts no new save.
void BuildModeView::controlTextDidEndEditing(QWidget* field) {
    // The editing session is over: the next keystroke takes a new state for Escape to return to.
    m_preEditButtonState.reset();
    commitNow();
    if (TagButtonView* view = selectedButtonView.get()) {
        const ButtonEditorFields stored = ButtonEditForm::fieldsFor(view->button());
        EditingPanelView& panel = *m_editingPanel;
        if (field == panel.labelTextField()) {
            panel.labelTextField()->setText(stored.name);
        } else if (field == panel.orderTextField()) {
            panel.orderTextField()->setText(stored.order);
        } else if (field == panel.leadTimeTextField()) {
            panel.leadTimeTextField()->setText(stored.lead);
        } else if (field == panel.lagTimeTextField()) {
            panel.lagTimeTextField()->setText(stored.lag);
        }
        refreshTimingLook();
    }
    // The end of editing is reported both on Return and when the focus leaves. The check waits for
    // the event loop so the focus has settled: only a field that still has it gives it up to the
    // canvas, and a field the user has just moved to keeps it.
    QPointer<BuildModeView> self(this);
    QPointer<QWidget> ended(field);
    Platform::invokeOn(
        this,
        [self, ended] {
            if (self && ended && ended->hasFocus()) {
                self->setFocus(Qt::OtherFocusReason);
            }
        },
        Qt::QueuedConnection);
}

// Return commits and ends the editing; Escape puts back the button as it was before the first
// keystroke (itself an "Edit Tag" step).
bool BuildModeView::handleFieldCommand(QWidget* field, QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_autoSaveTimer->stop();
        performAutoSave();
        m_preEditButtonState.reset();
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        // A save still waiting would write the typed text over the restored button.
        m_autoSaveTimer->stop();
        const std::optional<CustomTagButton> before = std::exchange(m_preEditButtonState, std::nullopt);
        if (before) {
            // Also refills the fields while this one still has the focus. When the focus then
            // moves and the editing ends, the commit finds the old values and changes nothing. The
            // empty list means no other button's shortcut is touched.
            restoreButtonState({*before, {}});
        }
        setFocus(Qt::OtherFocusReason);
        m_preEditButtonState.reset();
        return true;
    }
    (void)field;
    return false;
}

void BuildModeView::behaviorSegmentChanged() {
    commitNow();
    refreshTimingLook();
}

void BuildModeView::kindSegmentChanged() {
    if (!selectedButtonView.get()) {
        return;
    }
    // Segment 1 is the label kind. The panel is rearranged before the commit, so its new height
    // already fits the fields that remain.
    const bool isLabel = m_editingPanel->kindSegment()->selectedSegment() == 1;
    m_editingPanel->updateForKind(isLabel);
    if (!m_editingPanel->isHidden()) {
        // The top edge stays; the panel grows or shrinks downwards.
        const QRect frame = m_editingPanel->geometry();
        m_editingPanel->setGeometry(frame.x(), frame.y(), frame.width(), m_editingPanel->fittingHeight());
    }
    commitNow();
    refreshTimingLook();
}

// --- Timing and refused values -----------------------------------------------------------------------

bool BuildModeView::editorIsTimingInvalid() const {
    const TagButtonView* view = selectedButtonView.get();
    return view && ButtonEditForm::isTimingInvalid(view->button(), editorFields(), QLocale());
}

void BuildModeView::refreshTimingLook() {
    const bool invalid = editorIsTimingInvalid();
    // Acts only when the verdict changes, so repeated calls while typing do not set the look
    // again.
    if (invalid && !m_timingInvalidFlashActive) {
        applyTimingInvalidStyle();
    } else if (!invalid && m_timingInvalidFlashActive) {
        restoreTimingFieldDefaults();
    }
}

void BuildModeView::applyTimingInvalidStyle() {
    m_timingInvalidFlashActive = true;
    refreshFieldAlerts();
}

void BuildModeView::restoreTimingFieldDefaults() {
    m_timingInvalidFlashActive = false;
    refreshFieldAlerts();
}

// Works out the look of all four fields from two states: the timing flag and the set of flashing
// fields. For lead and lag the timing look comes first, but the flash is not forgotten: if the
// timing becomes valid while it is still running, the plain border shows. Callers change the state
// and then call this, so neither look wipes out the other.
void BuildModeView::refreshFieldAlerts() {
    using StyledFieldLook::Alert;
    EditingPanelView& panel = *m_editingPanel;
    for (CustomStyledTextField* field : {panel.labelTextField(), panel.orderTextField()}) {
        field->setAlertLook(m_flashingFields.contains(field) ? Alert::border : Alert::none);
    }
    for (CustomStyledTextField* field : {panel.leadTimeTextField(), panel.lagTimeTextField()}) {
        field->setAlertLook(m_timingInvalidFlashActive         ? Alert::borderAndText
                            : m_flashingFields.contains(field) ? Alert::border
                                                               : Alert::none);
    }
}

// A refused value shows a red border for 1.5 s; each further refusal shows it again.
void BuildModeView::flashRefusedField(QWidget* field) {
    m_flashingFields.insert(field);
    refreshFieldAlerts();
    // Each field has one timer, found again by its name. Starting it anew extends the flash: a
    // second refusal after 1 s keeps the border until 2.5 s after the first.
    auto* timer = field->findChild<QTimer*>(QStringLiteral("refusedFlash"), Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(field);
        timer->setObjectName(QStringLiteral("refusedFlash"));
        timer->setSingleShot(true);
        QPointer<BuildModeView> self(this);
        connect(timer, &QTimer::timeout, this, [self, field] {
            if (self) {
                self->m_flashingFields.remove(field);
                self->refreshFieldAlerts();
            }
        });
    }
    timer->start(kRefusedFlashMs);
}

void BuildModeView::flashInvalidTiming() {
    applyTimingInvalidStyle();
    for (QWidget* field : {static_cast<QWidget*>(m_editingPanel->leadTimeTextField()),
                           static_cast<QWidget*>(m_editingPanel->lagTimeTextField())}) {
        if (auto* running = field->findChild<QVariantAnimation*>(QStringLiteral("timingInvalidShake"))) {
            // The earlier shake is removed at once, so two animations never move the same field.
            running->stop();
            delete running;
        }
        const int homeX = field->x();
        auto* shake = new QVariantAnimation(field);
        shake->setObjectName(QStringLiteral("timingInvalidShake"));
        // 60 ms for each half swing, two halves per cycle and three cycles: 360 ms in all.
        shake->setDuration(kTimingShakeStepMs * 2 * kTimingShakeRepeats);
        shake->setStartValue(0.0);
        shake->setEndValue(1.0);
        QPointer<QWidget> moved(field);
        connect(shake, &QVariantAnimation::valueChanged, field, [moved, homeX](const QVariant& value) {
            // From x − 3 to x + 3 and back, three times.
            const double cycles = value.toDouble() * kTimingShakeRepeats;
            // The phase runs from 0 to 1 in each cycle. At a value of 1/6 it is 0.5 and the offset
            // +3; at 0.25 it is 0.75 and the offset 0; at 1/3 the next cycle starts at −3.
            const double phase = cycles - std::floor(cycles);
            const double offset = -kTimingShakeDistance +
                                  2 * kTimingShakeDistance * (phase < 0.5 ? phase * 2 : (1 - phase) * 2);
            if (moved) {
                moved->move(homeX + int(std::lround(offset)), moved->y());
            }
        });
        // The last step ends at phase 0, which is 3 to the left, so the field has to be put back
        // explicitly.
        connect(shake, &QVariantAnimation::finished, field, [moved, homeX] {
            if (moved) {
                moved->move(homeX, moved->y());
            }
        });
        shake->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void BuildModeView::forceFocusStateCleanup() {
    QWidget* focused = QApplication::focusWidget();
    EditingPanelView& panel = *m_editingPanel;
    const QWidget* const fields[] = {panel.labelTextField(), panel.leadTimeTextField(),
                                     panel.lagTimeTextField(), panel.shortcutRecorderField(),
                                     panel.orderTextField()};
    // Takes the focus only from the editor's own fields; if it is elsewhere in the application, it
    // stays there.
    if (focused && std::find(std::begin(fields), std::end(fields), focused) != std::end(fields)) {
        setFocus(Qt::OtherFocusReason);
    }
}

// --- Clicks outside the editor while its timing is invalid ----------------------------------------

void BuildModeView::installOutsideClickMonitorIfNeeded() {
    // updateEditingPanel calls this each time a button is shown; an existing monitor is kept, so a
    // press is not handled twice.
    if (m_outsideClickMonitor) {
        return;
    }
    QPointer<BuildModeView> self(this);
    m_outsideClickMonitor = std::make_unique<ApplicationEventMonitor>(
        [self](QObject* watched, QEvent* event) { return self && self->handleOutsideClick(watched, event); });
}

void BuildModeView::uninstallOutsideClickMonitor() {
    m_outsideClickMonitor.reset();
}

// Holds the user in the editor while the timing is invalid: a press elsewhere in the same window
// is swallowed and answered with the shake, so it cannot change the selection. Presses in other
// top-level windows, such as the popup's list, pass through.
bool BuildModeView::handleOutsideClick(QObject* watched, QEvent* event) {
    // The widget check has to come before the cast, as the monitor also sees objects that are not
    // widgets. The timing check is last because it reads the whole editor.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() || m_editingPanel->isHidden() ||
        !window() || static_cast<QWidget*>(watched)->window() != window() || !editorIsTimingInvalid()) {
        return false;
    }
    // Compared in global coordinates, since the press can arrive at a widget anywhere in the
    // window. Presses on the panel itself pass, or the values could not be corrected.
    const QRect panel(m_editingPanel->mapToGlobal(QPoint(0, 0)), m_editingPanel->size());
    if (panel.contains(static_cast<QMouseEvent*>(event)->globalPosition().toPoint())) {
        return false;
    }
    flashInvalidTiming();
    return true;
}

// --- Colours ------------------------------------------------------------------------------------------

void BuildModeView::showFillColorPalette() {
    if (m_editingPanel->shortcutRecorderField()->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
    // The picker opens with the shade the canvas shows, not the stored fill; handleColorSelected
    // turns the choice back. The text colour is used as it is in both directions.
    m_nativeColorPicker->show(m_editingPanel->colorButton(),
                              ColorShades::lighterShade(m_selectedColor.toColor()),
                              ColorSelectionMode::fillColor);
}

void BuildModeView::showTextColorPalette() {
    if (m_editingPanel->shortcutRecorderField()->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
    m_nativeColorPicker->show(m_editingPanel->textColorButton(), m_selectedTextColor.toColor(),
                              ColorSelectionMode::textColor);
}

// The canvas draws a fill through lighterShade: a picked fill is stored through its inverse so the
// button shows the picked colour.
void BuildModeView::handleColorSelected(const QColor& color, ColorSelectionMode mode) {
    if (mode == ColorSelectionMode::fillColor) {
        m_selectedColor = CodableColor::fromColor(ColorShades::lighterShadeInverse(color));
    } else {
        m_selectedTextColor = CodableColor::fromColor(color);
    }
    // The swatches follow the choice even if no button is selected, in which case the commit does
    // nothing. The colour members have to be set first, since editorFields reads them during the
    // commit.
    updateColorSwatches();
    commitNow();
}

void BuildModeView::updateColorSwatches() {
    const QColor fill = m_selectedColor.toColor();
    // The fill swatch uses the same lighter shade as the canvas, so swatch and button look alike;
    // the text swatch shows the stored colour.
    m_editingPanel->colorButton()->setSwatch(ColorShades::lighterShade(fill),
                                             SystemColors::withAlpha(ColorShades::darkerShade(fill), 0.6));
    const QColor text = m_selectedTextColor.toColor();
    m_editingPanel->textColorButton()->setSwatch(text, ColorShades::darkerShade(text));
}
