#include "Stack/ui/StackEditBarView.h"

#include "Controls/ShortcutText.h"
#include "Controls/ui/DynamicSlider.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarSearchField.h"
#include "Controls/ui/HorizontalStackView.h"
#include "Controls/ui/ZoomSliderGroup.h"
#include "Utilities/SystemColors.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QToolButton>

#include <algorithm>

namespace {

// "Stop Frame (])" with this system's key names.
QString stackBarTooltip(const QString& text, const QString& shortcut) {
    return text + QStringLiteral(" (") + ShortcutText::displayText(shortcut) + QLatin1Char(')');
}

} // namespace

StackEditBarView::StackEditBarView(QWidget* parent)
    : EditBarView(parent) {
    setupStackBar();
}

QWidget* StackEditBarView::stackNameAnchor() const {
    return m_stackMenuButton;
}

void StackEditBarView::setupStackBar() {
    setupStackMenuButton();
    QWidget* separatorA = addSeparator();
    setupModePair();
    QWidget* separatorB = addSeparator();
    setupActions();
    m_actionFoldGroup = {separatorB,        m_addRowButton,    m_stopFrameButton, m_titleCardButton,
                         m_clipNotesButton, m_splitClipButton, m_exportButton};
    m_modeFoldGroup = {separatorA, m_editModeButton, m_playModeButton};
    m_popupFoldGroup = {m_stackMenuButton};
    setupCloseButton();
    setupTrailingViews();
}

void StackEditBarView::setupStackMenuButton() {
    m_stackMenuButton = new QToolButton();
    m_stackMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_stackMenuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_stackMenuButton->setFocusPolicy(Qt::NoFocus);
    QFont font = m_stackMenuButton->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    m_stackMenuButton->setFont(font);
    m_stackMenuButton->setToolTip(
        QStringLiteral("Active stack — click to switch, rename, or create a new stack"));
    m_stackMenuButton->setFixedHeight(EditBarButton::kButtonSize);
    // A rounded bezel in the dark chrome, with room on the right for the pull-down arrow.
    m_stackMenuButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
                       " padding: 0 16px 0 8px; }"
                       "QToolButton:hover { background: %4; }"
                       "QToolButton::menu-indicator { subcontrol-position: right center; right: 4px; }")
            .arg(SystemColors::label().name(QColor::HexArgb), SystemColors::white(0.08).name(QColor::HexArgb),
                 SystemColors::white(0.12).name(QColor::HexArgb),
                 SystemColors::white(0.14).name(QColor::HexArgb)));
    m_stackMenu = new QMenu(m_stackMenuButton);
    m_stackMenuButton->setMenu(m_stackMenu);
    buttonStack()->addArrangedSubview(m_stackMenuButton);
}

void StackEditBarView::setupModePair() {
    const QString modeKey = ShortcutText::displayText(QStringLiteral("\\"));
    m_editModeButton = new EditBarButton(QStringLiteral("pencil.tip.crop.circle"),
                                         QStringLiteral("Edit Mode — scrub within clip (") + modeKey + ')');
    m_playModeButton = new EditBarButton(QStringLiteral("play.circle"),
                                         QStringLiteral("Play Mode — scrub full video (") + modeKey + ')');
    QPointer<StackEditBarView> self(this);
    m_editModeButton->onTapped = [self] {
        if (self) {
            self->modeButtonClicked(true);
        }
    };
    m_playModeButton->onTapped = [self] {
        if (self) {
            self->modeButtonClicked(false);
        }
    };
    buttonStack()->addArrangedSubview(m_editModeButton);
    buttonStack()->addArrangedSubview(m_playModeButton);
    updateModeButtonStates();
}

EditBarButton* StackEditBarView::addActionButton(const QString& symbol, const QString& tooltip,
                                                 std::function<void()> StackEditBarView::*callback) {
    auto* button = new EditBarButton(symbol, tooltip);
    button->onTapped = [self = QPointer<StackEditBarView>(this), callback] {
        if (self && (self->*callback)) {
            (self->*callback)(); // a disabled button never taps (EditBarButton)
        }
    };
    buttonStack()->addArrangedSubview(button);
    return button;
}

