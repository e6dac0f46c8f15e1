/*
 * Drives the player's control panel and the combined control bar against real player views, and
 * checks what a user would see: texts, slider positions, symbols, colours and widths. Time enters
 * through periodicUpdate, which the tests call by hand in place of a running clock, and the panel
 * turns it into a label and a slider fraction according to the active timeline or range. User
 * actions go the other way, from slider and button calls through the panel to the view or to the
 * owner's callbacks. The player view is shared state, so several tests change it directly and then
 * check that the controls follow.
 */
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/MinimalisticToolPicker.h"
#include "Controls/ui/DynamicSlider.h"
#include "Platform/UserDefaults.h"
#include "Player/ScrubSettings.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/PlainSlider.h"
#include "Player/ui/PlayPauseButton.h"
#include "Player/ui/PlaybackRateBadge.h"
#include "Player/ui/PlayerUiSupport.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"
#include "support/TestTime.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using Platform::MediaTime;

namespace {

using TestSupport::seconds;

// WCAG relative luminance of an opaque colour, and the contrast ratio of two.
double relativeLuminance(const QColor& colour) {
    // Undoes the sRGB curve, because luminance weights apply to linear light. Near black the curve
    // is a straight line, hence the two branches.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Dividing the lighter by the darker makes the argument order irrelevant and the result at
    // least 1. White on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `over` painted with its alpha onto the opaque `under`.
QColor composite(const QColor& over, const QColor& under) {
    // The alpha of `under` is ignored and the result is opaque, so results can be chained: a plate
    // onto a bar, then text onto that plate.
    const double alpha = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * alpha + under.redF() * (1 - alpha)),
                            float(over.greenF() * alpha + under.greenF() * (1 - alpha)),
                            float(over.blueF() * alpha + under.blueF() * (1 - alpha)));
}

// Members are destroyed in reverse order, so the panel, which is given a pointer to the view, goes
// before the view does.
struct Panel {
    VideoPlayerView view;
    VideoPlayerControlPanel panel{&view, std::make_shared<ProfessionalControlPanelFactory>()};
    QString text() const { return panel.timeLabel()->text(); }
    double slider() const { return ControlSliders::value(panel.progressSlider()); }
};
} // namespace

TEST(VideoPlayerControlPanel, BothFactoriesBuildTheSameRow) {
    VideoPlayerView view;
    VideoPlayerControlPanel plain(&view, std::make_shared<DefaultControlPanelFactory>());
    VideoPlayerControlPanel professional(&view, std::make_shared<ProfessionalControlPanelFactory>());
    for (VideoPlayerControlPanel* panel : {&plain, &professional}) {
        const QList<QWidget*> row = arrangedViews(panel->controlStack());
        ASSERT_EQ(row.size(), 6);
        EXPECT_EQ(row[0], panel->previousFrameButton());
        EXPECT_EQ(row[1], static_cast<QWidget*>(panel->playPauseButton()));
        EXPECT_EQ(row[2], panel->nextFrameButton());
        EXPECT_EQ(row[3], panel->timeLabel());
        EXPECT_EQ(row[4], panel->muteButton());
        EXPECT_EQ(row[5], panel->volumeSlider());
        EXPECT_TRUE(panel->signLabel()->isHidden());
        // The sign label exists from the start but has no parent widget, so it takes no place in
        // the row.
        EXPECT_EQ(panel->signLabel()->parent(), nullptr);
    }
    EXPECT_TRUE(qobject_cast<PlainSlider*>(plain.progressSlider()));
    EXPECT_TRUE(qobject_cast<DynamicSlider*>(professional.progressSlider()));
    // Both read in the secondary label tier; the professional display sits on a plate of its own.
    EXPECT_EQ(plain.defaultTimeLabelColor(), professional.defaultTimeLabelColor());
    EXPECT_FALSE(plain.timeLabel()->autoFillBackground());
    EXPECT_TRUE(professional.timeLabel()->autoFillBackground());
}

