#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

#include <QLineEdit>

// The text cell of timeline labels, instance boxes and stack clips: one line of plain text in the
// vertical middle of its bounds, with no bezel, border or focus ring, on an optional background fill.
// When editable, a click starts in-place editing with the field editor placed exactly where the text
// was drawn, so nothing jumps. Main thread.
class VerticallyCenteredTextFieldCell : public QWidget {
    Q_OBJECT

public:
    explicit VerticallyCenteredTextFieldCell(const QString& text = {}, QWidget* parent = nullptr);
    // A cell that goes while editing reports nothing.
    ~VerticallyCenteredTextFieldCell() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    Qt::Alignment alignment() const { return m_alignment; }
    // Horizontal alignment of the line (left, centre or right).
    void setAlignment(Qt::Alignment alignment);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);
    // An invalid colour means clear.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);

    // The rectangle of the text line inside `bounds`: the full width less the inset, one line high,
    // centred vertically.
    QRect titleRect(const QRect& bounds) const;

    // Starts in-place editing (no effect unless editable); the field editor covers titleRect().
    void beginEditing();
    // Starts editing with `length` characters from `start` selected.
    void selectText(int start, int length);
    bool isEditing() const { return m_editor != nullptr; }
    QLineEdit* fieldEditor() const { return m_editor; }

    // Return or leaving the field commits the text (the cell shows it); Escape restores the old text.
    // Both may stay empty: the program uses the cell for labels it does not edit.
    std::function<void(const QString&)> onEditingFinished;
    std::function<void()> onEditingCancelled;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void endEditing(bool commit);

    QString m_text;
    QColor m_textColor;
    QColor m_backgroundColor;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_drawsBackground = false;
    bool m_editable = false;
    QPointer<QLineEdit> m_editor;
};
