/*
 * Catches key events through an application-wide filter, translates each into a small set of
 * routed keys and offers it to the window's consumers in a fixed order. eventFilter recognises
 * repeated deliveries of one key and reuses the first verdict, while handleKeyEvent does the
 * routing and hands Ctrl keys to routeCommandKey and leftover plain keys to routeHotkey. A true
 * result means that the key is consumed, and false lets Qt carry on with it. The order of the
 * tests is the behaviour: moving one changes which consumer wins a key that several could use.
 */
#include "Input/ui/KeyboardInputHandler.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Controls/ShortcutText.h"
#include "Input/InputRouter.h"
#include "Input/KeyNaming.h"
#include "Input/KeyRoutingTargets.h"
#include "Player/ui/VideoPlayerView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include <optional>

namespace {

// Shared by every handler in the process; it changes only together with a handler's m_installed
// flag, so each installed filter counts once.
int g_installedKeyFilters = 0;

// The keys the routing names. Letters and symbols are the keys the layout types (Qt's key), so Ctrl+Z
// is the key that types "z" whatever its position; Shift with "=" or "]" reports the shifted symbol
// on a US layout and still counts as that key.
enum class RoutedKey {
    other,
    f,
    z,
    c,
    v,
    b,
    d,
    o,
    i,
    n,
    equal,
    bracketRight,
    backslash,
    tab,
    space,
    deleteKey,
    forwardDelete,
    escape,
    left,
    right,
    down,
    up,
    pageDown,
    pageUp,
};

// Reduces Qt's key code to a RoutedKey and leaves the modifiers to the caller. Shift matters only
// for the symbols it produces: "+" with Shift counts as the "=" key, while "+" typed without
// Shift, as on a numeric keypad, is `other`.
RoutedKey routedKey(const QKeyEvent& event) {
    const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
    switch (event.key()) {
    case Qt::Key_F:
        return RoutedKey::f;
    case Qt::Key_Z:
        return RoutedKey::z;
    case Qt::Key_C:
        return RoutedKey::c;
    case Qt::Key_V:
        return RoutedKey::v;
    case Qt::Key_B:
        return RoutedKey::b;
    case Qt::Key_D:
        return RoutedKey::d;
    case Qt::Key_O:
        return RoutedKey::o;
    case Qt::Key_I:
        return RoutedKey::i;
    case Qt::Key_N:
        return RoutedKey::n;
    case Qt::Key_Equal:
        return RoutedKey::equal;
    case Qt::Key_Plus:
        return shift ? RoutedKey::equal : RoutedKey::other;
    case Qt::Key_BracketRight:
        return RoutedKey::bracketRight;
    case Qt::Key_BraceRight:
        return shift ? RoutedKey::bracketRight : RoutedKey::other;
    case Qt::Key_Backslash:
        return RoutedKey::backslash;
    // Qt usually reports Shift+Tab as Key_Backtab, so both codes must give `tab`; the caller tells
    // the directions apart by the Shift flag.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return RoutedKey::tab;
    case Qt::Key_Space:
        return RoutedKey::space;
    // Backspace becomes deleteKey and the Delete key becomes forwardDelete; handleKeyEvent later
    // passes them on under the names "delete" and "backspace".
    case Qt::Key_Backspace:
        return RoutedKey::deleteKey;
    case Qt::Key_Delete:
        return RoutedKey::forwardDelete;
    case Qt::Key_Escape:
        return RoutedKey::escape;
    case Qt::Key_Left:
        return RoutedKey::left;
    case Qt::Key_Right:
        return RoutedKey::right;
    case Qt::Key_Down:
        return RoutedKey::down;
    case Qt::Key_Up:
        return RoutedKey::up;
    case Qt::Key_PageDown:
        return RoutedKey::pageDown;
    case Qt::Key_PageUp:
        return RoutedKey::pageUp;
    default:
        return RoutedKey::other;
    }
}

// Gives the name that handleTrackEditingShortcut expects for an arrow, and an empty string for any
// other key, so callers check the key first.
QString arrowName(RoutedKey key) {
    switch (key) {
    case RoutedKey::left:
        return QStringLiteral("left");
    case RoutedKey::right:
        return QStringLiteral("right");
    case RoutedKey::down:
        return QStringLiteral("down");
    case RoutedKey::up:
        return QStringLiteral("up");
    default:
        return {};
    }
}

bool isArrow(RoutedKey key) {
    return key == RoutedKey::left || key == RoutedKey::right || key == RoutedKey::down ||
           key == RoutedKey::up;
}

// The drawing layer of the active player, when that player is a player view.
AnnotationOverlayView* drawingOverlay(VideoControlActions* player) {
    // The cast gives null for a null player as well as for a player of another type, so both cases
    // end as "no overlay".
    auto* view = dynamic_cast<VideoPlayerView*>(player);
    return view ? view->annotationOverlay() : nullptr;
}

// Filled by position in handleKeyEvent, so the order of the fields must stay command, shift,
// option.
struct Modifiers {
    bool command = false; // Ctrl
    bool shift = false;
    bool option = false; // Alt
};

// The drawing tool a digit key names (1 freehand … 6 text), or none.
std::optional<int> drawingToolIndex(const QKeyEvent& event) {
    const int key = event.key();
    // Relies on Qt's digit codes being consecutive. The result counts from zero: key 1 gives 0,
    // key 3 gives 2 and key 6 gives 5, while 0 and 7 to 9 give none.
    if (key < Qt::Key_1 || key > Qt::Key_6) {
        return std::nullopt;
    }
    return key - Qt::Key_1;
}

// Presentation mode: Space, Escape and the arrows act on the presentation; Down and Page Down (what
// a presentation clicker sends) go to the next item, Up and Page Up back.
bool routePresentationKey(KeyRoutingTargets& window, RoutedKey key, Modifiers mods) {
    // Alt is not looked at, so Alt with one of these keys acts like the key alone. A false result
    // is not final: handleKeyEvent goes on to its ordinary routing.
    if (!mods.command && !mods.shift) {
        switch (key) {
        case RoutedKey::down:
        case RoutedKey::pageDown:
            window.menuNextPresentationItem();
            return true;
        case RoutedKey::up:
        case RoutedKey::pageUp:
            window.menuPreviousPresentationItem();
            return true;
        case RoutedKey::space:
            window.menuPlayPause();
            return true;
        case RoutedKey::escape:
            // Recording is stopped before presentation mode is toggled. This function is reached
            // only while that mode is on, so the toggle here is the way out of it.
            window.stopRecordingIfActive();
            window.menuTogglePresentation();
            return true;
        case RoutedKey::left:
            window.menuPreviousFrame();
            return true;
        case RoutedKey::right:
            window.menuNextFrame();
            return true;
        default:
            return false;
        }
    }
    // Ctrl with Left or Right seeks by half a step size, and Shift added picks the 1.5 variant.
    // Shift with an arrow but no Ctrl falls through to false.
    if (mods.command && (key == RoutedKey::left || key == RoutedKey::right)) {
        const bool forward = key == RoutedKey::right;
        if (mods.shift) {
            forward ? window.menuSeekForward1_5() : window.menuSeekBackward1_5();
        } else {
            forward ? window.menuSeekForwardHalf() : window.menuSeekBackwardHalf();
        }
        return true;
    }
    return false;
}

// Delete: the first consumer that acts takes the key; the player's drawings come third, and last are
// cleared whether or not there are any.
bool routeDelete(KeyRoutingTargets& window, VideoControlActions* player, const QString& keyName,
                 Qt::KeyboardModifiers modifiers) {
    // The short-circuit matters: the second deletion is tried only if the first reports that it
    // did nothing, so one key press never deletes from both.
    if (window.deleteSelectedAnnotation() || window.deleteSelectedStopFrame()) {
        return true;
    }
    AnnotationOverlayView* overlay = drawingOverlay(player);
    if (overlay && overlay->hasAnyAnnotations()) {
        overlay->clearAnnotations();
        return true;
    }
    if (window.deleteSelectedStackClips() || window.deleteSelectedReportCell()) {
        return true;
    }
    // The track consumer is asked only when it claims the Delete key, and it may still decline, in
    // which case the build mode gets its turn.
    if (window.shouldTrackHandleDeleteKey() && window.handleTrackEditingShortcut(keyName, modifiers)) {
        return true;
    }
    if (window.shouldBuildModeHandleDeleteKey() && window.handleBuildModeDeleteKey()) {
        return true;
    }
    // Reached only when every consumer above declined. With an overlay the key is therefore always
    // taken; without one, for example with no active player, it is left to the rest of the
    // application.
    if (overlay) {
        overlay->clearAnnotations();
        return true;
    }
    return false;
}

} // namespace

