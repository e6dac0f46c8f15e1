/*
 * Creates the controls that a panel arranges, each wired to the action it is given, in a plain and
 * a compact style. The compact factory inherits the buttons and replaces the sliders and the time
 * label. Controls are returned without a parent, so the caller must put them into a widget or
 * layout that takes ownership. The ControlSliders functions read and move either slider type, so a
 * panel need not know which factory made it.
 */
#include "Player/ui/ControlPanelFactory.h"

#include "Controls/ui/DynamicSlider.h"
#include "Player/ui/HoverButton.h"
#include "Player/ui/PlainSlider.h"
#include "Utilities/SystemColors.h"

#include <QFontDatabase>
#include <QLabel>

#include <cmath>

namespace {

HoverButton* makeButton(const QString& symbol, ControlPanelFactory::Action action) {
    auto* button = new HoverButton(symbol);
    // The connection holds the action and ends with the button, which is both sender and context.
    // An empty action gives a button that does nothing when clicked.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return button;
}

QFont timeFont(int pixelSize) {
    // Digits of equal width so the text does not jitter as the time runs.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

void setTextColour(QLabel* label, const QColor& colour) {
    // Works on a copy of the label's palette, so colours set earlier for other roles survive.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

DynamicSlider* makeDynamicSlider(ControlPanelFactory::SliderAction action) {
    auto* slider = new DynamicSlider();
    slider->setRange(0, 1);
    QObject::connect(slider, &DynamicSlider::actionTriggered, slider,
                     [action = std::move(action)](double value) {
                         // As with the buttons, an empty action is allowed and the slider then
                         // moves without telling anyone.
                         if (action) {
                             action(value);
                         }
                     });
    return slider;
}

} // namespace

QAbstractButton* DefaultControlPanelFactory::createPlayPauseButton(Action action) {
    return makeButton(QStringLiteral("player.play"), std::move(action));
}

QAbstractButton* DefaultControlPanelFactory::createFrameButton(Direction direction, Action action) {
    // The direction picks the symbol only; which way the frame moves is up to the action.
    return makeButton(direction == Direction::backward ? QStringLiteral("player.rewind")
                                                       : QStringLiteral("player.fastforward"),
                      std::move(action));
}

QAbstractButton* DefaultControlPanelFactory::createMuteButton(Action action) {
    return makeButton(QStringLiteral("player.audio"), std::move(action));
}

QWidget* DefaultControlPanelFactory::createVolumeSlider(SliderAction action) {
    auto* slider = new PlainSlider();
    slider->setFixedWidth(80);
    // The plain slider reports through a single callback member, so assigning onUserMoved again
    // would replace this action.
    slider->onUserMoved = std::move(action);
    return slider;
}

QWidget* DefaultControlPanelFactory::createProgressSlider(SliderAction action) {
    // Unlike the volume slider it gets no fixed width, which lets the panel's layout stretch it.
    auto* slider = new PlainSlider();
    slider->onUserMoved = std::move(action);
    return slider;
}

QLabel* DefaultControlPanelFactory::createTimeDisplay() {
    auto* label = new QLabel(QStringLiteral("00:00 / 00:00"));
    // Plain text spares the label the check for rich text at each change of the time.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(timeFont(11));
    setTextColour(label, SystemColors::secondaryLabel());
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QWidget* ProfessionalControlPanelFactory::createProgressSlider(SliderAction action) {
    DynamicSlider* slider = makeDynamicSlider(std::move(action));
    slider->setControlSize(DynamicSlider::ControlSize::Small);
    slider->setFixedHeight(16);
    slider->setContinuous(true);
    return slider;
}

QWidget* ProfessionalControlPanelFactory::createVolumeSlider(SliderAction action) {
    DynamicSlider* slider = makeDynamicSlider(std::move(action));
    slider->setControlSize(DynamicSlider::ControlSize::Mini);
    slider->setFixedSize(50, 16);
    return slider;
}

QLabel* ProfessionalControlPanelFactory::createTimeDisplay() {
    QLabel* label = DefaultControlPanelFactory::createTimeDisplay();
    // Replaces the 11-pixel font set by the base version.
    label->setFont(timeFont(10));
    // The secondary label tier: the tertiary one read at about 2:1 on the dark bar, too faint for
    // the playhead's time (at least 4.5:1 is wanted for text).
    setTextColour(label, SystemColors::secondaryLabel());
    // Without this the label would not fill its area with the Window colour set below.
    label->setAutoFillBackground(true);
    // Read after the text colour has been set, so that writing the palette back keeps it.
    QPalette palette = label->palette();
    QColor plate = SystemColors::color(SystemColors::Name::controlBackground);
    plate.setAlphaF(0.5);
    palette.setColor(QPalette::Window, plate);
    label->setPalette(palette);
    label->setContentsMargins(4, 1, 4, 1);
    return label;
}

namespace ControlSliders {

// A null pointer or a widget of another type fails both casts and reads as 0.
double value(const QWidget* slider) {
    if (const auto* dynamic = qobject_cast<const DynamicSlider*>(slider)) {
        return dynamic->doubleValue();
    }
    if (const auto* plain = qobject_cast<const PlainSlider*>(slider)) {
        return plain->doubleValue();
    }
    return 0;
}

void setValue(QWidget* slider, double value) {
    if (auto* dynamic = qobject_cast<DynamicSlider*>(slider)) {
        // The flag is raised only around the move, so a position set by the program is not taken
        // for the user's. It ends as false whatever it was before.
        dynamic->suppressValueChangedCallback = true;
        // A position that is not finite, such as the result of 0.0 / 0.0, puts the slider at its
        // start.
        dynamic->setDoubleValue(std::isfinite(value) ? value : 0);
        dynamic->suppressValueChangedCallback = false;
    } else if (auto* plain = qobject_cast<PlainSlider*>(slider)) {
        plain->setDoubleValue(value);
    }
}

} // namespace ControlSliders
