#pragma once

#include "Controls/ui/EditBarView.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class DynamicSlider;
class EditBarButton;
class EditBarSearchField;
class QMenu;
class QToolButton;

// The bar across the top of the stack pane: the stack pull-down, the Edit/Play pair, the clip
// actions (add row, stop frame, title card, clip notes, split, export), the zoom slider, the label
// search and the close button. It decides nothing about stacks: each control reports through a
// callback and its owners set the enabled states, the menu and the export progress. When the pane
// narrows it folds whole groups away, the actions first, then the mode pair, then the pull-down.
// Main thread.
class StackEditBarView : public EditBarView {
    Q_OBJECT
public:
    // Spare room the fold keeps between the buttons and the trailing area.
    static constexpr int kFoldSafetyGap = 8;
    static constexpr int kZoomGroupWidth = kZoomSliderWidth + 22;
    static constexpr double kMinimumZoom = 0.1;
    static constexpr double kMaximumZoom = 20;

    explicit StackEditBarView(QWidget* parent = nullptr);

    // The pull-down the stack naming popovers are anchored to.
    QWidget* stackNameAnchor() const;

    // Rebuilds the pull-down: the stacks (the current one ticked), "New Stack…", "Rename <name>…",
    // "Delete <name>" (only with another stack to fall back on) and "Show Clip Notes".
    void refreshStackMenu(const QStringList& names, const QString& currentName, bool showsClipNotes);
    // Flips between Edit and Play and always reports the new mode.
    void toggleMode();
    bool isEditMode() const { return m_isEditMode; }

    void setStopFrameEnabled(bool enabled);
    void setTitleCardEnabled(bool enabled);
    void setShowsClipNotes(bool shows);
    void setSplitClipEnabled(bool enabled);
    void setExportEnabled(bool enabled);
    // Moves the slider without reporting onZoomChanged.
    void setZoomLevel(double zoom);
    double zoomLevel() const;
    // True when there was search text; it is then cleared and the empty text reported.
    bool clearLabelSearch();
    bool hasActiveLabelSearch() const;

    // A pie-chart progress stands in the export button's place from show to hide.
    void showExportProgress();
    void updateExportProgress(double fraction);
    void hideExportProgress();

    // Recomputes which groups fit (each layout pass runs it).
    void updateFold();

    QToolButton* stackMenuButton() const { return m_stackMenuButton; }
    QMenu* stackMenu() const { return m_stackMenu; }
    EditBarButton* addRowButton() const { return m_addRowButton; }
    EditBarButton* stopFrameButton() const { return m_stopFrameButton; }
    EditBarButton* titleCardButton() const { return m_titleCardButton; }
    EditBarButton* clipNotesButton() const { return m_clipNotesButton; }
    EditBarButton* splitClipButton() const { return m_splitClipButton; }
    EditBarButton* exportButton() const { return m_exportButton; }
    EditBarButton* playModeButton() const { return m_playModeButton; }
    EditBarButton* editModeButton() const { return m_editModeButton; }
    QWidget* exportProgressView() const { return m_exportProgressView; }
    DynamicSlider* zoomSlider() const { return m_zoomSlider; }
    EditBarSearchField* searchField() const { return m_searchField; }
    const QList<QWidget*>& actionFoldGroup() const { return m_actionFoldGroup; }
    const QList<QWidget*>& modeFoldGroup() const { return m_modeFoldGroup; }
    const QList<QWidget*>& popupFoldGroup() const { return m_popupFoldGroup; }

    std::function<void()> onAddRow;
    std::function<void()> onAddStopFrame;
    std::function<void()> onAddTitleCard;
    std::function<void()> onSplitClip;
    std::function<void()> onExport;
    std::function<void(double)> onZoomChanged;
    std::function<void(bool)> onModeToggled;
    std::function<void(const QString&)> onLabelSearchChanged;
    std::function<void(const QString&)> onSelectStack;
    std::function<void()> onNewStack;
    std::function<void()> onToggleClipNotes;
    std::function<void()> onRenameStack;
    std::function<void()> onDeleteStack;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupStackBar();
    void setupStackMenuButton();
    void setupModePair();
    void setupActions();
    void setupTrailingViews();
    EditBarButton* addActionButton(const QString& symbol, const QString& tooltip,
                                   std::function<void()> StackEditBarView::*callback);
    void modeButtonClicked(bool editMode);
    void updateModeButtonStates();
    static void setGroupHidden(const QList<QWidget*>& group, bool hidden);

    QToolButton* m_stackMenuButton = nullptr;
    QMenu* m_stackMenu = nullptr;
    EditBarButton* m_addRowButton = nullptr;
    EditBarButton* m_stopFrameButton = nullptr;
    EditBarButton* m_titleCardButton = nullptr;
    EditBarButton* m_clipNotesButton = nullptr;
    EditBarButton* m_splitClipButton = nullptr;
    EditBarButton* m_exportButton = nullptr;
    EditBarButton* m_playModeButton = nullptr;
    EditBarButton* m_editModeButton = nullptr;
    QPointer<ExportProgressView> m_exportProgressView;
    DynamicSlider* m_zoomSlider = nullptr;
    EditBarSearchField* m_searchField = nullptr;
    QList<QWidget*> m_actionFoldGroup;
    QList<QWidget*> m_modeFoldGroup;
    QList<QWidget*> m_popupFoldGroup;
    bool m_isEditMode = false;
    bool m_inFold = false;
};
