#pragma once

#include "Analytics/ReportCell.h"
#include "Analytics/ReportSelection.h"
#include "Platform/MediaTime.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UndoManager.h"
#include "TagWindows/CustomTagTypes.h"
#include "TagWindows/TagWindowPlayer.h"
#include "TagWindows/ui/TagWindowDialogs.h"

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AnalyticsEditBarView;
class AnalyticsView;
class BuildModeView;
class CustomTagManager;
class EditBarButton;
class EditBarView;
class HorizontalStackView;
class ProjectDocument;
class QMenu;
class QMouseEvent;
class QTimer;
class TagManager;
class TagModeView;
class TagWindowEmptyStateView;
class TagWindowState;

// The tag-window pane of a main window: a mode bar (Build and Tag, the live-capture buttons and the
// Build-mode action group, which folds away when the bar is too narrow), a report bar in its place
// while the report screen shows, and below them the Build-mode editor, the Tag-mode view and the
// report screen, with the empty state over everything while no template is loaded.
//
// It owns the pane's TagWindowState, autosaves every edit of the selected template into the template
// library 0.8 s after the last one, manages the template's files (new, open, save, save as, export,
// delete, close, restore) and keeps the project's template reference and the recent list in step.
// The main window reaches it through the public operations and fills the callbacks and providers
// below. Main thread only; every deferred action holds the pane weakly.
class TagWindowViewController : public QWidget {
    Q_OBJECT
public:
    struct LiveCaptureState {
        bool isCapturing = false;
        bool isPaused = false;
        bool isFinalizing = false;
    };
    struct ReportClipboardState {
        std::optional<ReportSelection> selection;
        bool canPaste = false;
        bool canMutate = false;
    };
    // The selected template (with unsaved edits) and its file, for another document to adopt.
    struct TemplateCarryOver {
        CustomTagWindow window;
        std::optional<QString> sourcePath;
    };
    using CodingShortcutHandler = std::function<bool()>;

    static const QString& prepopulateRowsKey();
    static const QString& liveCaptureStateDidChangeNotification();
    static const QString& playbackStateChangedNotification();

    TagWindowViewController(CustomTagManager* customTagManager, TagManager* tagManager,
                            std::weak_ptr<TagWindowPlayer> videoPlayer, QWidget* parent = nullptr,
                            std::shared_ptr<TagWindowDialogs> dialogs = TagWindowDialogs::makeDefault());
    ~TagWindowViewController() override;

    // --- Connection to the main window ----------------------------------------------------------
    // A player whose clock drives the previews of open recordings; each call adds one more observer.
    void connectToVideoPlayer(std::weak_ptr<TagWindowPlayer> player);
    void setGlobalUndoManager(std::weak_ptr<Platform::UndoManager> undoManager);
    void setupPreviewCallbacks(
        std::function<void(const CustomTagButton&, Platform::MediaTime)> onPreviewTagStarted,
        std::function<void(const CustomTagButton&, Platform::MediaTime)> onPreviewTagUpdated,
        std::function<void(const CustomTagButton&)> onPreviewTagStopped,
        std::function<void(const CustomTagButton&, const QStringList&)> onPreviewLabelChanged);
    // Loads the file into the player unless it is the video already loaded.
    void loadVideo(const std::optional<QUrl>& url);

    // The project document whose template reference the pane keeps; none outside a project.
    std::function<ProjectDocument*()> documentProvider;
    // The window's live capture (all false without one); installed by the live capture.
    std::function<LiveCaptureState()> liveCaptureStateProvider;
    // The mode bar's Start/Stop and Pause/Resume Live Capture buttons; installed by the live capture.
    std::function<void()> onToggleLiveCapture;
    // Installed by the live capture with the one above.
    std::function<void()> onPauseLiveCapture;
    // Entering Tag mode, loading a template and switching pre-population on: the timeline makes one
    // row per tag button when the pre-population setting is on.
    std::function<void()> onPrepopulateRequested;
    // Switching pre-population off: the timeline drops unused preview rows and refreshes its empty state.
    std::function<void()> onPrepopulateTurnedOff;
    std::function<void(bool)> onAnalyticsActiveChanged;
    // A clicked cell of the report screen; installed by the main window's tag-window pane, which
    // selects the cell's tags on the timeline and moves the player to the first of them.
    std::function<void(const ReportCell&)> onReportCellClicked;
    std::function<void(const std::vector<QUuid>&)> onReportSelectionTagsChanged;
    std::function<void(const std::optional<QString>&)> onActiveReportChanged;
    std::function<std::optional<QString>()> activeReportNameProvider;

