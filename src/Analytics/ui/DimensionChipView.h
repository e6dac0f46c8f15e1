#pragma once

#include "Analytics/ReportDimension.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QDrag;
class QLabel;

// A small coloured pill standing for one report dimension (a tag button, a label button or the
// total), dragged onto the builder grid to add rows, columns, cell pills and tables. The drag starts
// on the press itself and only this program takes it. Main thread.
class DimensionChipView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 18;
    static constexpr int kMaxWidth = 140;

    // The fill is the colour at alpha 0.3, or the chrome grey without one.
    DimensionChipView(const ReportDimension& dimension, const std::optional<QColor>& color,
                      QWidget* parent = nullptr);

    const ReportDimension& dimension() const { return m_dimension; }
    const QColor& fill() const { return m_fill; }
    QLabel* label() const { return m_label; }

    // Test seam: runs the pill's drag (empty: QDrag::exec).
    std::function<Qt::DropAction(QDrag*)> dragRunner;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ReportDimension m_dimension;
    QColor m_fill;
    QLabel* m_label;
};
