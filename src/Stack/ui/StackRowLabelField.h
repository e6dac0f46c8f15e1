#pragma once

#include <QColor>
#include <QLineEdit>

// One row's label in the stack pane's frozen column: the row's name in 11-point medium type, 8
// points in from the left and cut at the end when too long, on an optional background. It only
// draws until the row rename makes it editable; then it takes the mouse and the keyboard like a
// text field. A red border shows a refused name. Main thread.
class StackRowLabelField : public QLineEdit {
public:
    static constexpr int textIndent = 8;

    explicit StackRowLabelField(QWidget* parent = nullptr);

    // The label font: the system font at 11 points, medium weight.
    static QFont labelFont();

    bool isEditable() const { return !isReadOnly(); }
    // Editable: takes the mouse and keyboard focus; otherwise presses fall through to the column.
    void setEditable(bool editable);

    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    // Width of the red border in points; 0 draws none.
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_drawsBackground = false;
    QColor m_backgroundColor;
    QColor m_textColor;
    int m_borderWidth = 0;
};