    // --- State and views ---------------------------------------------------------------------------
    TagWindowState& windowState() const { return *m_windowState; }
    bool isAnalyticsActive() const { return m_isAnalyticsActive; }
    const std::optional<QString>& sourcePath() const { return m_sourcePath; }
    bool isAutosavePending() const;
    bool actionGroupIsFolded() const { return m_actionGroupIsFolded; }
    double autosaveInterval = 0.8; // seconds

    EditBarView* modeToggleBar() const { return m_modeToggleBar; }
    AnalyticsEditBarView* analyticsEditBar() const { return m_analyticsEditBar; }
    QWidget* contentAreaView() const { return m_contentAreaView; }
    TagWindowEmptyStateView* emptyStateView() const { return m_emptyStateView; }
    BuildModeView* buildModeView() const { return m_buildModeView; }
    TagModeView* tagModeView() const { return m_tagModeView; }
    AnalyticsView* analyticsView() const { return m_analyticsView; }
    EditBarButton* buildModeButton() const { return m_buildModeButton; }
    EditBarButton* tagModeButton() const { return m_tagModeButton; }
    EditBarButton* recordButton() const { return m_recordButton; }
    EditBarButton* livePauseButton() const { return m_livePauseButton; }
    EditBarButton* addButton() const { return m_addButton; }
    EditBarButton* addLabelButton() const { return m_addLabelButton; }
    EditBarButton* gridToggleButton() const { return m_gridToggleButton; }
    EditBarButton* linkToggleButton() const { return m_linkToggleButton; }
    EditBarButton* prepopulateToggleButton() const { return m_prepopulateToggleButton; }
    HorizontalStackView* actionButtonStack() const { return m_actionButtonStack; }
    const std::vector<QWidget*>& modeToggleSeparatorGroup() const { return m_modeToggleSeparatorGroup; }

    // --- Modes, autosave and the views --------------------------------------------------------------
    // Tag mode needs a loaded video ("Video Required" otherwise). Leaving Tag mode closes every open
    // recording at the press clock; switching always leaves the report screen.
    void switchToMode(TagWindowMode mode);
    // The project's window calls this once the document is known: the mode the project's tag window
    // was saved in comes back (Tag mode once the project's video is loaded), unless the user picks a
    // mode first. From then on every mode shown is kept in the document's template reference, to be
    // written with its next save.
    void restoreSavedMode();
    void setAnalyticsActive(bool active);
    void updateModeDisplay();
    void selectAutomaticMode(const std::optional<TagWindowTemplate>& tagTemplate);
    void updateTagModeForVideoState();
    void loadInitialTemplate();
    CustomTagWindow createDefaultTagWindow();
    void updateViewsWithCurrentTemplate();
    void ensureModeToggleBarVisibility();
    void markDirty();
    void performAutosave();
    bool buildModeHasActiveSelections() const;
    bool handleBuildModeDeleteKey();
    // The Build-mode canvas's answer for an Edit menu item ("copyTagSelection", …), and the command
    // itself; nothing (false) outside Build mode or while the report screen shows.
    std::optional<bool> buildModeAllowsEdit(const QString& action) const;
    bool performBuildModeEdit(const QString& action);
    std::optional<ReportClipboardState> reportClipboardState() const;
    void deleteSelectedButton();
    void createNewLabel();
    void startButtonDragOperation(QMouseEvent* event, CustomTagButtonKind kind);
    void refreshAnalyticsBar();
    void refreshBuildBarFold();
    void applyActionGroupVisibility();
    // The widest item title in the menu font, rounded up, plus 60 when an item has a submenu, else 44.
    static int estimatedMenuWidth(const QMenu* menu);

    // --- Templates -------------------------------------------------------------------------------
    void openTemplateFromFile();
    void openTemplateFromFile(const QString& path);
    void openTemplateFromLibrary(const QUuid& id);
    std::optional<TemplateCarryOver> templateCarryOver() const;
    void adoptTemplateCarryOver(const TemplateCarryOver& carryOver);
    void loadTemplateIntoView(const CustomTagWindow& window);
    // The preset menu of the empty state; buildPresetMenu() makes it without showing it.
    void showPresetMenu();
    QMenu* buildPresetMenu(QWidget* parent);
    // A copy of the preset (its id and factory mark kept), stamped now, with no file of its own.
    void adoptPreset(const CustomTagWindow& preset);
    void saveCurrentTemplate();
    bool saveCurrentTemplateAs();
    void exportTemplate();
    void deleteTemplate();
    void closeTemplate();
    bool confirmCloseIfNeeded();
    // Before the main window goes: a pending autosave is written now, and the edits nothing keeps are
    // asked about (an edited factory preset: Save As…, Discard or Cancel; an unsaved report: Save,
    // Don't Save or Cancel). False when the user keeps the window.
    bool prepareToCloseWindow();
    void restoreTemplate(const std::optional<TagWindowTemplate>& tagTemplate,
                         std::optional<TagWindowMode> mode);
    void createNewTemplate();

