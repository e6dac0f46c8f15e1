#pragma once

#include <QAbstractButton>

// An on/off switch: a checkable button drawn as a pill whose knob sits right and fills with the
// accent when on. Space toggles it when it has the focus.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
