/*
 * Plays captured clips from a list: selecting a row builds a fresh player limited to that clip's
 * range and points the video view, slider and button at it. A row's position doubles as an index
 * into m_clips, so the list and the vector have to grow together in the same order. Position
 * travels both ways between slider and player, and suppressValueChangedCallback marks the moves
 * that come from the player's side so that they don't turn into seeks. The button's look is
 * derived from the player's rate and not stored separately.
 */
#include "App/PlaylistWindowController.h"

#include "Controls/ui/DynamicSlider.h"
#include "Controls/ui/SymbolImage.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/ui/PlayerView.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QSplitter>
#include <QToolButton>

#include <charconv>

using Platform::MediaTime;
using Platform::Media::Player;
using Platform::Media::PlayerItem;

namespace {

QIcon symbolIcon(const QString& name) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolImage::paint(painter, name, QRectF(4, 4, 24, 24), Qt::white);
    return QIcon(pixmap);
}

} // namespace

// Rounds to one decimal, unlike the list rows: a start of 12.34 reads "12.3s" here and "12.34s" in
// rowText().
QString Clip::description() const {
    return QStringLiteral("%1s - %2s")
        .arg(QString::number(startTime.seconds(), 'f', 1), QString::number(endTime.seconds(), 'f', 1));
}

// Without a precision argument, to_chars writes the shortest text that reads back as the same
// double, so 15.5 gives "15.5" but 12.0 gives "12", which then gains ".0". The buffer is ample for
// that form, so the error code isn't checked.
QString PlaylistWindowController::secondsText(double seconds) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), seconds);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // Exponents ("e") and the words "nan" and "inf" must not get a fraction appended.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1Char('n')) && !text.contains(QLatin1Char('i'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

PlaylistWindowController::PlaylistWindowController()
    : QWidget(nullptr, Qt::Window) {
    setWindowTitle(QStringLiteral("Clip Playlist"));
    resize(800, 600);

    auto* top = new QWidget;
    m_previewPlayerView = new Platform::Media::PlayerView(top);
    m_playPauseButton = new QToolButton(top);
    m_playPauseButton->setAutoRaise(true);
    m_playPauseButton->setIconSize(QSize(18, 18));
    m_playPauseButton->setToolTip(QStringLiteral("Play / Pause"));
    connect(m_playPauseButton, &QToolButton::clicked, this, [this] { togglePlayPause(); });
    m_positionSlider = new DynamicSlider(top);
    // The slider exists before the first clip is played, hence the null check. Its range is in
    // source seconds, so the value goes to the player without an offset.
    m_positionSlider->onValueChanged = [this](double seconds) {
        if (m_previewPlayer) {
            m_previewPlayer->seek(MediaTime::fromSeconds(seconds));
        }
    };
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(8, 4, 8, 4);
    controls->addWidget(m_playPauseButton);
    controls->addWidget(m_positionSlider, 1);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addWidget(m_previewPlayerView, 1);
    topLayout->addLayout(controls);

    m_tableView = new QListWidget;
    m_tableView->setObjectName(QStringLiteral("ClipColumn"));
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_tableView, &QListWidget::itemSelectionChanged, this, [this] { selectionChanged(); });

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setHandleWidth(1);
    split->addWidget(top);
    split->addWidget(m_tableView);
    split->setSizes({400, 200});
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(split);
    refreshControls();
}

PlaylistWindowController::~PlaylistWindowController() {
    // Members are destroyed before the QWidget base deletes its child widgets, so the view would
    // outlive m_previewPlayer and has to let go of it first.
    m_previewPlayerView->setPlayer(nullptr);
}

void PlaylistWindowController::addClip(const Clip& clip) {
    m_clips.push_back(clip);
    // The clip is stored first because rowText() looks it up by index: with one clip stored, index
    // 0 gives "Clip 1".
    m_tableView->addItem(rowText(m_clips.size() - 1));
}

// An index past the end throws std::out_of_range, through at().
QString PlaylistWindowController::rowText(size_t index) const {
    const Clip& clip = m_clips.at(index);
    return QStringLiteral("Clip %1: %2s - %3s")
        .arg(index + 1)
        .arg(secondsText(clip.startTime.seconds()), secondsText(clip.endTime.seconds()));
}

void PlaylistWindowController::selectionChanged() {
    const QList<QListWidgetItem*> selected = m_tableView->selectedItems();
    if (selected.isEmpty()) {
        return; // a cleared selection keeps the preview
    }
    const int row = m_tableView->row(selected.front());
    // Checked for negative before the cast, which would turn -1 into a huge index.
    if (row < 0 || size_t(row) >= m_clips.size()) {
        return;
    }
    playClip(m_clips[size_t(row)]);
}

void PlaylistWindowController::playClip(const Clip& clip) {
    std::shared_ptr<PlayerItem> item = PlayerItem::create(clip.sourceURL);
    item->setForwardPlaybackEndTime(clip.endTime);
    item->setReversePlaybackEndTime(clip.startTime);
    // The assignment below destroys the previous player, so the view is detached from it
    // beforehand.
    m_previewPlayerView->setPlayer(nullptr);
    m_previewPlayer = std::make_unique<Player>();
    // Connected anew for each clip, since the earlier connection ended with its player.
    connect(m_previewPlayer.get(), &Player::rateChanged, this, [this] { refreshControls(); });
    m_previewPlayer->replaceCurrentItem(item);
    m_previewPlayerView->setPlayer(m_previewPlayer.get());
    m_positionSlider->suppressValueChangedCallback = true;
    // A clip from 12.0 to 15.5 puts the slider's left end at 12.0, not 0.
    m_positionSlider->setRange(clip.startTime.seconds(), clip.endTime.seconds());
    m_positionSlider->setDoubleValue(clip.startTime.seconds());
    m_positionSlider->suppressValueChangedCallback = false;
    m_timeObserver = m_previewPlayer->addPeriodicTimeObserver(MediaTime(1, 30), [this](MediaTime time) {
        // A time that isn't numeric leaves the slider where it stood.
        if (time.isNumeric()) {
            m_positionSlider->suppressValueChangedCallback = true;
            m_positionSlider->setDoubleValue(time.seconds());
            m_positionSlider->suppressValueChangedCallback = false;
        }
    });
    // Playback would otherwise begin at the new item's own position instead of the clip's start.
    m_previewPlayer->seek(clip.startTime);
    m_previewPlayer->play();
    refreshControls();
}

void PlaylistWindowController::togglePlayPause() {
    if (!m_previewPlayer) {
        return;
    }
    // Any nonzero rate counts as playing, reverse included.
    if (m_previewPlayer->rate() != 0) {
        m_previewPlayer->pause();
    } else {
        m_previewPlayer->play();
    }
    refreshControls();
}

// Also runs from the constructor, where no player exists yet: both controls are then disabled and
// the play symbol is shown.
void PlaylistWindowController::refreshControls() {
    const bool playing = m_previewPlayer && m_previewPlayer->rate() != 0;
    m_playPauseButton->setEnabled(m_previewPlayer != nullptr);
    m_playPauseButton->setIcon(
        symbolIcon(playing ? QStringLiteral("player.pause") : QStringLiteral("player.play")));
    m_positionSlider->setEnabled(m_previewPlayer != nullptr);
}