KeyboardInputHandler::KeyboardInputHandler(InputRouter* router, QWidget* view, QObject* parent)
    : QObject(parent)
    , m_router(router)
    , m_view(view) {
    // Without a view there is nothing to connect to, and windowIsActive() then answers false, so
    // no key is routed.
    if (view) {
        // A window that goes away takes its filter with it, even when its controller lingers.
        connect(view, &QObject::destroyed, this, &KeyboardInputHandler::removeKeyEventMonitoring);
    }
}

KeyboardInputHandler::~KeyboardInputHandler() {
    removeKeyEventMonitoring();
}

void KeyboardInputHandler::setupKeyEventMonitoring() {
    // The flag keeps the count right when this is called twice, and qApp is null when no
    // application object exists. In that case m_installed stays false, so a later call can still
    // install.
    if (m_installed || !qApp) {
        return;
    }
    qApp->installEventFilter(this);
    m_installed = true;
    ++g_installedKeyFilters;
}

void KeyboardInputHandler::removeKeyEventMonitoring() {
    if (!m_installed) {
        return;
    }
    // The application object may already be gone during shutdown. The flag and the count are
    // updated even then, so the destructor can call this after the `destroyed` signal did without
    // counting down twice.
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    m_installed = false;
    --g_installedKeyFilters;
}