TEST(VideoPlayerControlPanel, TimeDisplayModes) {
    Panel p;
    // No duration known: the plain display divides by 1.
    p.panel.periodicUpdate(seconds(0.25));
    EXPECT_EQ(p.text(), "00:00 / 00:00");
    EXPECT_DOUBLE_EQ(p.slider(), 0.25);
    // A multi-source timeline shows the global position.
    p.view.timelineTotalSeconds = 1200;
    p.view.cumulativeTimeOffset = 600;
    // The offset is added to the local time: 600 + 65 = 665 s, shown as 11:05, and the slider
    // stands at 665 / 1200, about 0.554.
    p.panel.periodicUpdate(seconds(65));
    EXPECT_EQ(p.text(), "11:05 / 20:00");
    EXPECT_NEAR(p.slider(), 665.0 / 1200, 1e-3);
    // A presentation wins over everything.
    p.panel.setPresentationTimeline(
        5400,
        [] {
            return std::optional<std::pair<double, double>>({3600, 5400});
        },
        [](double) {});
    p.panel.periodicUpdate(seconds(1));
    EXPECT_EQ(p.text(), "01:00:00 / 01:30:00");
    p.panel.clearPresentationTimeline();
}

TEST(VideoPlayerControlPanel, PlaybackRangePulsesOutsideTheRange) {
    Panel p;
    p.panel.setPlaybackRange(10, 20);
    // 4 ms before the start still counts as inside, so a tick that lands slightly early does not
    // start the pulse. The next update, 60 ms early, is beyond that tolerance.
    p.panel.periodicUpdate(seconds(10 - 0.004));
    EXPECT_FALSE(p.panel.isOutOfRange());
    EXPECT_EQ(p.text(), "00:00 / 00:10");
    EXPECT_DOUBLE_EQ(p.slider(), 0);

    p.panel.periodicUpdate(MediaTime(5964, 600)); // 9.94 s: outside
    EXPECT_TRUE(p.panel.isOutOfRange());
    EXPECT_TRUE(p.panel.isPulsing());
    EXPECT_EQ(p.panel.currentOffsetStr(), "00:00");
    EXPECT_TRUE(static_cast<DynamicSlider*>(p.panel.progressSlider())->boundaryPulseAlpha.has_value());

    // The overrun is measured from the end of the range: 23.6 - 20 = 3.6 s, cut to 00:03. The
    // slider cannot follow past its end and stays at 1.
    p.panel.periodicUpdate(seconds(23.6));
    EXPECT_EQ(p.panel.currentOffsetStr(), "00:03");
    EXPECT_EQ(p.panel.currentDurationStr(), "00:10");
    EXPECT_TRUE(p.text().contains("00:03"));
    EXPECT_DOUBLE_EQ(p.slider(), 1);

    // Inside the range, times count from its start: 15 - 10 = 5 s of 10, which puts the slider at
    // 0.5.
    p.panel.periodicUpdate(seconds(15));
    EXPECT_FALSE(p.panel.isPulsing());
    EXPECT_EQ(p.text(), "00:05 / 00:10");
    EXPECT_DOUBLE_EQ(p.slider(), 0.5);

    std::vector<bool> crossings;
    p.panel.autoAdvanceOnBoundary = true;
    p.panel.onBoundaryCrossed = [&](bool after) { crossings.push_back(after); };
    p.panel.periodicUpdate(seconds(9));
    p.panel.periodicUpdate(seconds(21));
    p.panel.periodicUpdate(seconds(21));
    // False stands for before the start and true for after the end. The second tick at 21 s
    // reports again, so an owner must cope with repeated calls while the time stays outside.
    EXPECT_EQ(crossings, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(p.text(), "00:05 / 00:10") << "auto-advance leaves the display alone";

    // A forced update freezes the periodic one until the owner's seek completes.
    p.panel.forceTimeDisplayUpdate(seconds(12));
    EXPECT_TRUE(p.panel.suppressBoundaryCheck());
    // 18 s would read 00:08. The text staying at 00:02, from 12 - 10, shows that this late tick
    // did not overwrite the seek target.
    p.panel.periodicUpdate(seconds(18));
    EXPECT_EQ(p.text(), "00:02 / 00:10");
    p.panel.clearBoundarySuppress();
    p.panel.periodicUpdate(seconds(18));
    EXPECT_EQ(p.text(), "00:08 / 00:10");
}

TEST(VideoPlayerControlPanel, DraggingTheSliderOnAGlobalTimeline) {
    Panel p;
    p.view.timelineTotalSeconds = 1200;
    std::vector<double> previews;
    std::vector<double> commits;
    p.panel.onScrubPreviewGlobalTime = [&](double g) { previews.push_back(g); };
    p.panel.onScrubToGlobalTime = [&](double g) { commits.push_back(g); };
    auto* slider = static_cast<DynamicSlider*>(p.panel.progressSlider());
    // The slider's callbacks are called directly in place of mouse events. Beginning a scrub also
    // sets the hold on the view, and ending it must release both flags.
    slider->onScrubBegan();
    EXPECT_TRUE(p.panel.isUserScrubbing());
    EXPECT_TRUE(p.view.explicitScrubHold);
    slider->setDoubleValue(0.5);
    // The fraction is scaled by the timeline total: 0.5 × 1200 = 600 s. While the drag lasts this
    // goes to the preview callback, and the commit callback stays silent until release.
    p.panel.handleProgressChange(0.5);
    EXPECT_EQ(previews, std::vector<double>{600});
    EXPECT_TRUE(commits.empty());
    EXPECT_EQ(p.text(), "10:00 / 20:00");
    p.panel.periodicUpdate(seconds(3)); // ticks leave the dragged display alone
    EXPECT_EQ(p.text(), "10:00 / 20:00");
    slider->onScrubEnded();
    EXPECT_FALSE(p.panel.isUserScrubbing());
    EXPECT_FALSE(p.view.explicitScrubHold);
    EXPECT_EQ(commits, std::vector<double>{600}) << "the release commits the final value";
}

TEST(VideoPlayerControlPanel, VolumeSliderFollowsThePlayer) {
    Panel p;
    p.view.loadVideo(PlayerTest::movie());
    p.view.setMuted(true);
    EXPECT_DOUBLE_EQ(ControlSliders::value(p.panel.volumeSlider()), 0);
    // Choosing a volume also unmutes. The handler is called without moving the slider, so the
    // slider still at 0 proves that the player's change notice was not written back to it.
    p.panel.handleVolumeChange(0.6);
    EXPECT_FALSE(p.view.playerState.isMuted);
    EXPECT_NEAR(ControlSliders::value(p.panel.volumeSlider()), 0, 1e-9)
        << "the echo of its own drag does not move the slider";
    // This change comes from the player's side, so the slider must follow. The wider tolerance
    // covers 0.3f, which is not exactly 0.3 once widened to double.
    p.view.setVolume(0.3f);
    EXPECT_NEAR(ControlSliders::value(p.panel.volumeSlider()), 0.3, 1e-6);
}

TEST(VideoPlayerControlPanel, PlayStateAndSpeedMenu) {
    Panel p;
    p.view.loadVideo(PlayerTest::movie());
    ASSERT_TRUE(PlayerTest::waitUntilReady(p.view));
    p.view.setPlaying(true);
    EXPECT_EQ(p.panel.playPauseButton()->symbolName(), "player.pause");
    p.view.setPlaying(false);
    EXPECT_EQ(p.panel.playPauseButton()->symbolName(), "player.play");

    // The axis mode is kept in user defaults shared by the whole process. Clearing it first makes
    // the default mode the checked one, and clearing it at the end keeps this test's choice from
    // reaching others.
    Platform::UserDefaults::standard().remove(ScrubSettings::kAxisModeKey);
    // The caller owns the menu that buildMenu returns, so the test has to delete it.
    std::unique_ptr<QMenu> menu(p.panel.playPauseButton()->buildMenu());
    ASSERT_TRUE(menu);
    QStringList checked;
    for (QAction* action : menu->actions()) {
        if (action->isChecked()) {
            checked << action->text();
        }
    }
    EXPECT_EQ(checked, (QStringList{"1×", "Left/Right and Up/Down"}));

    p.panel.playPauseButton()->setPlaybackRate(2.0f); // paused: stored for the next start
    EXPECT_EQ(p.view.playerState.playbackRate, 2.0f);
    EXPECT_EQ(p.view.player()->rate(), 0.0f);
    p.panel.playPauseButton()->setScrubAxisMode("horizontalOnly");
    EXPECT_EQ(ScrubSettings::axisMode(), ScrubAxisMode::horizontalOnly);
    // An unknown mode name is ignored and the stored mode stays; it does not fall back to the
    // default.
    p.panel.playPauseButton()->setScrubAxisMode("diagonal");
    EXPECT_EQ(ScrubSettings::axisMode(), ScrubAxisMode::horizontalOnly);
    Platform::UserDefaults::standard().remove(ScrubSettings::kAxisModeKey);
}

TEST(VideoPlayerControlPanel, MenuNeedsItsPlayerView) {
    auto view = std::make_unique<VideoPlayerView>();
    VideoPlayerControlPanel panel(view.get(), std::make_shared<DefaultControlPanelFactory>());
    // The view goes first here, the reverse of the usual order, so the panel must notice that its
    // view is gone before it builds a menu or toggles playback.
    view.reset();
    EXPECT_EQ(panel.playPauseButton()->buildMenu(), nullptr);
    panel.togglePlayPause(); // nothing to drive
    SUCCEED();
}

// The playhead's time reads clearly on the dark control bar: its text, over the label's own plate,
// over the bar's background, stands at 4.5:1 or more (it was the faint tertiary tier, about 2:1).
TEST(CombinedControlBar, TheTimeDisplayIsReadableOnTheDarkBar) {
    VideoPlayerView view;
    CombinedControlBar bar(&view, std::make_shared<ProfessionalControlPanelFactory>());
    const QLabel* time = bar.timeLabel();
    const QColor barBackground = SystemColors::color(SystemColors::Name::controlBackground);
    // Both colours may be translucent, so the order matters: the plate is blended onto the bar
    // first, and the text is then blended onto that result.
    const QColor plate = composite(time->palette().color(QPalette::Window), barBackground);
    const QColor text = composite(time->palette().color(QPalette::WindowText), plate);
    EXPECT_GE(contrastRatio(text, plate), 4.5);
    // The out-of-range sign in its orange stays readable on the same plate.
    EXPECT_GE(contrastRatio(composite(SystemColors::orange(), plate), plate), 4.5);
}

// A speed other than 1× stays on screen beside the transport buttons, readable on its plate, however
// it was chosen; at 1× nothing is shown. A click on it opens the speed menu.
TEST(CombinedControlBar, ShowsThePlaybackSpeedWhileItIsNotNormal) {
    VideoPlayerView view;
    CombinedControlBar bar(&view, std::make_shared<ProfessionalControlPanelFactory>());
    bar.controlStack()->resize(800, 30);
    // A child widget reports itself visible only when its ancestors are shown. Without this call
    // the badge would read as hidden at any speed.
    bar.controlStack()->show();
    PlaybackRateBadge* badge = bar.rateBadge();
    ASSERT_TRUE(badge);
    EXPECT_TRUE(bar.controlStack()->isAncestorOf(badge));
    EXPECT_FALSE(badge->isVisible());

    struct Case {
        float rate;
        const char* shown; // nothing when hidden
    };
    for (const Case& c : {Case{2.0f, "2×"}, Case{0.5f, "0.5×"}, Case{4.0f, "4×"}, Case{1.0f, nullptr}}) {
        bar.playPauseButton()->setPlaybackRate(c.rate);
        EXPECT_EQ(badge->isVisible(), c.shown != nullptr) << c.rate;
        if (c.shown) {
            EXPECT_EQ(badge->text(), QString::fromUtf8(c.shown));
            // The badge must be wider than its bare text, which leaves room for the plate around
            // it.
            EXPECT_GT(badge->sizeHint().width(), badge->fontMetrics().horizontalAdvance(badge->text()));
        }
    }
    // A speed set on the player view (a stack clip's own speed) shows with the next time update.
    view.playerState.playbackRate = 2.0f;
    // The loop ended at 1×, with the badge hidden. Writing the field bypasses the button, so it is
    // this update that makes the bar read the new speed.
    bar.periodicUpdate(MediaTime::zero());
    EXPECT_TRUE(badge->isVisible());
    EXPECT_GE(ColorShades::contrastRatio(badge->textColor(), badge->plateColor()),
              ColorShades::kReadableContrast);

    QTest::mouseClick(badge, Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "Playback");
    // An open popup takes the mouse and keyboard input, so it is closed before later tests run.
    menu->close();
}

TEST(CombinedControlBar, RowToolPickerAndTimerWidth) {
    VideoPlayerView view;
    CombinedControlBar bar(&view, std::make_shared<ProfessionalControlPanelFactory>());
    const QList<QWidget*> row = arrangedViews(bar.controlStack());
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[2], bar.timerContainer());
    EXPECT_EQ(row[6], bar.toolPicker());
    // The label sits inside the timer container, and the container takes the label's place in the
    // row.
    EXPECT_EQ(bar.timeLabel()->parentWidget(), bar.timerContainer());

    AnnotationOverlayView* overlay = view.annotationOverlay();
    bar.toolPicker()->setSelectedTool(DrawingTool::arrow);
    EXPECT_EQ(overlay->currentTool(), DrawingTool::arrow);
    bar.toolPicker()->setSelectedTool(DrawingTool::circle);
    EXPECT_EQ(overlay->currentTool(), DrawingTool::circle);
    // The overlay going back to `off` by itself clears the picker.
    overlay->onToolChangedProgrammatically(DrawingTool::off);
    EXPECT_FALSE(bar.toolPicker()->selectedTool());
    EXPECT_EQ(overlay->currentTool(), DrawingTool::off);

    EXPECT_EQ(bar.timerContainer()->minimumTextWidth(), 90);
    // An invalid duration gives no format to measure, so the width stays at its initial 90.
    bar.adjustTimerWidth(MediaTime::invalid());
    EXPECT_EQ(bar.timerContainer()->minimumTextWidth(), 90);
    const QFontMetricsF metrics(bar.timeLabel()->font());
    bar.adjustTimerWidth(seconds(600));
    // The width comes from a sample text of zeros plus 12 px, and not from the current time, so
    // the label does not shift as digits change. Fractions of a pixel are rounded up so that the
    // text still fits.
    EXPECT_EQ(bar.timerContainer()->minimumTextWidth(),
              static_cast<int>(std::ceil(metrics.horizontalAdvance("00:00 / 00:00"))) + 12);
    // The duration picks the format: 7200 s needs hours, so both halves are measured with hours
    // although the position is 1 s.
    bar.updateTimeDisplay(seconds(1), seconds(7200));
    EXPECT_EQ(bar.timerContainer()->minimumTextWidth(),
              static_cast<int>(std::ceil(metrics.horizontalAdvance("00:00:00 / 00:00:00"))) + 12);

    bar.controlStack()->resize(800, 30);
    bar.controlStack()->show();
    // Below 70 px the container hides the label; at exactly 70 it comes back.
    bar.timerContainer()->resize(69, 22);
    EXPECT_TRUE(bar.timeLabel()->isHidden());
    bar.timerContainer()->resize(70, 22);
    EXPECT_FALSE(bar.timeLabel()->isHidden());
}

