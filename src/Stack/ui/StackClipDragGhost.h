#pragma once

#include <QColor>
#include <QWidget>

// The translucent box that follows the pointer in place of a dragged clip: the grabbed clip's ghost
// has a stronger fill, a thicker border and a shadow; the ghosts of the other dragged clips are
// lighter and flat. Painted, never hit: the pointer events stay with the clip that started the drag.
// Main thread.
class StackClipDragGhost : public QWidget {
public:
    enum class Kind { primary, secondary };

    StackClipDragGhost(Kind kind, const QColor& clipColor, QWidget* parent);

    Kind kind() const { return m_kind; }
    const QColor& clipColor() const { return m_clipColor; }
    // The whole ghost's opacity: 0.85 for the grabbed clip's, 0.7 for the others.
    double alphaValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QColor m_clipColor;
};