int KeyboardInputHandler::installedFilterCount() {
    return g_installedKeyFilters;
}

// Leaves out the event type on purpose of the comparison in eventFilter: a ShortcutOverride and
// the KeyPress that follows it must compare equal. The timestamp and the auto-repeat flag keep
// separate presses and held-key repeats apart.
KeyboardInputHandler::KeySignature KeyboardInputHandler::signatureOf(const QKeyEvent& event) {
    return KeySignature{event.key(), static_cast<int>(event.modifiers().toInt()), event.nativeScanCode(),
                        event.timestamp(), event.isAutoRepeat()};
}

bool KeyboardInputHandler::eventFilter(QObject* watched, QEvent* event) {
    (void)watched;
    const QEvent::Type type = event->type();
    // Forgetting the last key on release makes the next press route afresh even if its signature
    // happens to be identical, as with events that carry no timestamp. Releases themselves are
    // never swallowed.
    if (type == QEvent::KeyRelease) {
        m_hasLastKey = false;
        return false;
    }
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
        return false;
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // A modifier pressed alone is no key of its own here: it only changes the next key.
    if (ShortcutText::isModifierKey(keyEvent->key())) {
        return false;
    }
    const KeySignature signature = signatureOf(*keyEvent);
    // Only the first delivery of a key is routed. For example, Space arrives as ShortcutOverride
    // and toggles playback; the KeyPress has the same signature and reuses m_lastKeyTaken, so
    // playback is not toggled back.
    if (!m_hasLastKey || !(signature == m_lastKey)) {
        m_lastKeyTaken = handleKeyEvent(*keyEvent);
        m_lastKey = signature;
        m_hasLastKey = true;
    }
    // Keys that nobody took must pass unaccepted, so that menu shortcuts and the focus widget
    // still get them.
    if (!m_lastKeyTaken) {
        return false;
    }
    // Accepting the override keeps the menus' shortcuts from firing; the key press that Qt then
    // delivers is swallowed here.
    keyEvent->accept();
    return true;
}

