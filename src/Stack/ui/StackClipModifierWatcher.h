#pragma once

#include <QObject>
#include <QPointer>

class StackClipView;

// The Shift state that the stack's clip boxes show as trim cursors at their edges. One event filter
// on the application serves every box (a stack holds thousands of them): only the box under the
// pointer shows a cursor, so only that box is told when Shift changes. Created on first use and
// owned by the application. Main thread.
class StackClipModifierWatcher : public QObject {
public:
    static StackClipModifierWatcher& shared();

    bool isShiftHeld() const { return m_shiftHeld; }
    // Key and pointer events anywhere in the application set it; a change refreshes the hovered box.
    void setShiftHeld(bool held);

    StackClipView* hoveredView() const { return m_hoveredView; }
    // The box the pointer is over (none when it left every box).
    void setHoveredView(StackClipView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit StackClipModifierWatcher(QObject* parent);

    bool m_shiftHeld = false;
    QPointer<StackClipView> m_hoveredView;
};
