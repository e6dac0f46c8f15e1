#pragma once

#include "Track/ui/TrackRowView.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

// A category row whose markers the mouse edits: a drag moves a tag's start, a drag within 10 px of a
// marker's end trims that end, a double-click gives a moment a length or asks for a new range tag.
// While a drag runs, a translucent overlay shows the span the tag would get; at its end the row
// reports the new timing and leaves the change to its owner. It changes no tag itself. Main thread.
class EditableTrackRowView : public TrackRowView {
public:
    enum class EditingMode { none, dragging, trimmingStart, trimmingEnd, extending };

    using TrackRowView::TrackRowView;

    std::function<void(const VideoTag&)> onTagEditingStarted;
    // May stay empty, as the one below: the multi-row timeline does not place this row.
    std::function<void(const VideoTag&)> onTagEditingEnded;
    // The timing at the end of a drag (the side not moved is absent), or a moment's new end.
    std::function<void(const VideoTag&, std::optional<Platform::MediaTime> start,
                       std::optional<Platform::MediaTime> end)>
        onTagTimingChanged;
    // May stay empty: unset, the double-click asks for nothing.
    std::function<void(Platform::MediaTime start, Platform::MediaTime length)> onCreateRangeTagRequested;

    EditingMode editingMode = EditingMode::none; // `extending` is set by an owner; no gesture selects it
    const std::optional<VideoTag>& selectedTag() const { return m_selectedTag; }
    QWidget* editingOverlay() const { return m_editingOverlay; }

    // The gestures, in tag-container coordinates (the mouse handling calls them; tests may too).
    void handleDoubleClick(QPointF point);
    void startDragOperation(QPointF point);
    void continueDragOperation(QPointF point);
    void endDragOperation(QPointF point);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Timing {
        std::optional<double> start;
        std::optional<double> end;
    };
    Timing timingAt(double x) const;
    void showEditingFeedback(const VideoTag& tag);
    void updateEditingFeedback(std::optional<double> start, std::optional<double> end);
    void clearEditingFeedback();

    std::optional<VideoTag> m_selectedTag;
    QPointF m_dragStartPosition;
    std::optional<VideoTag> m_originalTagState;
    QPointer<QWidget> m_editingOverlay;
    std::vector<QPointer<QWidget>> m_trimHandles;
    std::optional<QPointF> m_pressPoint;
    bool m_panning = false;
};
