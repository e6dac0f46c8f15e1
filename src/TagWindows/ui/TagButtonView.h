#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

// One button on the build canvas: its name, its shortcut in capitals and, for a label button, a tag
// badge, in the button's colours; a resting, a hovered and a selected look, and a resize grip in the
// bottom-right corner while selected. It takes no pointer events: the canvas hit-tests the views'
// frames and tells a view when it is hovered. Main thread.
class TagButtonView : public QWidget {
    Q_OBJECT
public:
    enum class SelectionState { unselected, multiSelected, singleSelectedForEditing };

    // The side of the square in the bottom-right corner where a selected button's grip is hit.
    static constexpr double kResizeGripHitSize = 14;

    struct Look {
        QColor background;
        QColor border;
        double borderWidth = 1;
        double shadowOpacity = 0;
        double shadowRadius = 0;
        QSizeF shadowOffset;
        QColor shadowColor;
    };

    explicit TagButtonView(const CustomTagButton& button, QWidget* parent = nullptr);

    const CustomTagButton& button() const { return m_button; }
    // The frame in canvas coordinates, exact; the widget's geometry is its rounding.
    QRectF frameF() const { return m_frame; }
    void setFrameF(const QRectF& frame);
    // Shows changed data of the same button in place. A shortcut label exists only when the button
    // had a shortcut when the view was made; a new one shows after the canvas rebuilds its views.
    void updateButton(const CustomTagButton& button);

    SelectionState selectionState() const { return m_selectionState; }
    void setSelectionState(SelectionState state);
    // True selects for editing; false unselects only a view selected for editing.
    void setSelected(bool selected);
    // True marks one of several selected buttons; false unmarks only such a view.
    void setMultiSelected(bool selected);

    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered);

    // The view's own opacity (dragged views and drag copies are translucent).
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);

    // The look of a drag copy of a selected button: its fill blended toward the selection colour.
    void applyMultiSelectionStyling();

    bool hasResizeGrip() const { return m_selectionState != SelectionState::unselected; }
    QRectF resizeGripRect() const;
    // True when a point in the view's own coordinates lies in the grip square of a selected view.
    bool isInResizeGrip(const QPointF& local) const;

    // The look the current state draws, and where the texts and the badge sit.
    const Look& look() const { return m_look; }
    QColor titleColor() const;
    QColor shortcutColor() const;
    QRectF titleRect() const;
    std::optional<QRectF> shortcutRect() const;
    QRectF badgeRect() const;
    bool isBadgeVisible() const;
    bool hasShortcutLabel() const { return m_hasShortcutLabel; }
    // The button's shortcut in this system's key names ("Ctrl+A"); empty without one.
    QString shortcutText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the texts go at one size, and the texts as drawn (elided to fit): measured once per size
    // and button, since measuring shapes the text and a canvas paints every button at once.
    struct TextLayout {
        QSize size;
        QRectF titleRect;
        QString title;
        std::optional<QRectF> shortcutRect;
        QString shortcut;
    };

    void restyle();
    double trailingInset() const;
    const TextLayout& textLayout() const;

    CustomTagButton m_button;
    QRectF m_frame;
    bool m_hasShortcutLabel;
    SelectionState m_selectionState = SelectionState::unselected;
    bool m_isHovered = false;
    bool m_isDragCopy = false;
    double m_alpha = 1.0;
    Look m_look;
    mutable std::optional<TextLayout> m_textLayout;
};
