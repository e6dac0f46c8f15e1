/*
 * Builds the play button's context menu and carries out what is chosen there. The check marks are
 * set from the player view's state and from ScrubSettings while the menu is built, so a menu has
 * to be built anew for each opening. A chosen speed goes to the view's state, to a player that is
 * playing and to the panel's badge; a chosen swipe mode goes to the settings alone.
 */
#include "Player/ui/PlayPauseButton.h"

#include "Platform/Media/Player.h"
#include "Player/ScrubSettings.h"
#include "Player/TransportArithmetic.h"
#include "Player/ui/VideoPlayerControlPanel.h"
#include "Player/ui/VideoPlayerView.h"
#include "Utilities/SystemColors.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>

namespace {

// A disabled item whose title reads as a small section heading.
void addSectionHeader(QMenu* menu, const QString& title) {
    QAction* header = menu->addAction(title);
    header->setEnabled(false);
    QFont font = header->font();
    font.setWeight(QFont::DemiBold);
    font.setPixelSize(11);
    header->setFont(font);
}

} // namespace

PlayPauseButton::PlayPauseButton(QWidget* parent)
    : HoverButton(QStringLiteral("player.play"), parent) {}

// The menu is a child of the button, so a caller that pops it up also sets WA_DeleteOnClose;
// without that, each opening would leave one more menu alive until the button goes.
QMenu* PlayPauseButton::buildMenu() {
    if (!controlPanel || !controlPanel->playerView()) {
        return nullptr;
    }
    VideoPlayerView* view = controlPanel->playerView();
    auto* menu = new QMenu(QStringLiteral("Playback"), this);
    addSectionHeader(menu, QStringLiteral("Playback Speed"));
    const std::pair<const char*, float> rates[] = {{"0.5×", 0.5f}, {"1×", 1.0f}, {"2×", 2.0f}, {"4×", 4.0f}};
    for (const auto& [title, rate] : rates) {
        QAction* action = menu->addAction(QString::fromUtf8(title));
        action->setCheckable(true);
        // An exact comparison works because 0.5, 1, 2 and 4 have exact float values; at a speed
        // set elsewhere, such as 1.5, no entry is checked.
        action->setChecked(view->playerState.playbackRate == rate);
        action->setData(rate);
        connect(action, &QAction::triggered, this, [this, rate = rate] { setPlaybackRate(rate); });
    }
    menu->addSeparator();
    addSectionHeader(menu, QStringLiteral("Trackpad Scrubbing"));
    const ScrubAxisMode mode = ScrubSettings::axisMode();
    const std::pair<const char*, ScrubAxisMode> modes[] = {
        {"Left and Right Only", ScrubAxisMode::horizontalOnly},
        {"Left/Right and Up/Down", ScrubAxisMode::bothAxes}};
    for (const auto& [title, value] : modes) {
        QAction* action = menu->addAction(QString::fromUtf8(title));
        action->setCheckable(true);
        action->setChecked(mode == value);
        const QString raw = ScrubSettings::rawValue(value);
        action->setData(raw);
        connect(action, &QAction::triggered, this, [this, raw] { setScrubAxisMode(raw); });
    }
    return menu;
}

void PlayPauseButton::setPlaybackRate(float rate) {
    if (!controlPanel || !controlPanel->playerView()) {
        return;
    }
    VideoPlayerView* view = controlPanel->playerView();
    Platform::Media::Player* player = view->player();
    // Without a loaded item there is no length to judge by, so only a negative rate is raised to
    // 0. With an item, the result also depends on whether its length is definite.
    float effective = std::max(rate, 0.0f);
    if (player && player->currentItem()) {
        const Platform::MediaTime length = player->currentItem()->duration();
        effective = TransportArithmetic::effectivePlaybackRate(rate, !length.isIndefinite());
    }
    view->playerState.playbackRate = effective;
    // While paused only the state takes the new speed; the player's own rate is left alone.
    if (view->playerState.isPlaying && player) {
        player->setRate(effective);
    }
    controlPanel->updateRateBadge();
}

void PlayPauseButton::setScrubAxisMode(const QString& raw) {
    ScrubSettings::setAxisMode(raw);
}

void PlayPauseButton::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildMenu();
    if (!menu) {
        HoverButton::contextMenuEvent(event);
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
