// A joined timeline finds a tag's video in the source group whatever characters its file name holds:
// the group's keys and every lookup are made by SourceGroup::keyOf.
#include "Shared/JsonCoding.h"
#include "Shared/SourceGroup.h"
#include "Tagging/TagManager.h"
#include "Track/TagVideoFilter.h"
#include "Track/TimelineSources.h"
#include "Track/TrackSelectionManager.h"

#include <gtest/gtest.h>

namespace {

VideoTag tagOn(const QUrl& video, double start) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = QStringLiteral("Pass");
    tag.timestamp = start;
    tag.duration = 1;
    tag.videoURL = video;
    tag.notes = QStringLiteral("Button: Pass");
    return tag;
}

} // namespace

TEST(SourceKeyLookup, EveryTimelineLookupFindsTheSourceWhateverItsName) {
    const QUrl first = QUrl::fromLocalFile(QStringLiteral("/videos/first half.mov"));
    for (const QString& name : {QStringLiteral("plain"), QStringLiteral("second half"), QStringLiteral("é"),
                                QStringLiteral("match [1]"), QStringLiteral("#3"), QStringLiteral("a%20b")}) {
        SCOPED_TRACE(name.toStdString());
        const QUrl second = QUrl::fromLocalFile(QStringLiteral("/videos/") + name + QStringLiteral(".mov"));
        SourceGroup group;
        group.append(SourceGroup::keyOf(first), 10);
        group.append(SourceGroup::keyOf(second), 20);
        // A tag read back from a file holds the URL parsed from its stored text.
        const QUrl stored = *JsonCoding::parseUrl(JsonCoding::urlString(second));
        for (const QUrl& url : {second, stored}) {
            const VideoTag tag = tagOn(url, 2);
            const TimelineSources sources{first, group, 10};
            EXPECT_DOUBLE_EQ(sources.offset(url), 10);
            EXPECT_TRUE(sources.shows(tag));
            EXPECT_DOUBLE_EQ(sources.trimStartBoundary(tag), -10);
            EXPECT_DOUBLE_EQ(sources.trimEndBoundary(tag), 20);
            TimelineSourceCache cache(sources);
            EXPECT_DOUBLE_EQ(cache.globalTime(tag), 12);

            const QStringList keys = group.orderedKeys();
            TagVideoFilter filter = TagVideoFilter::ofSources(QSet<QString>(keys.begin(), keys.end()));
            EXPECT_TRUE(filter(tag));

            TagManager store;
            store.setTags({tagOn(first, 5), tag});
            TrackSelectionManager selection(&store);
            selection.loadVideo(first);
            selection.timelineSourceKeysProvider = [keys] { return keys; };
            selection.selectRow(QStringLiteral("Pass"));
            EXPECT_EQ(selection.getSelectedTags().size(), 2u);
        }
    }
}
