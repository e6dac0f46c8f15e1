#pragma once

#include "Input/InputRouter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class KeyboardInputHandler;
class MinimalisticToolPicker;
class QGesture;
class QPushButton;
class TrackpadGestureHandler;
class VideoControlActions;
class VideoPlayerControlPanel;
class VideoPlayerView;

// The compare view: two players side by side, each with its own control panel and an open button
// above it, and one drawing-tool picker driving the drawing overlays of both. The players are
// independent (time, rate and play state); the view touches no project, tag or stack data. Scroll and
// pan scrubbing go to the player pointed at (else the one with media); keys pass to the window's
// normal handling, as the key routing acts only for a project window. Main thread.
class SplitViewController : public QObject, public InputRouter {
    Q_OBJECT
public:
    enum class Side { left, right };

    explicit SplitViewController(QObject* parent = nullptr);
    ~SplitViewController() override;

    // Opens a new compare window of its own and shows it; it is deleted when closed.
    static QWidget* openWindow();

    // The root view; built with the players, panels and picker on first use.
    QWidget* view();

    VideoPlayerView* leftPlayer() const;
    VideoPlayerView* rightPlayer() const;
    VideoPlayerControlPanel* leftControlPanel() const { return m_leftControlPanel.get(); }
    VideoPlayerControlPanel* rightControlPanel() const { return m_rightControlPanel.get(); }
    MinimalisticToolPicker* toolPicker() const;
    QPushButton* openButton(Side side) const;

    // The actions of the two open buttons: ask for a video and load it into that side.
    void openLeftVideo();
    void openRightVideo();

    // Where scrubbing goes: the player under the pointer, else the one with media (left first),
    // else none.
    VideoControlActions* activePlayerForInput() override;
    // A two-finger pan over the view; true when it scrubbed.
    bool handlePanGesture(QGesture* gesture);

    // Asks for one video file: the panel's title and the extensions offered; the completion gets the
    // chosen file, or nothing when cancelled. Tests replace it. Unset: a file dialog without parent.
    std::function<void(const QString& title, const QStringList& extensions,
                       std::function<void(std::optional<QUrl>)> completion)>
        openPanelPresenter;

private:
    friend class SplitContainerView;

    void loadView();
    void setupSplitView();
    void setupControls();
    void setupInputHandlers();
    void layoutViews();
    void viewDidAppear();
    void openVideo(Side side);
    void presentOpenPanel(const QString& title, const QStringList& extensions,
                          std::function<void(std::optional<QUrl>)> completion);

    QPointer<QWidget> m_view;
    QPointer<MinimalisticToolPicker> m_toolPicker;
    QPointer<VideoPlayerView> m_leftPlayer;
    QPointer<VideoPlayerView> m_rightPlayer;
    QPointer<QPushButton> m_openLeftButton;
    QPointer<QPushButton> m_openRightButton;
    std::unique_ptr<VideoPlayerControlPanel> m_leftControlPanel;
    std::unique_ptr<VideoPlayerControlPanel> m_rightControlPanel;
    // Created after both players; they hold this controller as their router.
    std::unique_ptr<KeyboardInputHandler> m_keyboardHandler;
    std::unique_ptr<TrackpadGestureHandler> m_trackpadHandler;
};
