#include "Stack/ui/StackClipModifierWatcher.h"

#include "Stack/ui/StackClipView.h"

#include <QCoreApplication>
#include <QInputEvent>
#include <QKeyEvent>

StackClipModifierWatcher::StackClipModifierWatcher(QObject* parent)
    : QObject(parent) {}

StackClipModifierWatcher& StackClipModifierWatcher::shared() {
    // Parented to the application, so a test binary's next application gets a fresh watcher.
    static QPointer<StackClipModifierWatcher> instance;
    if (!instance) {
        instance = new StackClipModifierWatcher(QCoreApplication::instance());
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->installEventFilter(instance);
        }
    }
    return *instance;
}

void StackClipModifierWatcher::setShiftHeld(bool held) {
    if (held == m_shiftHeld) {
        return;
    }
    m_shiftHeld = held;
    if (m_hoveredView) {
        m_hoveredView->refreshHoverCursor();
    }
}

void StackClipModifierWatcher::setHoveredView(StackClipView* view) {
    m_hoveredView = view;
}

bool StackClipModifierWatcher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The Shift key's own event may or may not carry the flag it changes; its type decides.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Shift) {
            setShiftHeld(event->type() == QEvent::KeyPress);
        } else {
            setShiftHeld(key->modifiers().testFlag(Qt::ShiftModifier));
        }
        break;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        setShiftHeld(static_cast<QInputEvent*>(event)->modifiers().testFlag(Qt::ShiftModifier));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
