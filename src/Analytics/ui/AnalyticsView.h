#pragma once

#include "Analytics/ReportAggregationEngine.h"
#include "Analytics/ReportCell.h"
#include "Analytics/ReportSelection.h"
#include "Analytics/ReportWorkspace.h"
#include "Analytics/ui/AnalyticsEditBarView.h"
#include "Analytics/ui/ReportDialogs.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UndoManager.h"
#include "TagWindows/CustomTagTypes.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HorizontalStackView;
class NativeColorPicker;
class QLabel;
class ReportExportJob;
class QWheelEvent;
class QScrollArea;
class QToolButton;
class QTimer;
class ReportGridView;
class ReportTableView;
class TagManager;
class TagWindowState;

// The report screen of one tag window: the open report in the builder grid (with the strip of
// dimension pills above it) or as rendered tables, computed from the window's tags. Tag changes, a
// new tag-window template and a new active report refresh it once, 0.25 s after the last of them,
// and never while it is hidden. Every gesture of either grid becomes one undoable edit of the report
// (ReportWorkspace) on the window's undo manager; the library commands, the clipboard and the
// export act on the same report. Created by the tag window, which relays its report bar to it.
// Main thread.
class AnalyticsView : public QWidget {
    Q_OBJECT
public:
    enum class ReportExportFormat { pdf, png };

    AnalyticsView(std::shared_ptr<TagWindowState> windowState, TagManager* tagManager,
                  QWidget* parent = nullptr,
                  std::shared_ptr<ReportDialogs> dialogs = ReportDialogs::makeDefault());
    ~AnalyticsView() override;

    // --- Set by the owner ---
    // The window's undo manager; none means edits apply without undo steps.
    std::weak_ptr<Platform::UndoManager> globalUndoManager;
    // The report bar's search text, trimmed and lower-cased; the pills show only matching buttons.
    QString chipFilterText;
    // A value cell with tags behind it was clicked in either grid.
    std::function<void(const ReportCell&)> onCellClicked;
    // The tags behind the rendered tables' selected header or tables.
    std::function<void(const std::vector<QUuid>&)> onSelectionTagsChanged;
    // After every change the bar shows (report switched, edited, saved, deleted, mode changed).
    std::function<void()> onReportStateChanged;
    // The name of the new active report, none when no saved report is open.
    std::function<void(const std::optional<QString>&)> onActiveReportChanged;
    // The report name the project remembers.
    std::function<std::optional<QString>()> activeReportNameProvider;

    // --- Screen ---
    // Called each time the screen is shown: restores the remembered report once, then refreshes.
    void prepareForActivation();
    void refreshNow();
    void setGridModeActive(bool active);
    bool isGridModeActive() const { return m_isGridModeActive; }
    AnalyticsEditBarView::ReportState reportBarState() const;
    // The shown and edited template: the working copy, else the active report, else the blank one.
    const ReportTemplate& editableTemplate() const { return m_workspace.editableTemplate(); }
    const std::optional<ReportTemplate>& activeTemplate() const { return m_workspace.activeTemplate(); }
    const std::optional<ReportTemplate>& workingTemplate() const { return m_workspace.workingTemplate(); }
    const ReportTemplate& blankNewReport() const { return m_workspace.blankNewReport(); }
    const std::vector<ReportTemplate>& savedTemplates() const { return m_savedTemplates; }
    bool isRefreshScheduled() const;
    // Whether the clipboard holds a report slice (kept up to date as the clipboard changes, so menu
    // validation does not read the clipboard).
    bool clipboardHoldsReportSlice() const { return m_clipboardHoldsSlice; }

    // --- Library commands ---
    void selectReport(const QString& name);
    void startNewReport();
    void saveCurrentReport();
    void saveCurrentReportAs();
    void duplicateCurrentReport();
    void renameCurrentReport();
    void deleteCurrentReport();
    void restoreReport(const std::optional<QString>& name);
    // Whether the open report holds changes only a save keeps: edits of a saved report, or a new
    // report with a table.
    bool hasUnsavedReport() const;
    // Before the window goes: with unsaved changes, asks Save, Don't Save or Cancel. False when the
    // user cancels or the save did not happen (its name prompt cancelled, its write failed).
    bool confirmCloseReportIfNeeded();

    // --- Edits, clipboard and export ---
    // Adds an empty table below the others and selects it ("Add Table").
    void addTableToReport();
    // Each returns whether the report screen handled the command; false lets it go on to the next
    // handler (the tag window's build mode).
    bool handleReportCut();
    bool handleReportCopy();
    bool handleReportPaste();
    // Builds the picture and asks for the file at once; the file is drawn and written over the
    // following turns of the event loop with a progress panel (cancel writes nothing). A request
    // while an export runs is ignored.
    void exportReport(ReportExportFormat format);
    // The export under way, if any.
    ReportExportJob* exportJob() const;