void StackEditBarView::setupActions() {
    m_addRowButton = addActionButton(QStringLiteral("plus.circle"), QStringLiteral("Add Row"),
                                     &StackEditBarView::onAddRow);
    m_stopFrameButton =
        addActionButton(QStringLiteral("pause.circle"), stackBarTooltip(QStringLiteral("Stop Frame"), "]"),
                        &StackEditBarView::onAddStopFrame);
    m_titleCardButton = addActionButton(QStringLiteral("character.textbox"),
                                        stackBarTooltip(QStringLiteral("Insert Title Card"), "cmd+shift+]"),
                                        &StackEditBarView::onAddTitleCard);
    m_clipNotesButton = addActionButton(QStringLiteral("text.bubble"), QStringLiteral("Show Clip Notes"),
                                        &StackEditBarView::onToggleClipNotes);
    m_splitClipButton =
        addActionButton(QStringLiteral("scissors"), stackBarTooltip(QStringLiteral("Split Clip"), "cmd+]"),
                        &StackEditBarView::onSplitClip);
    m_exportButton = addActionButton(QStringLiteral("arrow.up.circle"),
                                     stackBarTooltip(QStringLiteral("Export Stack"), "cmd+e"),
                                     &StackEditBarView::onExport);
    for (EditBarButton* button : {m_stopFrameButton, m_titleCardButton, m_splitClipButton, m_exportButton}) {
        button->setButtonEnabled(false);
    }
}

void StackEditBarView::setupTrailingViews() {
    m_zoomSlider = new DynamicSlider();
    m_zoomSlider->setRange(kMinimumZoom, kMaximumZoom);
    m_zoomSlider->setDoubleValue(1);
    m_zoomSlider->setControlSize(DynamicSlider::ControlSize::Mini);
    m_zoomSlider->setContinuous(true);
    // The action fires only for the user's moves, never for setZoomLevel.
    connect(m_zoomSlider, &DynamicSlider::actionTriggered, this, [this](double value) {
        if (onZoomChanged) {
            onZoomChanged(value);
        }
    });
    setTrailingView(new ZoomSliderGroup(m_zoomSlider), kZoomGroupWidth);

    m_searchField = new EditBarSearchField();
    m_searchField->onTextChanged = [self = QPointer<StackEditBarView>(this)](const QString& text) {
        if (self && self->onLabelSearchChanged) {
            self->onLabelSearchChanged(text);
        }
    };
    setSecondaryTrailingView(m_searchField, EditBarSearchField::kNominalWidth);
}

void StackEditBarView::refreshStackMenu(const QStringList& names, const QString& currentName,
                                        bool showsClipNotes) {
    // The button's own text stands for the pull-down's title item.
    m_stackMenuButton->setText(currentName);
    m_stackMenu->clear();
    QPointer<StackEditBarView> self(this);
    for (const QString& name : names) {
        QAction* item = m_stackMenu->addAction(name);
        item->setCheckable(true);
        item->setChecked(name == currentName);
        connect(item, &QAction::triggered, this, [self, name] {
            if (self && self->onSelectStack) {
                self->onSelectStack(name);
            }
        });
    }
    const auto addCommand = [&](const QString& title, std::function<void()> StackEditBarView::*callback) {
        QAction* item = m_stackMenu->addAction(title);
        connect(item, &QAction::triggered, this, [self, callback] {
            if (self && (self.data()->*callback)) {
                (self.data()->*callback)();
            }
        });
        return item;
    };
    m_stackMenu->addSeparator();
    addCommand(QStringLiteral("New Stack…"), &StackEditBarView::onNewStack);
    addCommand(QStringLiteral("Rename ") + currentName + QStringLiteral("…"),
               &StackEditBarView::onRenameStack);
    addCommand(QStringLiteral("Delete ") + currentName, &StackEditBarView::onDeleteStack)
        ->setEnabled(names.size() > 1);
    m_stackMenu->addSeparator();
    QAction* notes = addCommand(QStringLiteral("Show Clip Notes"), &StackEditBarView::onToggleClipNotes);
    notes->setCheckable(true);
    notes->setChecked(showsClipNotes);

    if (m_clipNotesButton->isSelected() != showsClipNotes) {
        m_clipNotesButton->setSelected(showsClipNotes);
    }
    m_stackMenuButton->updateGeometry();
    m_stackMenuButton->adjustSize();
    updateFold();
    updateGeometry();
}

