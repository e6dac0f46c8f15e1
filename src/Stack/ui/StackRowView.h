#pragma once

#include <QColor>
#include <QPointF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

// One row of the stack editor: a band rowHeight high, filled with the row's colour (its lighter
// shade when selected, that shade pulled towards the surface grey otherwise), a hairline along its
// bottom and a clip container that holds the row's clip views. Presses on its empty space report a
// plain click or, with Shift, drive a rectangle selection in window coordinates; presses on a clip
// view are left to that view. Main thread.
class StackRowView : public QWidget {
public:
    static constexpr int kRowHeight = 24;

    StackRowView(const QUuid& rowId, const QString& rowName, QWidget* parent = nullptr);

    const QUuid& rowId() const { return m_rowId; }
    const QString& rowName() const { return m_rowName; }
    // The row's clip views are children of this container, which covers the whole row.
    QWidget* clipContainer() const { return m_clipContainer; }
    QWidget* rowSeparator() const { return m_separator; }

    // Set by the container for rows at odd positions.
    bool isAlternate = false;

    const std::optional<QColor>& rowColor() const { return m_rowColor; }
    // No colour draws the plain surface.
    void setRowColor(const std::optional<QColor>& color);
    bool isRowSelected() const { return m_isRowSelected; }
    void setRowSelected(bool selected);
    // The colour the row is drawn in for its colour and selection.
    QColor fillColor() const;
    bool isRectSelecting() const { return m_rectSelecting; }

    std::function<void()> onEmptySpaceClicked;
    // Window coordinates.
    std::function<void(QPointF)> onRectSelectionStarted;
    std::function<void(QPointF)> onRectSelectionDragged;
    std::function<void(QPointF)> onRectSelectionEnded;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF windowPoint(const QMouseEvent* event) const;

    QUuid m_rowId;
    QString m_rowName;
    QWidget* m_clipContainer;
    QWidget* m_separator;
    std::optional<QColor> m_rowColor;
    bool m_isRowSelected = false;
    bool m_rectSelecting = false;
};
