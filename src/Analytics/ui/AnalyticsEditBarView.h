#pragma once

#include "Controls/ui/EditBarView.h"

#include <QString>
#include <QStringList>

#include <functional>

class DimensionChipView;
class EditBarButton;
class EditBarSearchField;
class QMenu;
class QPushButton;

// The edit bar above a tag window's report screen: the report pull-down (switch to a library report,
// new, save, save as, duplicate, rename, delete, export), the builder-grid toggle, the add-table
// button, the total pill, the tag search field and the close button. It shows the state its owner
// gives it and only raises callbacks; the tag window relays them to the report screen. Main thread.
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

    // Stores the state, marks the grid toggle and rebuilds the report menu.
    void refresh(const ReportState& newState);
    // Rebuilds the pull-down's menu and title from `state`.
    void refreshReportMenu();

    ReportState state;
    QPushButton* reportMenuButton() const { return m_reportMenuButton; }
    QMenu* reportMenu() const { return m_reportMenu; }
    EditBarButton* gridToggleButton() const { return m_gridToggleButton; }
    EditBarButton* addTableButton() const { return m_addTableButton; }
    DimensionChipView* totalPill() const { return m_totalPill; }
    QWidget* totalPillSeparator() const { return m_totalPillSeparator; }
    EditBarSearchField* searchField() const { return m_searchField; }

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
    // The search text as typed.
    std::function<void(const QString&)> onSearchChanged;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupAnalyticsBar();
    // Hides the total pill and its separator while the bar is too narrow for them.
    void updateTotalPillVisibility();

    QPushButton* m_reportMenuButton = nullptr;
    QMenu* m_reportMenu = nullptr;
    EditBarButton* m_gridToggleButton = nullptr;
    EditBarButton* m_addTableButton = nullptr;
    DimensionChipView* m_totalPill = nullptr;
    QWidget* m_totalPillSeparator = nullptr;
    EditBarSearchField* m_searchField = nullptr;
};
