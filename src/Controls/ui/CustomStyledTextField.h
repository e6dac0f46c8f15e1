#pragma once

#include <QColor>
#include <QLineEdit>

// A flat text field with a thin rounded border that turns to the accent colour while it has focus,
// and that selects all of its text when it gains focus (by click or Tab).
class CustomStyledTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit CustomStyledTextField(QWidget* parent = nullptr);

    QColor borderColor() const { return m_borderColor; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setFocusedLook(bool focused);

    QColor m_borderColor;
};