bool KeyboardInputHandler::windowIsActive() const {
    // An open popup, such as a menu or a combo box list, keeps its own keys. m_view is a QPointer,
    // so a destroyed view also ends here.
    if (!m_view || QApplication::activePopupWidget()) {
        return false;
    }
    QWidget* active = QApplication::activeWindow();
    // Compares top-level windows, so a dialog that is active in front of the player window keeps
    // its keys.
    return active && active == m_view->window();
}

// Tells whether typing belongs to the focused widget. A combo box counts only while it is
// editable; focus on a plain one does not stop the routing.
bool KeyboardInputHandler::focusIsTextInput() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return false;
    }
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus)) {
        return true;
    }
    auto* combo = qobject_cast<QComboBox*>(focus);
    return combo && combo->isEditable();
}

QString KeyboardInputHandler::keyString(const QKeyEvent& event) {
    return KeyNaming::keyString(event.key(), event.nativeScanCode());
}

QStringList KeyboardInputHandler::shortcutCandidates(const QKeyEvent& event) {
    return KeyNaming::shortcutCandidates(event.key(), event.modifiers(), event.nativeScanCode());
}

bool KeyboardInputHandler::dispatchCodingShortcut(const QKeyEvent& event) {
    KeyRoutingTargets* window = m_router ? m_router->keyRoutingTargets() : nullptr;
    if (!window) {
        return false;
    }
    // Candidates are tried in the order KeyNaming lists them and the first one accepted ends the
    // search, so a key triggers at most one coding shortcut here.
    for (const QString& candidate : shortcutCandidates(event)) {
        if (window->handleCodingShortcut(candidate)) {
            return true;
        }
    }
    return false;
}

