#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>

class InputRouter;
class KeyRoutingTargets;
class QKeyEvent;
class VideoControlActions;
class QWidget;

// The key-down routing of one window. It watches every key event of the application through an
// application event filter, acts only while its window is the active window, and offers a key to the
// window's consumers in a fixed order (text editing, recording and presentation keys, Delete,
// playback, timeline and stack keys, tag-button hotkeys); the first that takes it ends the routing
// and the event is swallowed, otherwise it goes on to the menus and the focus widget.
//
// Keys are routed at QEvent::ShortcutOverride, which Qt sends before it looks for a menu shortcut, so
// a key the routing takes never fires a menu item; the KeyPress that follows is then swallowed
// without being routed again. Main thread.
class KeyboardInputHandler : public QObject {
    Q_OBJECT
public:
    // `router` owns the handler and outlives it; `view` is the router's view, whose window must be
    // active for a key to be routed. Nothing is installed until setupKeyEventMonitoring().
    KeyboardInputHandler(InputRouter* router, QWidget* view, QObject* parent = nullptr);
    // Removes the filter if it is installed.
    ~KeyboardInputHandler() override;

    // Installs the application event filter; a second call changes nothing. The filter is removed by
    // removeKeyEventMonitoring(), when the view is destroyed, and when the handler is.
    void setupKeyEventMonitoring();
    void removeKeyEventMonitoring();
    bool isMonitoring() const { return m_installed; }

    // The routing of one key-down event: true when a consumer took it.
    bool handleKeyEvent(const QKeyEvent& event);
    // Offers the key to the tag window's coding shortcuts under each candidate string in turn.
    bool dispatchCodingShortcut(const QKeyEvent& event);

    // The text of the event's key and the shortcut strings it may match.
    static QString keyString(const QKeyEvent& event);
    static QStringList shortcutCandidates(const QKeyEvent& event);

    // How many key filters are installed in the application right now (one per open window).
    static int installedFilterCount();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct KeySignature {
        int key = 0;
        int modifiers = 0;
        std::uint32_t nativeScanCode = 0;
        quint64 timestamp = 0;
        bool autoRepeat = false;
        friend bool operator==(const KeySignature&, const KeySignature&) = default;
    };
    static KeySignature signatureOf(const QKeyEvent& event);

    bool routeCommandKey(const QKeyEvent& event, KeyRoutingTargets& window, VideoControlActions& player,
                         int routed, bool shift);
    bool routeHotkey(const QKeyEvent& event, KeyRoutingTargets& window, bool isNoteKey);
    bool windowIsActive() const;
    bool focusIsTextInput() const;

    InputRouter* m_router = nullptr;
    QPointer<QWidget> m_view;
    bool m_installed = false;
    // The last key routed and whether it was taken: the same key arrives as ShortcutOverride, then
    // as KeyPress, and again for every parent widget it propagates to; it is routed only once.
    bool m_hasLastKey = false;
    KeySignature m_lastKey;
    bool m_lastKeyTaken = false;
};
