#pragma once

#include "Platform/MediaTime.h"
#include "Platform/NotificationCenter.h"
#include "Tagging/CodableColor.h"
#include "Tagging/VideoTag.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "Tagging/TagManager.h"

// A transparent layer over the video picture: one round marker per tag of the current video that
// tag mode did not make (its notes hold no "Button: "), on a strip that stands for the first 100
// seconds; markers within 0.5 s of the playhead are ringed in yellow. A click on a marker reports its
// tag; clicks anywhere else, rings included, go through to the widgets below (a sibling widget just
// above the overlay takes the markers' clicks). Refreshes whenever its store reports a change. Main
// thread.
class TagOverlayView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMarkerSize = 12.0;
    static constexpr double kHighlightWindowSeconds = 0.5;

    explicit TagOverlayView(QWidget* parent = nullptr);
    ~TagOverlayView() override;

    TagManager* tagManager() const { return m_tagManager; }
    // Held weakly; the overlay follows the store's "ZentuTagDataDidChange".
    void setTagManager(TagManager* manager);
    const std::optional<QUrl>& videoURL() const { return m_videoURL; }
    Platform::MediaTime currentTime() const { return m_currentTime; }
    const std::vector<VideoTag>& visibleTags() const { return m_visibleTags; }

    // A marker was clicked (primary button).
    std::function<void(const VideoTag&)> onTagClicked;
    // A secondary click over a marker asked for a tag at the time under the pointer. May stay empty:
    // tags are made by the tag window's buttons, and unset the click does nothing.
    std::function<void(Platform::MediaTime)> onCreateTagRequested;

    // The player's time; redraws only when it moved by more than 0.01 s.
    void updateCurrentTime(Platform::MediaTime time);
    // The video now shown; refreshes the markers.
    void updateVideoURL(const std::optional<QUrl>& url);
    void updateVisibleTags();

    // The marker rectangle of a tag starting at `seconds` (widget coordinates).
    QRectF markerRect(double seconds) const;
    // The first tag, in the store's order, whose marker contains the point.
    std::optional<VideoTag> tag(const QPointF& point) const;
    // This overlay when a marker lies under `pointInParent`, else null.
    QWidget* hitTest(const QPoint& pointInParent);

    // One tooltip per marker; removeAllToolTips() clears them (during a presentation).
    void updateTooltips();
    void removeAllToolTips();
    bool hasToolTips() const { return !m_toolTipTagIds.empty(); }
    static QString toolTipText(const VideoTag& tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool isDrawn(const VideoTag& tag) const;
    std::optional<CodableColor> categoryColor(const VideoTag& tag) const;
    void updateInputRegion();
    void syncHitArea();

    QPointer<TagManager> m_tagManager;
    Platform::ObserverToken m_dataObserver;
    std::optional<QUrl> m_videoURL;
    Platform::MediaTime m_currentTime = Platform::MediaTime::zero();
    std::vector<VideoTag> m_visibleTags;
    std::vector<QUuid> m_toolTipTagIds;
    std::optional<QUuid> m_pressedTag;
    // The widget that takes the markers' clicks (see syncHitArea()).
    QPointer<QWidget> m_hitArea;
    bool m_syncingHitArea = false;
};
