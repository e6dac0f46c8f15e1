#pragma once

#include "Platform/MediaTime.h"
#include "Tagging/TagCategory.h"
#include "Tagging/VideoTag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class TagManager;

// A row of one category's tags: its name on the left and, right of it, a marker per tag placed by
// time. A click on a marker reports the tag, on empty space asks for a seek; a right click asks for a
// new tag at that time. Markers are painted in one container. Main thread.
class TrackRowView : public QWidget {
public:
    TrackRowView(const TagCategory& category, Platform::MediaTime duration, double zoomLevel,
                 double leftColumnWidth, QWidget* parent = nullptr);

    const TagCategory& category() const { return m_category; }
    double zoomLevel() const { return m_zoomLevel; }
    Platform::MediaTime duration() const { return m_duration; }
    int rowIndex = 0;
    QPointer<TagManager> tagManager;
    std::optional<QUrl> videoURL;

    std::function<void(const VideoTag&)> onTagClicked;
    std::function<void(Platform::MediaTime)> onSeekRequested;
    // May stay empty: unset, a secondary click makes no tag (tags come from the tag window).
    std::function<void(Platform::MediaTime)> onCreateTagRequested;

    // The category's tags of the current video, from the store.
    void reloadTags();
    void setTags(std::vector<VideoTag> tags);
    // The tag whose marker holds a point of the container (the earliest marker where they overlap).
    std::optional<VideoTag> tagAtPosition(QPointF containerPoint) const;
    QWidget* tagContainerView() const { return m_container; }
    const std::vector<QRectF>& markerFrames() const { return m_frames; }
    void repositionTagViews();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Platform::MediaTime timeAt(double x) const;

    TagCategory m_category;
    Platform::MediaTime m_duration;
    double m_zoomLevel = 1;
    double m_leftColumnWidth = 0;
    std::vector<VideoTag> m_tags;
    std::vector<QRectF> m_frames;
    QLabel* m_label;
    QWidget* m_container;
};
