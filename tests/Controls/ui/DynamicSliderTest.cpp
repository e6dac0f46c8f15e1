/*
 * Drives a DynamicSlider with synthetic hover and mouse events and checks its value, knob
 * geometry, colours and callbacks, then checks how a ZoomSliderGroup lays out its labels. The
 * slider tests share a fixture with a fresh 104 px slider of range 0 to 1, so a pixel position in
 * an event translates directly into an expected value. A gesture runs press, drag, release, and
 * its effects are read back through getters, the callback members and the actionTriggered signal.
 */
#include "Controls/ui/DynamicSlider.h"
#include "Controls/ui/ZoomSliderGroup.h"
#include "TestEvents.h"
#include "Utilities/SystemColors.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A slider 104 px wide: its bar runs from x = 2 to 102, so at rest (knob 5) the knob centre moves
// from 4.5 to 99.5.
struct SliderFixture : ::testing::Test {
    SliderFixture() {
        slider.resize(104, 20);
        slider.setRange(0, 1);
        slider.show();
    }
    // Uses the 16 px catching area, whose centre is also the centre of the drawn knob, so the
    // result does not depend on the knob's current diameter.
    double knobX() const { return slider.knobRect().center().x(); }
    DynamicSlider slider;
};

} // namespace

TEST_F(SliderFixture, ValueCallbackOnlyForRealChangesAndNotWhileSuppressed) {
    std::vector<double> reported;
    slider.onValueChanged = [&](double v) { reported.push_back(v); };
    slider.setDoubleValue(0.25);
    slider.setDoubleValue(0.25); // unchanged: nothing
    slider.suppressValueChangedCallback = true;
    slider.setDoubleValue(0.5); // the owner's own move: nothing
    slider.suppressValueChangedCallback = false;
    slider.setDoubleValue(7); // clamped to the range
    // The silent move to 0.5 leaves no entry. The last call reports the clamped 1.0, not the 7
    // that was passed in.
    EXPECT_EQ(reported, (std::vector<double>{0.25, 1.0}));
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 1.0);
}

TEST_F(SliderFixture, KnobPositionFollowsTheValue) {
    slider.setDoubleValue(0);
    EXPECT_DOUBLE_EQ(knobX(), 4.5);
    slider.setDoubleValue(0.5);
    // The centre travels 99.5 − 4.5 = 95 px, so half the range gives 4.5 + 0.5 × 95 = 52.
    EXPECT_DOUBLE_EQ(knobX(), 52);
    slider.setDoubleValue(1);
    EXPECT_DOUBLE_EQ(knobX(), 99.5);
    // The knob catches the pointer on 16 px even though it is drawn at 5.
    EXPECT_DOUBLE_EQ(slider.knobRect().width(), 16);
    EXPECT_DOUBLE_EQ(slider.knobDiameter(), 5);
}

TEST_F(SliderFixture, ZeroWidthRangePutsTheKnobAtTheLeftEnd) {
    // With equal ends the fraction (value − min) / (max − min) would be 0 / 0, so this range needs
    // a defined position.
    slider.setRange(3, 3);
    slider.setDoubleValue(3);
    EXPECT_DOUBLE_EQ(knobX(), 4.5);
}

TEST_F(SliderFixture, HoverWithinTenPixelsOfTheKnobCentreGrowsItAndTurnsItRed) {
    slider.setDoubleValue(0.5);
    const double y = slider.knobRect().center().y();
    struct Case {
        double dx, dy;
        bool hovered;
    };
    // The corner case (9.5, 9.5) is about 13.4 px from the centre and still counts, so the hover
    // area is a square reaching 10 px each way, not a circle.
    const Case cases[] = {{9.5, 0, true}, {0, 9.5, true}, {9.5, 9.5, true}, {-11, 0, false}, {0, 12, false}};
    for (const auto& c : cases) {
        TestEvents::hover(&slider, {52 + c.dx, y + c.dy});
        EXPECT_EQ(slider.isHovered(), c.hovered) << c.dx << "," << c.dy;
        // Leaving resets the hover state, so a miss in the next case cannot pass or fail because
        // of the previous one.
        TestEvents::leave(&slider);
        EXPECT_FALSE(slider.isHovered());
    }
    TestEvents::hover(&slider, {52, y});
    EXPECT_DOUBLE_EQ(slider.knobDiameter(), 7.2);
    EXPECT_EQ(slider.knobFillColor(), QColor(255, 0, 0));
    EXPECT_EQ(slider.trackFillColor(), QColor(255, 0, 0));
    TestEvents::leave(&slider);
    EXPECT_DOUBLE_EQ(slider.knobDiameter(), 5);
    EXPECT_EQ(slider.knobFillColor(), QColor::fromRgbF(0.72f, 0.72f, 0.72f));
}

