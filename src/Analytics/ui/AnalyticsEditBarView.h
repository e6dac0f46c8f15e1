#pragma once

#include "Controls/ui/EditBarView.h"

#include <QString>
#include <QStringList>

#include <functional>

class EditBarButton;

// The report screen's edit bar. A placeholder with the members the tag window uses, until the report
// screens are built: a grid toggle and the report callbacks.
class AnalyticsEditBarView : public EditBarView {
    Q_OBJECT
public:
    struct ReportState {
        QStringList names;
        QString currentName = QStringLiteral("New Report");
        bool isSavedReport = false;
        bool hasUnsavedChanges = false;
        bool isGridMode = false;
    };

    explicit AnalyticsEditBarView(QWidget* parent = nullptr);

    ReportState state;
    EditBarButton* gridToggleButton() const { return m_gridToggleButton; }
    void refreshReportMenu();

    std::function<void(const QString&)> onSelectReport;
    std::function<void()> onNewReport;
    std::function<void()> onSaveReport;
    std::function<void()> onSaveReportAs;
    std::function<void()> onDuplicateReport;
    std::function<void()> onRenameReport;
    std::function<void()> onDeleteReport;
    std::function<void(bool)> onGridModeToggled;
    std::function<void()> onAddTable;
    std::function<void()> onExportPDF;
    std::function<void()> onExportPNG;
    std::function<void(const QString&)> onSearchChanged;

private:
    EditBarButton* m_gridToggleButton;
};
