/*
 * Gives timeline tests a visible view wired to a tag store, with helpers that build tags, load
 * them and aim clicks. Tests call load before they use pointAt, because the video and its
 * duration, which the geometry depends on, arrive there. Points stay in view coordinates until
 * click maps them to the content view; the seeks that follow collect in one list, in seconds.
 */
#pragma once

#include "Tagging/TagManager.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/FrozenTagColumnView.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalPlayhead.h"
#include "Track/ui/ProfessionalTrackHeader.h"
#include "Track/ui/TagWindowTrackRow.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A 1120 × 300 timeline (1000 pixels of track beside the 120-pixel label column) over a tag store;
// every seek it asks for is recorded.
class TimelineViewFixture : public ::testing::Test {
protected:
    static constexpr const char* kVideo = "file:///clips/match.mp4";

    TimelineViewFixture() {
        view.resize(1120, 300);
        view.setTagManager(&store);
        view.onSeekRequested = [this](Platform::MediaTime time) { seeks.push_back(time.seconds()); };
        view.show();
    }

    static VideoTag buttonTag(const QString& title, double start, std::optional<double> duration = 2.0,
                              const char* video = kVideo) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.title = title;
        tag.timestamp = start;
        tag.duration = duration;
        tag.notes = QStringLiteral("Button: %1 | Color: 0.200,0.400,0.800,1.000").arg(title);
        tag.videoURL = QUrl(video);
        return tag;
    }

    // The store is filled before the video is loaded. A tag's own videoURL says which clip it
    // belongs to, so the list may mix clips.
    void load(std::vector<VideoTag> tags, double duration = 100) {
        store.setTags(std::move(tags));
        view.loadVideo(QUrl(kVideo), Platform::MediaTime::fromSeconds(duration, 600));
    }

    // A view point at a time on row `row` (the row's vertical middle), unscrolled.
    QPointF pointAt(double seconds, int row, double dy = 12) const {
        const TimelineGeometry g = view.geometry();
        // Rows are counted from below the header, hence the added header height; dy then runs down
        // from the row's top edge.
        return {g.viewX(seconds), ProfessionalTrackHeader::headerHeight + TimelineGeometry::rowTop(row) + dy};
    }

    void click(QPointF viewPoint, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint at = view.contentView()->mapFrom(&view, viewPoint).toPoint();
        QTest::mouseClick(view.contentView(), Qt::LeftButton, modifiers, at);
    }

    QStringList rowLabels() const {
        QStringList labels;
        for (const TagWindowTrackRow* row : view.rows()) {
            labels << row->button().label;
        }
        return labels;
    }

    // Declared before the view, which holds its address, so that it is destroyed after the view.
    TagManager store;
    MultiRowTrackView view;
    std::vector<double> seeks;
};