void StackEditBarView::modeButtonClicked(bool editMode) {
    if (editMode == m_isEditMode) {
        return; // the active mode's button changes nothing
    }
    toggleMode();
}

void StackEditBarView::toggleMode() {
    m_isEditMode = !m_isEditMode;
    updateModeButtonStates();
    if (onModeToggled) {
        onModeToggled(m_isEditMode);
    }
}

void StackEditBarView::updateModeButtonStates() {
    m_playModeButton->setSelected(!m_isEditMode);
    m_editModeButton->setSelected(m_isEditMode);
}

void StackEditBarView::setStopFrameEnabled(bool enabled) {
    m_stopFrameButton->setButtonEnabled(enabled);
}

void StackEditBarView::setTitleCardEnabled(bool enabled) {
    m_titleCardButton->setButtonEnabled(enabled);
}

void StackEditBarView::setShowsClipNotes(bool shows) {
    m_clipNotesButton->setSelected(shows);
}

void StackEditBarView::setSplitClipEnabled(bool enabled) {
    m_splitClipButton->setButtonEnabled(enabled);
}

void StackEditBarView::setExportEnabled(bool enabled) {
    m_exportButton->setButtonEnabled(enabled);
}

void StackEditBarView::setZoomLevel(double zoom) {
    m_zoomSlider->suppressValueChangedCallback = true;
    m_zoomSlider->setDoubleValue(zoom);
    m_zoomSlider->suppressValueChangedCallback = false;
}

double StackEditBarView::zoomLevel() const {
    return m_zoomSlider->doubleValue();
}

bool StackEditBarView::clearLabelSearch() {
    if (m_searchField->text().isEmpty()) {
        return false;
    }
    m_searchField->clear(); // reports the empty text
    return true;
}

bool StackEditBarView::hasActiveLabelSearch() const {
    return !m_searchField->text().isEmpty();
}

void StackEditBarView::showExportProgress() {
    if (m_exportProgressView) {
        return;
    }
    m_exportProgressView = replaceWithExportProgress(m_exportButton);
    updateFold();
}

void StackEditBarView::updateExportProgress(double fraction) {
    if (m_exportProgressView) {
        m_exportProgressView->setProgress(fraction);
    }
}

void StackEditBarView::hideExportProgress() {
    if (!m_exportProgressView) {
        return;
    }
    restoreExportButton(m_exportProgressView, m_exportButton);
    m_exportProgressView = nullptr;
    updateFold();
}

void StackEditBarView::setGroupHidden(const QList<QWidget*>& group, bool hidden) {
    for (QWidget* view : group) {
        if (view->isHidden() != hidden) {
            view->setHidden(hidden);
        }
    }
}

void StackEditBarView::updateFold() {
    if (m_inFold || !boundsCanDecideFold()) {
        return;
    }
    m_inFold = true;
    const int available = width() - closeAreaReservedWidth() - kEdgePadding - kFoldSafetyGap;
    const QSet<const QWidget*> actions(m_actionFoldGroup.cbegin(), m_actionFoldGroup.cend());
    QSet<const QWidget*> actionsAndMode = actions;
    for (const QWidget* view : m_modeFoldGroup) {
        actionsAndMode.insert(view);
    }
    const bool foldActions = available < naturalWidth(buttonStack());
    const bool foldMode = foldActions && available < naturalWidth(buttonStack(), actions);
    const bool foldPopup = foldMode && available < naturalWidth(buttonStack(), actionsAndMode);
    // The export button is out of the row while the progress stands in for it.
    QList<QWidget*> actionViews = m_actionFoldGroup;
    if (!buttonStack()->arrangedSubviews().contains(m_exportButton)) {
        actionViews.removeAll(m_exportButton);
    }
    setGroupHidden(actionViews, foldActions);
    setGroupHidden(m_modeFoldGroup, foldMode);
    setGroupHidden(m_popupFoldGroup, foldPopup);
    setActionGroupFolded(foldActions);
    m_inFold = false;
}

bool StackEditBarView::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) {
        updateFold();
    }
    return EditBarView::event(event);
}

void StackEditBarView::resizeEvent(QResizeEvent* event) {
    updateFold();
    EditBarView::resizeEvent(event);
}
