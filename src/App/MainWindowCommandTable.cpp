/*
 * Decides for each menu command whether it is offered and with which title and mark, and runs it
 * when chosen. The constructor fills a list of rows, each pairing a rule with a command, and an
 * index from action names to rows; several actions can share a row. Validation passes a snapshot
 * of the window's state to the row's rule, and running a command validates it again first. A row
 * without a command stays disabled until setPerform installs one. The providers for presentation,
 * recording and live capture are optional and are asked at validation time.
 */
#include "App/MainWindowCommandTable.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/ClipPlaylist/WindowClipPlaylist.h"
#include "App/Commands/WindowCommands.h"
#include "App/MainWindowController.h"
#include "App/StackClips/RowTitleSlides.h"
#include "App/TimelineCommands/TagBoundaryCommands.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "Input/ui/TransportCommands.h"
#include "Platform/Media/Player.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"
#include "TagWindows/TagWindowState.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <array>

namespace {

using Snapshot = MainWindowCommandTable::Snapshot;

// QPlainTextEdit is tested separately because it does not derive from QTextEdit. A null widget
// fails all three casts and gives false.
bool isTextInput(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

// The check mark of a device entry: on when its id is the stored one; an entry without an id stands
// for the system default and is on exactly when none is stored.
bool isChosenDevice(const QVariant& represented, const QString& settingKey) {
    // With cam1 stored, the entry for cam1 is on and the others are off, the one without an id
    // included. With nothing stored, only an entry without an id is on. A value that is not a
    // string counts as no id.
    const std::optional<QString> stored = Platform::UserDefaults::standard().string(settingKey);
    if (!represented.isValid() || represented.typeId() != QMetaType::QString)
        return !stored.has_value();
    return stored && *stored == represented.toString();
}

// Stop frames do not count, so a stack made of nothing else has no clip.
bool stackHasClip(const StackManager& manager) {
    for (const StackRow& row : manager.stack().rows) {
        for (const StackItem& item : row.items) {
            if (!item.content.isStopFrame())
                return true;
        }
    }
    return false;
}

} // namespace

// The rows capture the window by reference and some of them this table too, so the window must
// outlive the table, and the table must stay at its address.
MainWindowCommandTable::MainWindowCommandTable(MainWindowController& window)
    : m_window(window) {
    addRows();
}

void MainWindowCommandTable::add(std::initializer_list<const char*> actions, Row row) {
    // The row is appended first, so that size() - 1 is its position for each action name below.
    // Names map to positions, not to pointers, so growth of the list does not break the index.
    m_rows.push_back(std::move(row));
    for (const char* action : actions)
        m_rowByAction.insert(QString::fromLatin1(action), m_rows.size() - 1);
}

// Gathers the values that several rules share, so that the rules themselves stay cheap. Rules that
// need something rarer ask the window directly.
MainWindowCommandTable::Snapshot MainWindowCommandTable::snapshot() const {
    Snapshot state;
    const VideoPlayerView* player = m_window.videoPlayerView();
    // The view, its player and the current item may each be missing, and the chain stops at the
    // first that is.
    state.hasVideo = player && player->player() && player->player()->currentItem();
    state.hasBoundaryTag = m_window.tagBoundaries().tagForBoundaryEdit().has_value();
    // A selection counts only while there is a stack manager to act on it.
    state.hasStackSelection =
        m_window.stackPane() && m_window.stackManager && !m_window.stackPane()->selectedItemIds().isEmpty();
    state.stackInputContext = m_window.videoInputContext() == MainWindowController::VideoInputContext::stack;
    // The one costly value: building the presentation sequence walks the whole stack.
    state.canPresent = canPresentProvider && canPresentProvider();
    state.inPresentation = inPresentationProvider && inPresentationProvider();
    // Without an active window no text field counts as focused, so the frame stepping commands
    // then depend on the video alone.
    const QWidget* active = QApplication::activeWindow();
    state.textHasFocus = active && isTextInput(active->focusWidget());
    return state;
}

MenuCommandState MainWindowCommandTable::validate(const MenuItemRequest& item) const {
    return validate(item, snapshot());
}

std::vector<MenuCommandState>
MainWindowCommandTable::validateMenu(const std::vector<MenuItemRequest>& items) const {
    // One snapshot serves the whole menu: its entries are judged against the same state, and the
    // costly presentation check runs once rather than for each entry.
    const Snapshot state = snapshot();
    std::vector<MenuCommandState> results;
    results.reserve(items.size());
    // One result is added for each request, in the same order; the overload for QMenu matches them
    // by position.
    for (const MenuItemRequest& item : items)
        results.push_back(validate(item, state));
    return results;
}

MenuCommandState MainWindowCommandTable::validate(const MenuItemRequest& item, const Snapshot& state) const {
    MenuCommandState result;
    if (item.action.isEmpty())
        return result; // an entry without a command is disabled
    const auto found = m_rowByAction.constFind(item.action);
    if (found == m_rowByAction.constEnd()) {
        // An action that the table does not know comes back enabled, since no rule here speaks
        // against it. perform() still refuses it.
        result.enabled = true;
        return result;
    }
    const Row& row = m_rows[*found];
    // Titles and marks are written first, so a disabled entry shows the current wording.
    const bool allowed = row.validate(state, item, result);
    // A rule's consent is not enough: while the row has no command the entry stays disabled,
    // though its title and mark are already set.
    result.enabled = allowed && static_cast<bool>(row.perform);
    return result;
}

bool MainWindowCommandTable::perform(const MenuItemRequest& item) {
    const auto found = m_rowByAction.constFind(item.action);
    // The lookup is tested first because validate() reports an unknown action as enabled.
    // Validating again takes a fresh snapshot, so a command whose conditions ended after the menu
    // was drawn does not run.
    if (found == m_rowByAction.constEnd() || !validate(item).enabled)
        return false;
    // True means that the command was called, not that it achieved anything; several commands
    // return early by themselves.
    m_rows[*found].perform(item);
    return true;
}

// Installs or replaces the command of an existing action. The rule stays as it was, and an unknown
// name changes nothing and returns false.
bool MainWindowCommandTable::setPerform(const QString& action,
                                        std::function<void(const MenuItemRequest&)> perform) {
    const auto found = m_rowByAction.constFind(action);
    if (found == m_rowByAction.constEnd())
        return false;
    // Actions that share a rule keep their own commands: a shared row is split on first use.
    const size_t index = *found;
    // Say actions A, B and C share row 5. Setting A copies the rule into a new last row and points
    // A to it, while B and C stay on row 5. Setting B does the same. C is then alone on row 5 and
    // gets its command there.
    if (m_rowByAction.keys(index).size() > 1) {
        // The rule is copied into a new Row before the list grows, so moving the rows to new
        // storage cannot disturb the copy.
        m_rows.push_back({m_rows[index].validate, {}});
        m_rowByAction.insert(action, m_rows.size() - 1);
    }
    // The position is looked up again because the split above may have given the action another
    // row.
    m_rows[m_rowByAction.value(action)].perform = std::move(perform);
    return true;
}

// Reads the command name and tag from the action's dynamic properties and the represented object
// from its data. A missing tag property reads as 0.
void MainWindowCommandTable::validateMenu(QMenu& menu) const {
    const QList<QAction*> actions = menu.actions();
    std::vector<MenuItemRequest> requests;
    std::vector<QAction*> targets;
    for (QAction* action : actions) {
        const QString command = action->property("zentuCommand").toString();
        // Entries without a command name, such as separators, are left as they are.
        if (command.isEmpty())
            continue;
        // Requests and targets grow in pairs, so position i in the results below belongs to
        // targets[i].
        requests.push_back({command, action->property("zentuTag").toInt(), action->data()});
        targets.push_back(action);
    }
    const std::vector<MenuCommandState> states = validateMenu(requests);
    for (size_t i = 0; i < targets.size(); ++i) {
        QAction* action = targets[i];
        // Title and mark are optional: where the rule sets none, the action keeps its own.
        if (states[i].title)
            action->setText(*states[i].title);
        if (states[i].checked) {
            // A mark shows only on a checkable action, so the action is made checkable first.
            action->setCheckable(true);
            action->setChecked(*states[i].checked);
        }
        action->setEnabled(states[i].enabled);
    }
}

MenuCommandRouter MainWindowCommandTable::router() {
    // Both functions capture this table, so a router must not be used after the table is gone.
    // Their requests carry the command name alone.
    return {[this](const QString& command) { return validate({command}).enabled; },
            [this](const QString& command) { perform({command}); }};
}

// Runs once, from the constructor. A command given as empty braces marks a row whose work is
// installed later through setPerform; until then validate() reports it as disabled.
void MainWindowCommandTable::addRows() {
    MainWindowController& window = m_window;
    // Looks the view up at each call, so a rule does not hold on to the view that existed when the
    // table was built.
    auto player = [&window] { return window.videoPlayerView(); };
    auto hasVideo = [](const Snapshot& s, const MenuItemRequest&, MenuCommandState&) { return s.hasVideo; };
    // The input context picks which selection counts. In the stack context with nothing selected
    // the command is off, even if the timeline has a boundary tag.
    auto boundaryRule = [](const Snapshot& s, const MenuItemRequest&, MenuCommandState&) {
        return s.stackInputContext ? s.hasStackSelection : s.hasBoundaryTag;
    };
    auto notPresentingWithVideo = [](const Snapshot& s, const MenuItemRequest&, MenuCommandState&) {
        return !s.inPresentation && s.hasVideo;
    };
    auto always = [](const Snapshot&, const MenuItemRequest&, MenuCommandState&) { return true; };
    // Transport keys step frames; while a text field has the focus they belong to the text.
    auto stepRule = [](const Snapshot& s, const MenuItemRequest&, MenuCommandState&) {
        return !s.textHasFocus && s.hasVideo;
    };

    // Without an undo manager the entry reads plain Undo and is disabled. The title is written
    // before the answer, so it is current in both cases.
    add({"globalUndo"}, {[&window](const Snapshot&, const MenuItemRequest&, MenuCommandState& result) {
                             const auto& undo = window.globalUndoManager();
                             result.title = undo ? undo->undoMenuItemTitle() : QStringLiteral("Undo");
                             return undo && undo->canUndo();
                         },
                         [&window](const MenuItemRequest&) { window.keyTargets().globalUndo(); }});
    add({"globalRedo"}, {[&window](const Snapshot&, const MenuItemRequest&, MenuCommandState& result) {
                             const auto& undo = window.globalUndoManager();
                             result.title = undo ? undo->redoMenuItemTitle() : QStringLiteral("Redo");
                             return undo && undo->canRedo();
                         },
                         [&window](const MenuItemRequest&) { window.keyTargets().globalRedo(); }});

    // 1-2. Transport.
    add({"menuPlayPause"},
        {hasVideo, [&window](const MenuItemRequest&) { window.keyTargets().menuPlayPause(); }});
    add({"menuToggleMute"},
        {hasVideo, [&window](const MenuItemRequest&) { window.transport().menuToggleMute(); }});
    add({"menuNextFrame"},
        {stepRule, [&window](const MenuItemRequest&) { window.keyTargets().menuNextFrame(); }});
    add({"menuPreviousFrame"},
        {stepRule, [&window](const MenuItemRequest&) { window.keyTargets().menuPreviousFrame(); }});
    add({"menuSeekForwardHalf"},
        {stepRule, [&window](const MenuItemRequest&) { window.keyTargets().menuSeekForwardHalf(); }});
    add({"menuSeekBackwardHalf"},
        {stepRule, [&window](const MenuItemRequest&) { window.keyTargets().menuSeekBackwardHalf(); }});
    add({"menuSeekForward1_5"},
        {stepRule, [&window](const MenuItemRequest&) { window.keyTargets().menuSeekForward1_5(); }});
    add({"menuSeekBackward1_5"},
        {stepRule, [&window](const MenuItemRequest&) { window.keyTargets().menuSeekBackward1_5(); }});

    // 3-8. Timeline and stack editing (their commands come with the timeline and stack editors).
    add({"setTagStartTimeToPlayhead"}, {boundaryRule, [&window](const MenuItemRequest&) {
                                            window.keyTargets().setTagStartTimeToPlayhead();
                                        }});
    add({"setTagEndTimeToPlayhead"},
        {boundaryRule, [&window](const MenuItemRequest&) { window.keyTargets().setTagEndTimeToPlayhead(); }});
    add({"extendTagStartTime"},
        {boundaryRule, [&window](const MenuItemRequest&) { window.keyTargets().extendTagStartTime(); }});
    add({"extendTagEndTime"},
        {boundaryRule, [&window](const MenuItemRequest&) { window.keyTargets().extendTagEndTime(); }});
    add({"extendStartTimeSmall"},
        {boundaryRule, [&window](const MenuItemRequest&) { window.keyTargets().extendStartTimeSmall(); }});
    add({"extendEndTimeSmall"},
        {boundaryRule, [&window](const MenuItemRequest&) { window.keyTargets().extendEndTimeSmall(); }});
    // In the stack context the stack's selection decides, as in the boundary rule. Otherwise the
    // reason is written before the timeline is asked, so it is there whenever the entry turns out
    // disabled.
    auto navigationRule = [&window](const Snapshot& s, const MenuItemRequest&, MenuCommandState& result) {
        if (s.stackInputContext)
            return s.hasStackSelection;
        // The steps walk the timeline's selection: without one there is nothing to walk yet.
        result.disabledReason = TagNavigation::needsSelectionText();
        return window.tagNavigation().isTagNavigationEngaged();
    };
    // The four navigation entries come down to two commands with a flag: the entries named
    // IncludingEnds pass true, the plain ones false.
    add({"navigateToNextTag"}, {navigationRule, [&window](const MenuItemRequest&) {
                                    window.keyTargets().navigateToNextTag(false);
                                }});
    add({"navigateToPreviousTag"}, {navigationRule, [&window](const MenuItemRequest&) {
                                        window.keyTargets().navigateToPreviousTag(false);
                                    }});
    add({"navigateToNextTagIncludingEnds"},
        {navigationRule, [&window](const MenuItemRequest&) { window.keyTargets().navigateToNextTag(true); }});
    add({"navigateToPreviousTagIncludingEnds"}, {navigationRule, [&window](const MenuItemRequest&) {
                                                     window.keyTargets().navigateToPreviousTag(true);
                                                 }});
    add({"menuToggleClipNotes"},
        {[&window](const Snapshot&, const MenuItemRequest&, MenuCommandState& result) {
             // Pane and manager are both needed. Without them the mark is off and the entry
             // disabled, and the test also keeps the next line from reading a stack that is not
             // there.
             const bool hasStack = window.stackPane() && window.stackManager;
             result.checked = hasStack && window.stackManager->stack().showsClipNotes;
             return hasStack;
         },
         [&window](const MenuItemRequest&) { window.menuToggleClipNotes(); }});
    add({"editStackClipNote"},
        {[&window](const Snapshot&, const MenuItemRequest&, MenuCommandState&) {
             // Exactly one item must be selected, since the note belongs to a single item: none or
             // two disable the entry.
             return window.stackPane() && window.stackManager &&
                    window.stackPane()->selectedItemIds().size() == 1;
         },
         [&window](const MenuItemRequest&) { window.keyTargets().editStackClipNote(); }});
    add({"editTrackTagNote"},
        {[&window](const Snapshot&, const MenuItemRequest&, MenuCommandState&) {
             // Asked again: the note editor needs the tag as it is now.
             return window.tagBoundaries().tagForBoundaryEdit().has_value();
         },
         [&window](const MenuItemRequest&) { window.keyTargets().editTrackTagNote(); }});
    add({"addTagToClipPlaylist"},
        {[](const Snapshot& s, const MenuItemRequest&, MenuCommandState&) {
             // Only a tag and a video are asked for here; the rule does not look at the tag's
             // length.
             return s.hasBoundaryTag && s.hasVideo;
         },
         [&window](const MenuItemRequest&) { window.clipPlaylist().addTagToClipPlaylist(); }});
    add({"menuDuplicateTag"},
        {[](const Snapshot& s, const MenuItemRequest&, MenuCommandState&) { return s.hasBoundaryTag; },
         [&window](const MenuItemRequest&) { window.windowCommands().menuDuplicateTag(); }});

    // 9-10. Stack and presentation.
    add({"menuAddToStack", "menuInsertStopFrame", "menuToggleStackMode"}, {notPresentingWithVideo, {}});
    // Has the same rule as the row above but a row of its own, because its command is already
    // known here.
    add({"menuAddNewRow"}, {notPresentingWithVideo,
                            [&window](const MenuItemRequest&) { window.keyTargets().addNewRowByHover(); }});
    add({"menuTogglePresentation"}, {[](const Snapshot& s, const MenuItemRequest&, MenuCommandState& result) {
                                         result.title = s.inPresentation
                                                            ? QStringLiteral("Exit Presentation")
                                                            : QStringLiteral("Start Presentation");
                                         // Leaving must stay possible even when a presentation
                                         // could not be started now, so either value is enough:
                                         // presenting with canPresent false still offers Exit
                                         // Presentation.
                                         return s.inPresentation || s.canPresent;
                                     },
                                     {}});

    // 11-21. Recording and live capture. The recording's rows read the window's recording
    // (recordingStateProvider), the live capture's rows its live capture (liveCaptureStateProvider);
    // without one, the coordinator counts as absent (titles at rest, its commands not offered).
    using Rule = std::function<bool(const Snapshot&, const MenuItemRequest&, MenuCommandState&)>;
    // Wraps a rule so that the recording, when there is one, answers in its place. The provider is
    // read at each validation and not here, because the rows are built in the constructor, before
    // a provider can have been set on the table.
    auto fromRecording = [this](Rule atRest) -> Rule {
        return [this, atRest](const Snapshot& s, const MenuItemRequest& item, MenuCommandState& result) {
            const std::optional<MenuCommandState> state =
                recordingStateProvider ? recordingStateProvider(item.action) : std::nullopt;
            // No provider and a provider without an answer are treated alike: the rule for the
            // resting state decides.
            if (!state)
                return atRest(s, item, result);
            // A title or mark that the recording leaves out keeps the value already in the result,
            // but its enabled state is final.
            result.title = state->title ? state->title : result.title;
            result.checked = state->checked ? state->checked : result.checked;
            return state->enabled;
        };
    };
    add({"menuToggleRecording"},
        {fromRecording([](const Snapshot& s, const MenuItemRequest&, MenuCommandState& result) {
             result.title = QStringLiteral("Start Recording");
             return s.canPresent;
         }),
         {}});
    // Works as fromRecording does, but takes over title and enabled state only, so a mark given by
    // the live capture provider would not reach the menu.
    auto fromLiveCapture = [this](Rule atRest) -> Rule {
        return [this, atRest](const Snapshot& s, const MenuItemRequest& item, MenuCommandState& result) {
            const std::optional<MenuCommandState> state =
                liveCaptureStateProvider ? liveCaptureStateProvider(item.action) : std::nullopt;
            if (!state)
                return atRest(s, item, result);
            result.title = state->title ? state->title : result.title;
            return state->enabled;
        };
    };
    add({"menuToggleLiveCapture"},
        {fromLiveCapture([](const Snapshot&, const MenuItemRequest&, MenuCommandState& result) {
             result.title = QStringLiteral("Start Live Capture…");
             return true;
         }),
         {}});
    add({"menuPauseRecording"},
        {fromRecording([](const Snapshot&, const MenuItemRequest&, MenuCommandState& result) {
             // The title is set although the answer is no, so the disabled entry still reads
             // properly at rest.
             result.title = QStringLiteral("Pause Recording");
             return false;
         }),
         {}});
    add({"menuPauseLiveCapture"},
        {fromLiveCapture([](const Snapshot&, const MenuItemRequest&, MenuCommandState& result) {
             result.title = QStringLiteral("Pause Live Capture");
             return false;
         }),
         {}});
    // For commands that make sense only while their coordinator reports a state: at rest they are
    // off, and only a provider's answer can switch them on.
    auto never = [](const Snapshot&, const MenuItemRequest&, MenuCommandState&) { return false; };
    add({"menuGoToLive"}, {fromLiveCapture(never), {}});
    add({"menuDiscardRecording", "menuRevealLastRecording", "menuOpenLastRecording"},
        {fromRecording(never), {}});
    // Offered at rest, yet a provider that answers can still disable it.
    add({"menuShowRecordingsFolder"}, {fromRecording(always), {}});
    add({"menuToggleCamera"},
        {fromRecording([](const Snapshot&, const MenuItemRequest&, MenuCommandState& result) {
             // At rest the mark comes from the stored setting, and a setting never stored counts
             // as off. A recording that reports its own mark takes precedence.
             result.checked = Platform::UserDefaults::standard()
                                  .boolean(QStringLiteral("zentu.recording.cameraEnabled"))
                                  .value_or(false);
             return true;
         }),
         {}});
    add({"menuSelectCamera"}, {[](const Snapshot&, const MenuItemRequest& item, MenuCommandState& result) {
                                   // The entry is always allowed by its rule; only the mark
                                   // differs from device to device, by comparing the entry's id
                                   // with the stored one.
                                   result.checked =
                                       isChosenDevice(item.representedObject,
                                                      QStringLiteral("zentu.recording.cameraDeviceID"));
                                   return true;
                               },
                               {}});
    add({"menuSelectMicrophone"},
        {[](const Snapshot&, const MenuItemRequest& item, MenuCommandState& result) {
             result.checked =
                 isChosenDevice(item.representedObject, QStringLiteral("zentu.recording.micDeviceID"));
             return true;
         },
         {}});

    // 22-24. Export and splitting.
    auto exportRule = [&window](const Snapshot& s, const MenuItemRequest&, MenuCommandState&) {
        // Whether an export performer is installed is asked at each validation, so the export
        // entries follow it if it is set after the table is built.
        return !s.inPresentation && window.stackPane() && window.stackManager &&
               static_cast<bool>(window.windowCommands().stackExportPerformer);
    };
    add({"menuExportStack"}, {exportRule, {}});
    // The three direct exports share a command and differ in the mode they pass: 0 for a single
    // video, 1 for row by row and 2 for individual clips.
    add({"menuExportSingleVideo"}, {exportRule, [&window](const MenuItemRequest&) {
                                        window.windowCommands().menuExportStackInMode(0);
                                    }});
    add({"menuExportRowByRow"}, {exportRule, [&window](const MenuItemRequest&) {
                                     window.windowCommands().menuExportStackInMode(1);
                                 }});
    add({"menuExportIndividualClips"}, {exportRule, [&window](const MenuItemRequest&) {
                                            window.windowCommands().menuExportStackInMode(2);
                                        }});
    add({"menuExportStackAsProject"},
        {[&window](const Snapshot& s, const MenuItemRequest&, MenuCommandState&) {
             // Needs at least one real clip, so a stack of stop frames alone does not offer this
             // export.
             return !s.inPresentation && window.stackManager && stackHasClip(*window.stackManager);
         },
         {}});
    add({"splitClipAtPlayhead"},
        {[](const Snapshot& s, const MenuItemRequest&, MenuCommandState&) {
             // The rule looks at the input context only and does not ask whether a clip is
             // selected.
             return !s.inPresentation && s.stackInputContext;
         },
         [&window](const MenuItemRequest&) { window.keyTargets().splitClipAtPlayhead(); }});
    // Matches no rule of its own (always offered); the command refuses out loud when it cannot run.
    add({"addTitleCardAtPlayhead"},
        {always, [&window](const MenuItemRequest&) { window.keyTargets().addTitleCardAtPlayhead(); }});
    add({"addRowTitleSlide"},
        {[&window](const Snapshot&, const MenuItemRequest&, MenuCommandState&) {
             // Counts selected rows, not selected items: a selected clip alone does not enable
             // this entry.
             return window.stackPane() && !window.stackPane()->selectedRowIds().isEmpty();
         },
         [&window](const MenuItemRequest&) { window.rowTitleSlides().addRowTitleSlide(); }});

    // 25-28. Drawing tools and closing.
    add({"menuSelectTool"},
        {[player](const Snapshot& s, const MenuItemRequest& item, MenuCommandState& result) {
             // The range test protects the array access below. An entry with a tag outside it gets
             // no mark, but is still enabled whenever there is a video.
             if (item.tag >= 0 && item.tag < static_cast<int>(MainWindowCommandTable::kMenuTools.size())) {
                 // The overlay's tool, not the picker's selection.
                 const VideoPlayerView* view = player();
                 // Without a player view the tool counts as off.
                 const DrawingTool current =
                     view ? view->annotationOverlay()->currentTool() : DrawingTool::off;
                 result.checked =
                     current == MainWindowCommandTable::kMenuTools[static_cast<size_t>(item.tag)];
             }
             return s.hasVideo;
         },
         [&window](const MenuItemRequest& item) { window.windowCommands().menuSelectTool(item.tag); }});
    add({"menuCloseVideo"},
        {hasVideo, [&window](const MenuItemRequest&) { window.windowCommands().menuCloseVideo(); }});
    add({"menuCloseTrack"},
        {hasVideo, [&window](const MenuItemRequest&) { window.windowCommands().menuCloseTrack(); }});
    add({"menuCloseStack"},
        {[&window](const Snapshot&, const MenuItemRequest&, MenuCommandState&) {
             // Depends on the stack's rows alone; neither a video nor a pane is needed for the
             // entry to be offered.
             return window.stackManager && !window.stackManager->stack().rows.empty();
         },
         [&window](const MenuItemRequest&) { window.windowCommands().menuCloseStack(); }});
    add({"menuToggleReports"}, {[&window](const Snapshot&, const MenuItemRequest&, MenuCommandState& result) {
                                    TagWindowPane* pane = window.tagWindowPane();
                                    const bool available = pane && pane->canShowReportScreen();
                                    // The pane is read only when available is true, so a missing
                                    // pane ends as an unmarked, disabled entry.
                                    result.checked = available && pane->isReportScreenShown();
                                    return available;
                                },
                                [&window](const MenuItemRequest&) {
                                    // The pane is fetched again here, because the command may run
                                    // long after the rule last looked it up. The new state is the
                                    // opposite of what the pane shows at that moment.
                                    if (TagWindowPane* pane = window.tagWindowPane())
                                        pane->setReportScreenShown(!pane->isReportScreenShown());
                                }});
    add({"menuCloseTemplate"},
        {[&window](const Snapshot&, const MenuItemRequest&, MenuCommandState&) {
             // The pane is tested first, since the window state can only be read through it.
             return window.tagWindowPane() &&
                    window.tagWindowPane()->windowState().selectedTemplate().has_value();
         },
         [&window](const MenuItemRequest&) { window.windowCommands().menuCloseTemplate(); }});

    // File ▸ Export and File ▸ Import: always offered; each says itself what it needs (the window's
    // interchange installs them).
    add({"exportTrack", "exportStack", "exportTemplates", "exportToXML", "exportToCSV", "importTrack",
         "importStack", "importTemplates", "importFromXML"},
        {always, {}});

    // Footage commands: always enabled; each says itself when the window has no project to grow. The
    // project's footage commands install what they do.
    add({"appendVideosToProject", "appendProjectToCurrentProject", "combineIntoNewProject"}, {always, {}});
}
