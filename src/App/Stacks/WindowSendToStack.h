#pragma once

#include "Stack/StackTypes.h"
#include "Track/TrackStackTransfer.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MainWindowContext;
class ProjectDocument;
class QMenu;
class SendToStackCoordinator;
struct SendToStackTarget;

// Send to Stack, the sending window's side: the submenu of destinations in the context menus of
// stack clips and timeline tags, the selection to send, the hand-over to a coordinator with its
// progress on the stack's edit bar, and the alerts at the end. Owns the send in progress (one at a
// time). The receiving window merges the sent package itself. Main thread only; the menu's items and
// the send's completion hold the feature weakly.
class WindowSendToStack : public QObject {
    Q_OBJECT
public:
    explicit WindowSendToStack(MainWindowContext& context);

    // Where the selection to send comes from: the stack editor's selected clips or the timeline's
    // selected tags.
    enum class SendToStackOrigin { stackSelection, trackSelection };
    // One open project window, as the menu of destinations sees it.
    struct SendToStackWindow {
        ProjectDocument* document = nullptr;
        QPointer<QObject> controller; // the window's controller; a window without one is left out
        QString title;                // the window's title
    };

    // --- what the window installs ----------------------------------------------------------------------
    // The open project windows in the shell's order, this one among them. The window installs itself
    // alone; the shell replaces that with its project windows. Unset: no destination.
    std::function<std::vector<SendToStackWindow>()> sendToStackWindowsProvider;
    // The receiving window (a destination's `controller`) merges the sent project into its own as
    // one undoable step, showing the stack named last.
    std::function<void(QObject* receiver, const ProjectDocument& foreign, ProjectDocument& into,
                       const QString& actionName, const QString& stackName)>
        onAppendToReceiver;
    // The sent clips arrived: the receiving window selects them and comes to the front.
    std::function<void(QObject* receiver, const QSet<QUuid>& sentItemIds)> onSentClipsArrived;
    // The timeline's selected tags to send, with the timeline's row order. Unset: none.
    std::function<TrackStackTransfer::ResolvedSelection()> trackSelectionProvider;
    // A stack alert on the window (message, informative text).
    std::function<void(const QString& message, const QString& informativeText)> onAlert;

    // This window's project document; none outside a project.
    ProjectDocument* sendToStackDocument() const;
    // Every stack of every open project except the one this window works in, grouped by window in
    // the shell's order and sorted by name within a window.
    std::vector<SendToStackTarget> sendToStackTargets();
    // The "Send to Stack" submenu, built anew each time; none without a destination.
    std::unique_ptr<QMenu> sendToStackMenu(SendToStackOrigin from);
    // Hands the selection to a coordinator; progress on the edit bar, alerts at the end.
    void sendSelection(SendToStackOrigin from, const SendToStackTarget& to);
    // The selection as a stack of its own named `named`; none when nothing in it can be sent.
    std::optional<Stack> buildSendSelection(SendToStackOrigin from, const QString& named);
    // The send in progress; set when a send starts and cleared by its completion.
    const std::shared_ptr<SendToStackCoordinator>& sendToStackCoordinator() const { return m_coordinator; }
    // Gives the stack editor and the timeline their "Send to Stack" submenus; run once the panes exist.
    void installSendToStackMenuProviders();

private:
    void showAlert(const QString& message, const QString& informativeText);

    MainWindowContext& m_context;
    std::shared_ptr<SendToStackCoordinator> m_coordinator;
};