bool KeyboardInputHandler::handleKeyEvent(const QKeyEvent& event) {
    KeyRoutingTargets* window = m_router ? m_router->keyRoutingTargets() : nullptr;
    // Also establishes that m_router is not null, which the later uses of m_router in this method
    // rely on.
    if (!window || !windowIsActive()) {
        return false;
    }
    // Must come before every consumer: otherwise typing a letter, a space or Delete in a text
    // field would trigger window actions.
    if (window->keepKeyForDrawingTextEditor() || focusIsTextInput()) {
        return false;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const Modifiers mods{modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier),
                         modifiers.testFlag(Qt::AltModifier)};
    const RoutedKey key = routedKey(event);

    // Tested before the presentation keys, whose Escape would stop a recording instead of
    // cancelling the countdown. Modifiers are ignored, and presentation mode is left in the same
    // key press if it is on.
    if (key == RoutedKey::escape && window->isRecordingCountingDown()) {
        window->cancelPendingRecordingStart();
        if (window->isPresentationModeEnabled()) {
            window->menuTogglePresentation();
        }
        return true;
    }
    // The platform reports no Fn key here, so Ctrl+Shift+F alone toggles presentation.
    if (key == RoutedKey::f && mods.command && mods.shift) {
        window->menuTogglePresentation();
        return true;
    }
    // Keys the presentation declines continue below, so Ctrl+Z, for instance, still undoes while
    // presenting.
    if (window->isPresentationModeEnabled() && routePresentationKey(*window, key, mods)) {
        return true;
    }
    // Outside the stack context, Ctrl+] goes on to routeCommandKey, which offers it to the coding
    // shortcuts.
    if (mods.command && key == RoutedKey::bracketRight &&
        window->videoInputContext() == VideoInputContext::stack) {
        mods.shift ? window->addTitleCardAtPlayhead() : window->splitClipAtPlayhead();
        return true;
    }
    if ((key == RoutedKey::deleteKey || key == RoutedKey::forwardDelete) && !mods.command && !mods.shift) {
        const QString name =
            key == RoutedKey::deleteKey ? QStringLiteral("delete") : QStringLiteral("backspace");
        // Handled before the player check because most deletions need no player; routeDelete
        // accepts null. Its answer is final, so an unclaimed Delete does not reach the hotkeys.
        return routeDelete(*window, m_router->activePlayerForInput(), name, modifiers);
    }

    VideoControlActions* player = m_router->activePlayerForInput();
    // From here on every key needs an active player, even those that act only on the window, such
    // as Tab or undo.
    if (!player) {
        return false;
    }
    // Takes the key only if there was a search to clear; otherwise Escape goes on to the track
    // editing and selection steps.
    if (key == RoutedKey::escape && !mods.command && !mods.shift && window->clearLabelSearchByHover()) {
        return true;
    }
    if (mods.command) {
        // RoutedKey is local to this source file, so the header can declare the parameter only as
        // an int; routeCommandKey casts it back.
        return routeCommandKey(event, *window, *player, static_cast<int>(key), mods.shift);
    }
    // Track editing gets first claim on Escape and the arrows. When it takes Left or Right, the
    // frame stepping further down does not happen. The arrows are offered with or without Shift,
    // Escape only without it.
    if (window->shouldTrackHandleDeleteKey()) {
        const bool editingKey = (key == RoutedKey::escape && !mods.shift) || isArrow(key);
        const QString name = key == RoutedKey::escape ? QStringLiteral("escape") : arrowName(key);
        if (editingKey && window->handleTrackEditingShortcut(name, modifiers)) {
            return true;
        }
    }
    if (mods.shift) {
        switch (key) {
        case RoutedKey::equal:
            window->addNewRowByHover();
            return true;
        case RoutedKey::o:
            window->extendEndTimeSmall();
            return true;
        case RoutedKey::i:
            window->extendStartTimeSmall();
            return true;
        case RoutedKey::tab:
            window->navigateToPreviousTag(mods.option);
            return true;
        case RoutedKey::left:
        case RoutedKey::right:
        case RoutedKey::down:
        case RoutedKey::up:
            // Shift with an arrow ends here whatever the answer, so it never steps frames; an
            // arrow that track editing declines is left to the focus widget.
            return window->handleTrackEditingShortcut(arrowName(key), modifiers);
        default:
            // Shifted keys do not go through routeHotkey, so Shift with a digit picks no drawing
            // tool and Shift+N opens no note.
            return dispatchCodingShortcut(event);
        }
    }
    switch (key) {
    case RoutedKey::equal:
        window->addSelectedTagToStack();
        return true;
    case RoutedKey::bracketRight:
        window->addStopFrameAtPlayhead();
        return true;
    case RoutedKey::backslash:
        // Only the stack context uses this key; elsewhere it is released without being offered to
        // the tag-button hotkeys.
        if (window->videoInputContext() != VideoInputContext::stack) {
            return false;
        }
        window->toggleStackMode();
        return true;
    case RoutedKey::tab:
        window->navigateToNextTag(mods.option);
        return true;
    case RoutedKey::space:
        player->togglePlayPause();
        return true;
    case RoutedKey::escape:
        // Escape counts as taken only if a selection was cleared, so an idle Escape still reaches
        // the rest of the application.
        return window->clearTrackSelectionByEscape();
    case RoutedKey::left:
        player->previousFrame();
        return true;
    case RoutedKey::right:
        player->nextFrame();
        return true;
    case RoutedKey::down:
    case RoutedKey::up:
        // Plain Up and Down that track editing did not take are released here, so they never reach
        // the coding shortcuts.
        return false;
    default:
        break;
    }
    return routeHotkey(event, *window, key == RoutedKey::n);
}