// Pinned to the live edge the play/pause button shows the red record symbol whatever the play state;
// reviewing it is an ordinary play button again, and leaving live mode keeps it so.
TEST(VideoPlayerControlPanel, TheLiveLookFollowsThePin) {
    Panel p;
    p.view.loadVideo(PlayerTest::movie());
    ASSERT_TRUE(PlayerTest::waitUntilReady(p.view));
    p.view.enterLiveMode(
        {}, [] { return 30.0; }, [] { return 0.0; }, [] { return LinkStatus::quiet(); });
    EXPECT_EQ(p.panel.playPauseButton()->symbolName(), "player.record");
    EXPECT_EQ(p.panel.playPauseButton()->tint(), SystemColors::red());
    p.view.togglePlayPause(); // ignored while pinned
    EXPECT_EQ(p.panel.playPauseButton()->symbolName(), "player.record");

    ASSERT_TRUE(p.view.unpinForDVR(std::nullopt));
    EXPECT_EQ(p.panel.playPauseButton()->symbolName(), "player.play");
    // No tint at all, as opposed to another colour: the red belongs to the pinned state and must
    // not outlast it.
    EXPECT_FALSE(p.panel.playPauseButton()->tint());
    p.view.repinToLiveEdge(false);
    EXPECT_EQ(p.panel.playPauseButton()->symbolName(), "player.record");
    p.view.exitLiveMode();
    EXPECT_EQ(p.panel.playPauseButton()->symbolName(), "player.play");
}
