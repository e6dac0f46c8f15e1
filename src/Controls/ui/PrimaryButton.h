#pragma once

#include <QColor>
#include <QPushButton>

// The filled button of the program's dialogs for their main action: white semibold title on the
// brand accent (90 % at rest, full when hovered, 40 % when disabled, a darker shade while pressed),
// corner radius 10. Return in its window presses it.
class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& title, QWidget* parent = nullptr);

    bool isHovering() const { return m_isHovering; }
    // The fill the current state asks for.
    QColor backgroundColor() const;
    // The fill of the enabled or disabled button when not pressed.
    QColor restColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool m_isHovering = false;
};
