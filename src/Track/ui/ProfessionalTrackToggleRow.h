#pragma once

#include "Controls/ui/EditBarView.h"

#include <QPointer>

#include <functional>

class DynamicSlider;
class EditBarButton;
class EditBarSearchField;

// The bar above the timeline: Add Row, Send to Stack, Export Selection and Analytics, the zoom
// slider, the label search and the close button. It decides nothing: every action goes out through
// a callback and its owner drives it back through the setters. When the bar is too narrow for its
// buttons, they fold away together (and the trailing views with them). Main thread.
class ProfessionalTrackToggleRow : public EditBarView {
public:
    static constexpr int kZoomGroupWidth = 80 + 22;

    explicit ProfessionalTrackToggleRow(QWidget* parent = nullptr);

    std::function<void()> onAddRow;
    std::function<void()> onSendToStack;
    std::function<void()> onExportToggled;
    std::function<void()> onAnalyticsToggled;
    std::function<void(double)> onZoomChanged;
    std::function<void(const QString&)> onLabelSearchChanged;

    // Sets the slider without reporting.
    void setZoomLevel(double zoom);
    // A ceiling above 1 becomes the slider's maximum (lowering the value silently when above it).
    void setMaxZoomLevel(double maximum);
    void setAnalyticsActive(bool active);
    // True when there was search text, which is then cleared (and reported).
    bool clearLabelSearch();
    bool hasActiveLabelSearch() const;
    // A progress ring stands in the export button's place while an export runs.
    void showExportProgress();
    void updateExportProgress(double fraction);
    void hideExportProgress();
    // Disabled until an exporter is attached.
    void setExportAvailable(bool available);

    EditBarButton* addRowButton() const { return m_addRow; }
    EditBarButton* sendToStackButton() const { return m_sendToStack; }
    EditBarButton* exportButton() const { return m_export; }
    EditBarButton* analyticsButton() const { return m_analytics; }
    DynamicSlider* zoomSlider() const { return m_slider; }
    EditBarSearchField* searchField() const { return m_search; }
    QWidget* progressView() const { return m_progress; }
    // The width the four buttons need, hidden or not.
    int naturalAllArrangedWidth() const;
    void updateFold();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    EditBarButton* m_addRow = nullptr;
    EditBarButton* m_sendToStack = nullptr;
    EditBarButton* m_export = nullptr;
    EditBarButton* m_analytics = nullptr;
    DynamicSlider* m_slider = nullptr;
    EditBarSearchField* m_search = nullptr;
    QPointer<ExportProgressView> m_progress;
};
