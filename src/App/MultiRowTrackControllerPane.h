#pragma once

#include "App/MainWindowPanes.h"

#include <QMetaObject>

#include <memory>

class MainWindowController;
class MultiRowTrackController;
class TagWindowTrackRow;
class TrackEditingController;

// The project window's timeline pane: a MultiRowTrackController made for one window and connected
// to its tag store, row store, player and undo manager. It learns each video the window loads and
// shows it once the player knows its length. Main thread only; the callbacks it leaves on the
// timeline's views do nothing once it is gone.
class MultiRowTrackControllerPane : public TimelinePane {
public:
    explicit MultiRowTrackControllerPane(std::unique_ptr<MultiRowTrackController> controller);
    ~MultiRowTrackControllerPane() override;

    // The window's default timeline maker.
    static std::unique_ptr<TimelinePane> make(MainWindowController& window);

    MultiRowTrackController& controller() const { return *m_controller; }

    QWidget* containerView() const override;
    TrackSelectionManager& selectionManager() override;
    bool hasActiveSelections() const override;
    bool handleKeyboardShortcut(const QString& key, Qt::KeyboardModifiers modifiers) override;
    std::optional<VideoTag> tagForBoundaryEdit() const override;
    bool isTagNavigationEngaged() const override;
    void addNewRow() override;
    void addRow(const QString& label) override;
    void removeRow(const QString& label) override;
    void applyRowRename(const QString& from, const QString& to) override;
    void setRowOrder(const QStringList& order) override;
    bool isTrackClosed() const override;
    void setTrackClosed(bool closed) override;
    void scheduleRefresh() override;
    // Follows the player's length (a project of several videos plays them as one timeline, longer
    // than the one source whose stored duration is given).
    void loadVideo(const QUrl& url, Platform::MediaTime duration) override;
    void setSourceGroup(const SourceGroup& sourceGroup) override;
    void setSourceURLResolver(std::function<std::optional<QUrl>(const QString& sourceKey)> resolver) override;
    void setPlayerReportsGlobalTime(bool global) override;
    void setCurrentVideoURL(const QUrl& url) override;
    void updateCurrentTime(Platform::MediaTime time) override;
    void forceSynchronization() override;
    bool beginNoteEdit(const VideoTag& tag, const QString& caption, const std::optional<QString>& text,
                       std::function<void(const QString& text)> onCommit) override;
    void applyLabelSearchFilter() override;
    void setSuppressTimeUpdates(bool suppress) override;
    TimelineSources timelineSources() const override;
    QStringList rowOrder() const override;
    void selectTagForEditing(const VideoTag& tag) override;
    void refreshEditableHighlights() override;
    void refreshViews() override;
    void updateRulerTime(Platform::MediaTime time) override;
    void startPreview(const CustomTagButton& button, Platform::MediaTime start,
                      Platform::MediaTime current) override;
    void updatePreview(const CustomTagButton& button, Platform::MediaTime current) override;
    void updateAllPreviews(Platform::MediaTime current) override;
    void stopPreview(const CustomTagButton& button) override;
    void updatePreviewLabels(const CustomTagButton& button, const QStringList& labels) override;
    void prepopulateRows(const std::vector<CustomTagButton>& buttons) override;
    void clearUnusedPrepopulatedRows() override;

private:
    void connectCallbacks();
    void attachEditor(std::unique_ptr<TrackEditingController> editor);
    // The timeline's label buttons, box menu commands, row recolour, stack width for the drag image
    // and the editor's playhead on the tag's own video, from the window.
    void connectToWindow(MainWindowController& window);
    // The row of a button's label, or null.
    TagWindowTrackRow* rowOf(const CustomTagButton& button) const;

    std::unique_ptr<MultiRowTrackController> m_controller;
    // The keyboard editor of the timeline's tags; goes before the controller it reports to.
    std::unique_ptr<TrackEditingController> m_editor;
    QMetaObject::Connection m_itemReady;
};