    // --- Pills and colours ---
    void rebuildChipsIfNeeded();
    // The dimension's own colour, else the colour of the tag window's button of its kind whose label
    // is one of its names; none for totals and custom dimensions without their own.
    std::optional<QColor> buttonColor(const ReportDimension& dimension) const;
    static std::vector<CustomTagButton> orderSorted(const std::vector<CustomTagButton>& buttons);

    // --- Parts, for the owner and tests ---
    ReportGridView* gridView() const { return m_gridView; }
    ReportTableView* tableView() const { return m_tableView; }
    QScrollArea* scrollView() const { return m_scrollView; }
    QScrollArea* chipScroll() const { return m_chipScroll; }
    HorizontalStackView* chipStrip() const { return m_chipStrip; }
    // The arrows at the strip's ends while its pills do not all fit: each click moves the strip by
    // most of its width; an arrow at its end is disabled.
    QToolButton* chipScrollBackButton() const { return m_chipScrollBack; }
    QToolButton* chipScrollForwardButton() const { return m_chipScrollForward; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    const QString& chipSignature() const { return m_chipSignature; }
    NativeColorPicker* colorPicker() const { return m_colorPicker; }
    // The export's picture: the rendered tables of the shown report on the screen's background with a
    // 16-point margin; none when there is nothing to export.
    std::unique_ptr<QWidget> makeReportExportDocument() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A wheel turn over the pill strip; true when it moved the strip.
    bool scrollChipStrip(const QWheelEvent& event);
    // Shows the strip's arrows exactly while the pills overflow and enables those that can move.
    void updateChipScrollArrows();
    void layoutChipScroll();

private:
    // Construction and refresh (AnalyticsView.cpp).
    void setupViews();
    void layoutViews();
    void scheduleRefresh();
    void performScheduledRefresh();
    void checkGridSlotCounts();
    std::vector<CustomTagButton> tagWindowButtons() const;
    const std::vector<VideoTag>& currentTags() const;
    // The report's grids from the window's tags, a renamed button's tags counted under its headers
    // as under its former name (ReportButtonRenames).
    QHash<QUuid, ReportGrid> aggregated(const ReportTemplate& reportTemplate) const;
    void activeTemplateSet(const std::optional<QString>& oldName, const std::optional<QString>& newName);
    void reportStateChanged();

    // Edit handlers (AnalyticsViewEdits.cpp).
    void connectTableCallbacks();
    void connectGridCallbacks();
    void commit(const QString& actionName, const ReportWorkspace::Transform& transform);
    void commitSelectingNewTable(const QString& actionName, const ReportWorkspace::Transform& transform);
    void setDefaultValueType(ReportValueType valueType);
    void pickDimensionColor(const QUuid& tableId, ReportAxis axis, qint64 index, QWidget* anchor);
    QStringList matchableButtonNames(bool labelKind) const;
    void donatePillColor(const ReportDimension& dimension, const QUuid& tableId, qint64 row, qint64 column,
                         ReportTemplate& reportTemplate) const;

    // Library (AnalyticsViewLibrary.cpp).
    void reloadLibrary(const std::optional<ReportTemplate>& selecting);
    std::optional<QString> promptForName(const QString& title, const QString& message, const QString& confirm,
                                         const QString& initial);
    // Asks before a save or rename replaces another library report stored in the file of `name`.
    // Nothing is removed here: the library writes the new file first and removes the replaced
    // report's file after.
    enum class ReplacingFor { saving, renaming };
    struct ReplaceDecision {
        bool proceed = true;
        // The library report the user agreed to replace.
        std::optional<QString> replacing;
    };
    ReplaceDecision confirmReplacing(const QString& name, const std::optional<QUuid>& keepingId,
                                     ReplacingFor purpose);
    void reportFailure(const QString& message, const QString& cause);

    std::shared_ptr<TagWindowState> m_windowState;
    QPointer<TagManager> m_tagManager;
    std::shared_ptr<ReportDialogs> m_dialogs;
    ReportWorkspace m_workspace;
    std::vector<ReportTemplate> m_savedTemplates;
    bool m_isGridModeActive = false;
    bool m_hasAttemptedReportRestore = false;
    bool m_gridRefreshQueued = false;
    bool m_clipboardHoldsSlice = false;
    QString m_chipSignature;

    QScrollArea* m_chipScroll = nullptr;
    HorizontalStackView* m_chipStrip = nullptr;
    QToolButton* m_chipScrollBack = nullptr;
    QToolButton* m_chipScrollForward = nullptr;
    QScrollArea* m_scrollView = nullptr;
    ReportTableView* m_tableView = nullptr;
    ReportGridView* m_gridView = nullptr;
    QLabel* m_emptyLabel = nullptr;
    NativeColorPicker* m_colorPicker = nullptr;
    QPointer<ReportExportJob> m_exportJob;
    QTimer* m_refreshTimer = nullptr;
    Platform::ObserverToken m_tagObserver;
};