TEST_F(SliderFixture, KnobColourPrecedence) {
    TestEvents::hover(&slider, slider.knobRect().center());
    ASSERT_TRUE(slider.isHovered());
    // The pointer still hovers here, so an orange knob proves that the pulse outranks the hover
    // red.
    slider.boundaryPulseAlpha = 0.8;
    QColor pulse = slider.knobFillColor();
    EXPECT_EQ(pulse.rgb(), SystemColors::orange().rgb()); // orange whether hovered or not
    // QColor stores alpha as an integer, so 0.8 comes back only approximately.
    EXPECT_NEAR(pulse.alphaF(), 0.8, 0.01);
    // Pulse and hover are both still active; the disabled colour must win over them.
    slider.setEnabled(false);
    EXPECT_EQ(slider.knobFillColor(), SystemColors::color(SystemColors::Name::disabledControlText));
}

TEST_F(SliderFixture, DragReportsBeginValuesActionAndEndInOrder) {
    QStringList log;
    slider.onScrubBegan = [&] { log << "began"; };
    slider.onScrubEnded = [&] { log << "ended"; };
    slider.onValueChanged = [&](double v) { log << QString::number(v); };
    QObject::connect(&slider, &DynamicSlider::actionTriggered,
                     [&](double v) { log << "action " + QString::number(v); });
    slider.setDoubleValue(0);
    // Empties the log after the setup so that it holds only what the gesture produces.
    log.clear();

    TestEvents::press(&slider, {4.5, 10}); // on the knob: no jump
    // (52 − 4.5) / 95 = 0.5. The value callback comes before the action signal for the same step.
    TestEvents::drag(&slider, {52, 10});
    TestEvents::drag(&slider, {200, 10}); // beyond the end: clamps
    TestEvents::release(&slider, {200, 10});
    EXPECT_EQ(log, (QStringList{"began", "0.5", "action 0.5", "1", "action 1", "ended"}));
}

TEST_F(SliderFixture, PressOffTheKnobJumpsAndNonContinuousSendsOnceOnRelease) {
    slider.setContinuous(false);
    QSignalSpy actions(&slider, &DynamicSlider::actionTriggered);
    // The resting knob catches up to x = 4.5 + 8 = 12.5, so a press at 52 is off it and moves the
    // value at once.
    TestEvents::press(&slider, {52, 10});
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0.5);
    // (61.5 − 4.5) / 95 = 0.6. The value follows the drag, but the signal waits for the release
    // and carries only the final value.
    TestEvents::drag(&slider, {61.5, 10});
    EXPECT_EQ(actions.count(), 0);
    TestEvents::release(&slider, {61.5, 10});
    ASSERT_EQ(actions.count(), 1);
    EXPECT_DOUBLE_EQ(actions.at(0).at(0).toDouble(), 0.6);
}

TEST_F(SliderFixture, PressOutsideTheBoundsDoesNothing) {
    bool began = false;
    slider.onScrubBegan = [&] { began = true; };
    // Even the knob's catching area starts at 4.5 − 8 = −3.5, so −5 misses it as well as the
    // widget.
    TestEvents::press(&slider, {-5, 10});
    TestEvents::release(&slider, {-5, 10});
    EXPECT_FALSE(began);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 0);
}

TEST(ZoomSliderGroup, LabelsFrameTheSliderThreePixelsAwayAndSitOnePixelHigher) {
    // Allocated on the heap because the group becomes its parent, and a Qt parent deletes its
    // children.
    auto* slider = new DynamicSlider;
    slider->setControlSize(DynamicSlider::ControlSize::Mini);
    ZoomSliderGroup group(slider);
    group.resize(80 + ZoomSliderGroup::kLabelsExtraWidth, 20);
    group.show();
    EXPECT_EQ(group.minusLabel()->text(), QString::fromUtf8("\u2212"));
    EXPECT_EQ(group.plusLabel()->text(), "+");
    EXPECT_EQ(slider->parentWidget(), &group);
    // QRect::right() is left + width − 1, so the + 1 gives the true edge and the 3 is the gap.
    EXPECT_EQ(slider->x(), group.minusLabel()->geometry().right() + 1 + 3);
    EXPECT_EQ(group.plusLabel()->x(), slider->geometry().right() + 1 + 3);
    EXPECT_EQ(group.plusLabel()->geometry().right(), group.width() - 1);
    EXPECT_GE(slider->width(), 76); // the labels take about the 22 px the owners reserve
    // One pixel higher means a smaller y. The tolerance covers the half pixel that odd and even
    // heights can differ by.
    EXPECT_NEAR(QRectF(group.minusLabel()->geometry()).center().y(),
                QRectF(slider->geometry()).center().y() - 1, 0.5);
    EXPECT_TRUE(group.minusLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(group.minusLabel()->font().pixelSize(), 9);
}
