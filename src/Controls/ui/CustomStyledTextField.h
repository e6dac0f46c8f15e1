#pragma once

#include "Controls/ui/StyledFieldLook.h"

#include <QColor>
#include <QLineEdit>

// A flat text field with a thin rounded border that turns to the accent colour while it has focus,
// and that selects all of its text when it gains focus (by click or Tab).
class CustomStyledTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit CustomStyledTextField(QWidget* parent = nullptr);

    QColor borderColor() const { return m_borderColor; }

    // A red warning look (a refused or unreadable value) over the focus look, until set back to none.
    void setAlertLook(StyledFieldLook::Alert alert);
    StyledFieldLook::Alert alertLook() const { return m_alert; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void setFocusedLook(bool focused);

    QColor m_borderColor;
    StyledFieldLook::Alert m_alert = StyledFieldLook::Alert::none;
};
