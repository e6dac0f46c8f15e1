#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

// The running recording's item in the desktop's status area: a pulsing red dot (a steady pause
// symbol while paused) and its clock, with a menu to pause or resume, discard or stop. Where the
// desktop has no status area it is a small frameless window at the top of the screen, in the strip
// of the menu bar right of its menus, which the screen capture leaves out like the countdown. It keeps its
// own wall-clock time with the pauses left out and reports the user's choices through its callbacks; the
// owner answers a pause with setPaused(). Main thread.
class RecordingStatusItem {
public:
    RecordingStatusItem();
    ~RecordingStatusItem();
    RecordingStatusItem(const RecordingStatusItem&) = delete;
    RecordingStatusItem& operator=(const RecordingStatusItem&) = delete;

    // The menu's choices, and its opening and closing (installed by the recording's coordinator).
    std::function<void()> onStop;
    std::function<void()> onPauseToggle;
    std::function<void()> onDiscard;
    std::function<void()> onMenuOpen;
    std::function<void()> onMenuClose;
    // Seconds of a monotonic clock; the steady clock unless a test sets it.
    std::function<double()> clock;
    // The recording's own length in seconds, when its owner has one (a live capture: the length the
    // player's LIVE badge shows): the item then shows that instead of its wall clock, so the two
    // never disagree. Unset, or none: the wall clock with the pauses left out.
    std::function<std::optional<double>()> elapsedProvider;

    // Shows the item with its clock at 00:00; nothing when shown already.
    void show();
    void setPaused(bool paused);
    // Removes the item and resets the clock; the file of the recording, or none, is not used.
    void hide(const std::optional<QString>& outputPath = std::nullopt);

    bool isShown() const;
    double currentElapsed() const;
    QMenu* menu() const { return m_menu.get(); }
    QAction* pauseAction() const { return m_pauseAction; }
    QString headerText() const;
    // The frameless window used without a status area, or null.
    QWidget* fallbackWindow() const;

    // " 03:27 ": minutes (never cut to two digits) and seconds, a blank on each side.
    static QString title(double elapsedSeconds);
    // "Elapsed  03:27" or "Paused  03:27".
    static QString headerTitle(double elapsedSeconds, bool paused);
    // Windows with this property set to true are left out of every screen recording.
    static constexpr const char* kCaptureExcludedProperty = "zentuCaptureExcluded";

private:
    double now() const;
    void refresh();

    std::unique_ptr<QMenu> m_menu;
    QAction* m_headerAction = nullptr;
    QAction* m_pauseAction = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QTimer> m_timer;
    std::optional<double> m_recordingStart;
    std::optional<double> m_pauseStart;
    double m_totalPaused = 0;
    bool m_paused = false;
    bool m_pulseDim = false;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0); // queued menu choices check it
};