bool KeyboardInputHandler::routeCommandKey(const QKeyEvent& event, KeyRoutingTargets& window,
                                           VideoControlActions& player, int routed, bool shift) {
    const auto key = static_cast<RoutedKey>(routed);
    // Alt+Tab belongs to the window manager, so Ctrl+Tab and Ctrl+Shift+Tab also move between tag
    // starts and ends.
    if (key == RoutedKey::tab) {
        shift ? window.navigateToPreviousTag(true) : window.navigateToNextTag(true);
        return true;
    }
    // Each shifted combination needs its own case here: an unlisted one goes to the coding
    // shortcuts and does not fall back to the unshifted action below.
    if (shift) {
        switch (key) {
        case RoutedKey::z:
            window.globalRedo();
            return true;
        case RoutedKey::b:
            window.switchToTagMode();
            return true;
        case RoutedKey::o:
            window.extendTagEndTime();
            return true;
        case RoutedKey::i:
            window.extendTagStartTime();
            return true;
        case RoutedKey::right:
            player.seek(Direction::forward, 1.5);
            return true;
        case RoutedKey::left:
            player.seek(Direction::backward, 1.5);
            return true;
        default:
            return dispatchCodingShortcut(event);
        }
    }
    switch (key) {
    case RoutedKey::z:
        window.globalUndo();
        return true;
    case RoutedKey::c:
        // One copy at most takes place: a selected annotation wins over selected stack clips. If
        // neither is copied, the false result lets a menu or the focus widget handle Ctrl+C.
        return window.copySelectedAnnotation() || window.copySelectedStackClips();
    case RoutedKey::v:
        // Tried in this order until one succeeds, so a pasted annotation keeps an image or stack
        // clips from being pasted by the same key press.
        return window.pasteAnnotation() || window.pasteImageInStopFrame() || window.pasteStackClips();
    case RoutedKey::b:
        window.switchToBuildMode();
        return true;
    case RoutedKey::d:
        // The tag being edited is copied; without one the key may still be a tag button's hotkey.
        if (window.hasTagForBoundaryEdit()) {
            window.duplicateTag();
            return true;
        }
        return dispatchCodingShortcut(event);
    case RoutedKey::o:
        window.setTagEndTimeToPlayhead();
        return true;
    case RoutedKey::i:
        window.setTagStartTimeToPlayhead();
        return true;
    case RoutedKey::right:
        player.seek(Direction::forward, 0.5);
        return true;
    case RoutedKey::left:
        player.seek(Direction::backward, 0.5);
        return true;
    default:
        return dispatchCodingShortcut(event);
    }
}

bool KeyboardInputHandler::routeHotkey(const QKeyEvent& event, KeyRoutingTargets& window, bool isNoteKey) {
    // While the user draws, the digits are the drawing tools' keys; a tag button that shares one
    // would otherwise take it (and with it the stop frame on screen).
    if (const std::optional<int> tool = drawingToolIndex(event);
        tool && window.digitKeysChooseDrawingTools()) {
        // The index is zero-based: pressing 3 selects tool 2. Digits reach this branch only while
        // digitKeysChooseDrawingTools() holds; otherwise they stay available as hotkeys.
        window.selectDrawingTool(*tool);
        return true;
    }
    if (dispatchCodingShortcut(event)) {
        return true;
    }
    // The candidates come first, then the plain text of the key as a second chance. An empty text
    // is not offered.
    const QString text = keyString(event);
    if (!text.isEmpty() && window.handleCodingShortcut(text)) {
        return true;
    }
    // The note action comes last, so a tag button that uses "n" as its hotkey wins over editing a
    // note.
    if (!isNoteKey) {
        return false;
    }
    // In the stack context only a selected clip's note can be edited. Without a selected clip the
    // key is released and does not fall back to the tag's note.
    if (window.videoInputContext() == VideoInputContext::stack) {
        if (window.hasSelectedStackClip()) {
            window.editStackClipNote();
            return true;
        }
        return false;
    }
    if (window.hasTagForBoundaryEdit()) {
        window.editTrackTagNote();
        return true;
    }
    return false;
}
