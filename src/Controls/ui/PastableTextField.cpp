#include "Controls/ui/PastableTextField.h"

#include <QApplication>
#include <QKeyEvent>

PastableTextField::PastableTextField(QWidget* parent)
    : QLineEdit(parent) {
    updateKeyMonitor();
}

PastableTextField::~PastableTextField() {
    if (m_hasKeyMonitor) {
        qApp->removeEventFilter(this);
    }
}

void PastableTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        updateKeyMonitor();
    }
}

// The field is in a window while it has a parent; alone it is no window's field.
void PastableTextField::updateKeyMonitor() {
    const bool inWindow = !isWindow();
    if (inWindow && !m_hasKeyMonitor) {
        qApp->installEventFilter(this);
        m_hasKeyMonitor = true;
    } else if (!inWindow && m_hasKeyMonitor) {
        qApp->removeEventFilter(this);
        m_hasKeyMonitor = false;
    }
}

bool PastableTextField::handleCommandKey(const QKeyEvent* event, const QObject* receiver, bool perform) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    if (event->modifiers() != Qt::ControlModifier) {
        return false; // Shift, Alt, Meta or the keypad with it: not ours
    }
    if (isWindow() || !receiver || !receiver->isWidgetType()) {
        return false;
    }
    QWidget* fieldWindow = window();
    if (static_cast<const QWidget*>(receiver)->window() != fieldWindow || !fieldWindow->isActiveWindow()) {
        return false;
    }
    if (!isVisibleTo(fieldWindow) || !isEnabled() || isReadOnly()) {
        return false;
    }
    // Only the focused field acts, so a window with several fields pastes where the caret is and
    // keys meant for another control reach it.
    if (fieldWindow->focusWidget() != this) {
        return false;
    }
    std::function<void()> action;
    switch (event->key()) {
    case Qt::Key_V:
        action = [this] { paste(); };
        break;
    case Qt::Key_C:
        action = [this] { copy(); };
        break;
    case Qt::Key_X:
        action = [this] { cut(); };
        break;
    case Qt::Key_A:
        action = [this] { selectAll(); };
        break;
    default:
        return false;
    }
    if (perform) {
        action();
    }
    return true;
}

bool PastableTextField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key before any menu shortcut can take it; the key press follows.
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (handleCommandKey(keyEvent, watched, false)) {
            keyEvent->accept();
        }
    } else if (event->type() == QEvent::KeyPress) {
        if (handleCommandKey(static_cast<QKeyEvent*>(event), watched)) {
            return true;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}
