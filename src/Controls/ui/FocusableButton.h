#pragma once

#include <QPushButton>

// A button that takes keyboard focus (Tab included) whenever it is enabled and visible, and draws
// its focus ring as a rounded rectangle that follows its corner radius.
class FocusableButton : public QPushButton {
    Q_OBJECT
public:
    explicit FocusableButton(QWidget* parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius = 4;
};