    // --- Hotkeys and consistency -------------------------------------------------------------------
    // Rebuilds the hotkey map from the selected template (each button's shortcut text as stored).
    void registerTemplateShortcuts();
    const std::map<QString, CodingShortcutHandler>& codingShortcuts() const { return m_codingShortcuts; }
    // The handler stored under exactly `text`; false without one.
    bool handleCodingShortcut(const QString& text) const;
    // Logs every problem of the template and alerts when there are more than three.
    void validateTemplateConsistency(const TagWindowTemplate& tagTemplate);
    // The label buttons that take labels, by order.
    std::vector<CustomTagButton> currentLabelButtons() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Construction (TagWindowViewController.cpp).
    void applyDesignSystem();
    void setupUI();
    void setupModeToggleBar();
    void setupAnalyticsEditBar();
    void setupContentArea();
    void layoutPane();
    void toggleGrid();
    void toggleLinkLines();
    void togglePrepopulate();

    // Modes (TagWindowViewControllerModes.cpp).
    void setupBindings();
    void setupSystemIntegration();
    void observePlaybackState();
    void updateModeSpecificBehavior(TagWindowMode mode);
    void showVideoRequiredAlert();
    void applySavedModeIfReady();
    void recordModeInProject();
    LiveCaptureState liveCaptureState() const;
    void stopAutosaveTimer();

    // Templates (TagWindowViewControllerTemplates.cpp).
    void updateProjectTemplateRef(const CustomTagWindow& window);
    void clearProjectTemplateRef();
    void resolveSourceURLIfNeeded();
    void flushCurrentTemplateBeforeReplace();
    void retireTemplateLayoutUndo();
    void showAlert(const QString& title, const QString& message);
    // Writes the window sealed to the template's own file, refusing links and files of other windows.
    void writeOwnFile(const QString& path, const CustomTagWindow& window) const;

    std::shared_ptr<TagWindowState> m_windowState;
    QPointer<CustomTagManager> m_customTagManager;
    QPointer<TagManager> m_tagManager;
    std::weak_ptr<TagWindowPlayer> m_videoPlayer;
    std::weak_ptr<Platform::UndoManager> m_globalUndoManager;
    std::shared_ptr<TagWindowDialogs> m_dialogs;
    std::vector<Platform::ObserverToken> m_observers;
    Platform::ObserverToken m_playbackObserver;
    QTimer* m_autosaveDebounceTimer = nullptr;
    bool m_suppressDirtyTracking = false;
    // A failed autosave is told once, until a write succeeds again.
    bool m_autosaveFailureReported = false;
    std::optional<QString> m_sourcePath;
    bool m_isAnalyticsActive = false;
    bool m_actionGroupIsFolded = false;
    // A saved mode waiting for its template's video; while it waits the mode shown is not recorded.
    struct SavedMode {
        TagWindowMode mode;
        QUuid templateId;
    };
    std::optional<SavedMode> m_savedMode;

    QWidget* m_containerView = nullptr;
    EditBarView* m_modeToggleBar = nullptr;
    AnalyticsEditBarView* m_analyticsEditBar = nullptr;
    AnalyticsView* m_analyticsView = nullptr;
    EditBarButton* m_buildModeButton = nullptr;
    EditBarButton* m_tagModeButton = nullptr;
    EditBarButton* m_recordButton = nullptr;
    EditBarButton* m_livePauseButton = nullptr;
    QWidget* m_recordSeparator = nullptr;
    EditBarButton* m_addButton = nullptr;
    EditBarButton* m_addLabelButton = nullptr;
    EditBarButton* m_gridToggleButton = nullptr;
    EditBarButton* m_linkToggleButton = nullptr;
    EditBarButton* m_prepopulateToggleButton = nullptr;
    HorizontalStackView* m_actionButtonStack = nullptr;
    std::vector<QWidget*> m_modeToggleSeparatorGroup;
    QWidget* m_contentAreaView = nullptr;
    TagWindowEmptyStateView* m_emptyStateView = nullptr;
    BuildModeView* m_buildModeView = nullptr;
    TagModeView* m_tagModeView = nullptr;
    std::map<QString, CodingShortcutHandler> m_codingShortcuts;
};
