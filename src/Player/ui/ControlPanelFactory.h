#pragma once

#include "Player/VideoControlActions.h"

#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

// The look of a control panel's controls. Each call makes a new control with its action set;
// sliders are DynamicSlider or PlainSlider with a value from 0 to 1.
class ControlPanelFactory {
public:
    using Action = std::function<void()>;
    using SliderAction = std::function<void(double value)>;

    virtual ~ControlPanelFactory() = default;
    virtual QAbstractButton* createPlayPauseButton(Action action) = 0;
    virtual QAbstractButton* createFrameButton(Direction direction, Action action) = 0;
    virtual QAbstractButton* createMuteButton(Action action) = 0;
    virtual QWidget* createVolumeSlider(SliderAction action) = 0;
    virtual QWidget* createProgressSlider(SliderAction action) = 0;
    virtual QLabel* createTimeDisplay() = 0;
};

// The plain style: platform sliders and 11-pixel time text.
class DefaultControlPanelFactory : public ControlPanelFactory {
public:
    QAbstractButton* createPlayPauseButton(Action action) override;
    QAbstractButton* createFrameButton(Direction direction, Action action) override;
    QAbstractButton* createMuteButton(Action action) override;
    QWidget* createVolumeSlider(SliderAction action) override;
    QWidget* createProgressSlider(SliderAction action) override;
    QLabel* createTimeDisplay() override;
};

// The main window's compact style: DynamicSliders and a 10-pixel time label on a faint plate.
class ProfessionalControlPanelFactory : public DefaultControlPanelFactory {
public:
    QWidget* createProgressSlider(SliderAction action) override;
    QWidget* createVolumeSlider(SliderAction action) override;
    QLabel* createTimeDisplay() override;
};

// Reads and moves a factory's slider (DynamicSlider or PlainSlider) without reporting an action.
namespace ControlSliders {
double value(const QWidget* slider);
void setValue(QWidget* slider, double value);
} // namespace ControlSliders
