#pragma once

#include "Analytics/ReportCell.h"
#include "Analytics/ReportSelection.h"
#include "Analytics/ui/AnalyticsEditBarView.h"
#include "Platform/UndoManager.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TagManager;
class TagWindowState;

// The report screen of a tag window. A placeholder with the members the tag window uses, until the
// report screens are built; it shows a short notice and keeps its grid mode and filter text.
class AnalyticsView : public QWidget {
    Q_OBJECT
public:
    enum class ExportFormat { pdf, png };

    AnalyticsView(std::shared_ptr<TagWindowState> windowState, TagManager* tagManager,
                  QWidget* parent = nullptr);

    std::weak_ptr<Platform::UndoManager> globalUndoManager;
    bool isGridModeActive = false;
    QString chipFilterText;

    std::function<void(const ReportCell&)> onCellClicked;
    std::function<void(const std::vector<QUuid>&)> onSelectionTagsChanged;
    std::function<void()> onReportStateChanged;
    std::function<void(const std::optional<QString>&)> onActiveReportChanged;
    std::function<std::optional<QString>()> activeReportNameProvider;

    void prepareForActivation();
    AnalyticsEditBarView::ReportState reportBarState() const;
    void selectReport(const QString& name);
    void startNewReport();
    void saveCurrentReport();
    void saveCurrentReportAs();
    void duplicateCurrentReport();
    void renameCurrentReport();
    void deleteCurrentReport();
    void setGridModeActive(bool active);
    void addTableToReport();
    void exportReport(ExportFormat format);
    void rebuildChipsIfNeeded();
    int chipRebuildCount() const { return m_chipRebuildCount; }

    // The builder grid's and the rendered tables' current selections.
    std::optional<ReportSelection> gridSelection() const { return std::nullopt; }
    std::optional<ReportSelection> tableSelection() const { return std::nullopt; }

private:
    std::shared_ptr<TagWindowState> m_windowState;
    QPointer<TagManager> m_tagManager;
    int m_chipRebuildCount = 0;
};
