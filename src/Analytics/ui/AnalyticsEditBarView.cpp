#include "Analytics/ui/AnalyticsEditBarView.h"

#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/HorizontalStackView.h"

AnalyticsEditBarView::AnalyticsEditBarView(QWidget* parent)
    : EditBarView(parent)
    , m_gridToggleButton(new EditBarButton(QStringLiteral("grid"), QStringLiteral("Toggle Builder Grid"))) {
    buttonStack()->addArrangedSubview(m_gridToggleButton);
    m_gridToggleButton->onTapped = [this] {
        if (onGridModeToggled) {
            onGridModeToggled(!state.isGridMode);
        }
    };
}

void AnalyticsEditBarView::refreshReportMenu() {}
