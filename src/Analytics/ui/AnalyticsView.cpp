#include "Analytics/ui/AnalyticsView.h"

#include "TagWindows/TagWindowState.h"
#include "Tagging/TagManager.h"
#include "Utilities/SystemColors.h"

#include <QLabel>
#include <QVBoxLayout>

AnalyticsView::AnalyticsView(std::shared_ptr<TagWindowState> windowState, TagManager* tagManager,
                             QWidget* parent)
    : QWidget(parent)
    , m_windowState(std::move(windowState))
    , m_tagManager(tagManager) {
    auto* layout = new QVBoxLayout(this);
    auto* notice = new QLabel(QStringLiteral("Reports"), this);
    notice->setTextFormat(Qt::PlainText);
    notice->setAlignment(Qt::AlignCenter);
    QPalette palette = notice->palette();
    palette.setColor(QPalette::WindowText, SystemColors::secondaryLabel());
    notice->setPalette(palette);
    layout->addWidget(notice);
}

void AnalyticsView::prepareForActivation() {}

AnalyticsEditBarView::ReportState AnalyticsView::reportBarState() const {
    AnalyticsEditBarView::ReportState state;
    state.isGridMode = isGridModeActive;
    return state;
}

void AnalyticsView::selectReport(const QString&) {}
void AnalyticsView::startNewReport() {}
void AnalyticsView::saveCurrentReport() {}
void AnalyticsView::saveCurrentReportAs() {}
void AnalyticsView::duplicateCurrentReport() {}
void AnalyticsView::renameCurrentReport() {}
void AnalyticsView::deleteCurrentReport() {}

void AnalyticsView::setGridModeActive(bool active) {
    isGridModeActive = active;
    if (onReportStateChanged) {
        onReportStateChanged();
    }
}

void AnalyticsView::addTableToReport() {}
void AnalyticsView::exportReport(ExportFormat) {}

void AnalyticsView::rebuildChipsIfNeeded() {
    ++m_chipRebuildCount;
}
