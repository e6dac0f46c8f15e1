#pragma once

#include "Platform/MediaTime.h"
#include "TagWindows/CustomTagTypes.h"
#include "Track/TimelineSources.h"
#include "Track/TrackBoxLayout.h"
#include "Track/ui/InstanceBoxView.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class TagManager;
class TrackSelectionManager;
class QMouseEvent;

// One row of the multi-row timeline: the tags of one tag-window button on the timeline's video(s),
// painted as boxes placed in time. The row keeps its tags sorted by global start, so its boxes' x
// never decreases and a hit test is a binary search. It takes no mouse input itself: the timeline
// hit-tests its content and hands clicks to the row. Main thread.
class TagWindowTrackRow : public QWidget {
public:
    static constexpr double rowHeight = 24;

    explicit TagWindowTrackRow(const CustomTagButton& button, QWidget* parent = nullptr);

    const CustomTagButton& button() const { return m_button; }
    int rowIndex = 0;
    Platform::MediaTime duration;
    double zoomLevel = 1;
    QPointer<TagManager> tagManager;
    std::optional<QUrl> videoURL;
    std::optional<SourceGroup> sourceGroup;
    TrackSelectionManager* selectionManager = nullptr; // the timeline's, which outlives its rows

    std::function<void(const VideoTag&)> onInstanceClicked;
    std::function<void(const VideoTag&)> onInstanceSelected;
    std::function<void(Platform::MediaTime)> onSeekRequested;
    std::function<void(const VideoTag&, QMouseEvent*)> onInstanceDragRequested;
    std::function<void(const VideoTag&, QMouseEvent*)> onInstanceTimeSlideRequested;
    std::function<void(const VideoTag&, QMouseEvent*)> onInstanceRowCopyRequested;

    bool isRowSelected() const { return m_isRowSelected; }
    void setRowSelected(bool selected);
    void setupRowBackground();

    // The timeline's length: the source group's total when it has one, else the duration.
    double timelineSeconds() const;
    TimelineSources sources() const;

    // Reloads the row's tags from the store; empties the row without a store or video.
    void refreshInstances();
    // Sets the tags from an already grouped list (the timeline's one pass over the store).
    void setInstances(std::vector<VideoTag> tags);
    // Adds one tag of this row (title and "Button: " checked, video not), keeping the order.
    void addButtonInstance(const VideoTag& tag);
    void updateZoomLayout(double zoom);
    void updateLiveDuration(Platform::MediaTime newDuration);

    const std::vector<VideoTag>& buttonInstances() const { return m_instances; }
    std::vector<InstanceBoxView>& instanceViews() { return m_boxes; }
    const std::vector<InstanceBoxView>& instanceViews() const { return m_boxes; }
    const TrackRowHitIndex& hitIndex() const { return m_hitIndex; }
    std::optional<size_t> indexOfTag(const QUuid& id) const;
    // The tag's box in row coordinates; none when the row does not show it.
    std::optional<QRectF> tagFrame(const QUuid& id) const;
    // Repaints one box.
    void updateBox(size_t index);

    // Clicks handed down by the timeline (row coordinates, y from the row's top).
    void handleInstanceSelection(size_t index, Qt::KeyboardModifiers modifiers);
    void handleRowClick(QPointF point, Qt::KeyboardModifiers modifiers);
    // Deselects the box selected without a selection model.
    void clearSelection();
    std::optional<size_t> fallbackSelectedIndex() const { return m_fallbackSelected; }
    // The blue dot where an empty-space click asked for a seek; it fades out within 0.2 s.
    std::optional<QPointF> clickFeedbackPoint() const { return m_feedbackPoint; }

    // --- Previews. The recording preview grows from its anchor (global seconds) in either direction
    // and reads as the row's next box; it is not one of the row's boxes, so rebuilds leave it alone.
    void startPreviewInstance(double startTime, double currentTime);
    void updatePreviewInstance(double currentTime);
    void stopPreviewInstance();
    void updatePreviewLabels(const QStringList& labels);
    struct PreviewSnapshot {
        double anchor = 0;
        double current = 0;
        QStringList labels;
    };
    std::optional<PreviewSnapshot> previewSnapshot() const;
    const std::optional<InstanceBoxView>& previewInstanceView() const { return m_preview; }
    // A trimmed tag's box follows the pointer (times on the tag's own video) until the next rebuild.
    void applyTrimPreview(const QUuid& tagId, double start, double end);
    // Boxes of these tags slide by `points` from where they stood when the slide began.
    void previewShift(const QSet<QUuid>& tagIds, double points);
    void endPreviewShift();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateInstanceViews();
    void repositionBoxes();
    void placePreview();
    void addClickFeedback(QPointF point);
    double offsetSeconds(const QUrl& url) const;

    CustomTagButton m_button;
    bool m_isRowSelected = false;
    std::vector<VideoTag> m_instances;
    std::vector<InstanceBoxView> m_boxes;
    TrackRowHitIndex m_hitIndex;
    double m_lastLaidOutWidth = -1;
    std::optional<size_t> m_fallbackSelected;
    std::optional<InstanceBoxView> m_preview;
    std::optional<double> m_previewAnchor;
    std::optional<double> m_previewCurrent;
    QStringList m_previewLabels;
    QHash<QUuid, double> m_previewBaseLeading;
    std::optional<QPointF> m_feedbackPoint;
    double m_feedbackOpacity = 0;
    QPointer<QVariantAnimation> m_feedbackAnimation;
    QColor m_fill;
};
