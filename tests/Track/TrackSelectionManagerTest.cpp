/*
 * Checks how clicks, row selections and video changes turn into a set of selected tags, and what
 * is reported along the way. The fixture joins a tag store with a selection manager that reads
 * from it, loads the first video and records the ids of each report. Tags are added to the store
 * first, because selected tags are looked up there. A plain click sets the anchor that a later
 * shift-click measures its range from, while command-clicks build up a history in pick order. Rows
 * and videos are ordered through provider callbacks that single tests install.
 */
#include "Track/TrackSelectionManager.h"
#include "Tagging/TagManager.h"

#include <gtest/gtest.h>

namespace {

const QUrl kFirstVideo = QUrl::fromLocalFile("/videos/first.mp4");
const QUrl kSecondVideo = QUrl::fromLocalFile("/videos/second.mp4");

VideoTag makeTag(const QString& row, double start, const QUrl& video = kFirstVideo, bool buttonMade = true) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = row;
    tag.timestamp = start;
    tag.duration = 1;
    tag.videoURL = video;
    // The "Button: " text in the notes is what marks a tag as made by a button. Without it the tag
    // has the same title but does not belong to the button's row.
    tag.notes = buttonMade ? "Button: " + row : QString();
    return tag;
}

} // namespace

class TrackSelectionManagerTest : public ::testing::Test {
protected:
    TrackSelectionManagerTest() {
        // The video is loaded before the callback is attached, so reports starts out empty in each
        // test.
        selection.loadVideo(kFirstVideo);
        selection.onSelectionChanged = [this](const std::vector<VideoTag>& tags) {
            reports.push_back(ids(tags));
        };
    }
    // Appends by setting a whole new list. The returned reference points into the store's list, so
    // callers that need the tag after another add keep a copy.
    const VideoTag& add(VideoTag tag) {
        std::vector<VideoTag> tags = store.tags();
        tags.push_back(std::move(tag));
        store.setTags(tags);
        return store.tags().back();
    }
    static std::vector<QUuid> ids(const std::vector<VideoTag>& tags) {
        std::vector<QUuid> result;
        for (const VideoTag& tag : tags) {
            result.push_back(tag.id);
        }
        return result;
    }
    // Keeps the order in which the manager returns the tags. Tests that don't care about order
    // compare getSelectedTagIds instead.
    std::vector<QUuid> selected() const { return ids(selection.getSelectedTags()); }

    // Declared before the manager, which takes its address, so the store is built first and
    // destroyed last.
    TagManager store;
    TrackSelectionManager selection{&store};
    std::vector<std::vector<QUuid>> reports;
};

TEST_F(TrackSelectionManagerTest, SelectTagClearsFirstThenReportsTheTag) {
    const VideoTag t = add(makeTag("Pass", 1));
    selection.selectTag(t);
    // Drops the reports of the first click; the test is about clicking a tag that is already
    // selected.
    reports.clear();
    selection.selectTag(t);
    // Even for the same tag the click reports twice, first an empty selection and then the tag.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].empty());
    EXPECT_EQ(reports[1], std::vector<QUuid>{t.id});
    EXPECT_EQ(selection.shiftAnchorTagId(), t.id);
}

TEST_F(TrackSelectionManagerTest, CommandClicksKeepPickOrder) {
    const VideoTag a = add(makeTag("Pass", 1));
    const VideoTag b = add(makeTag("Pass", 5));
    const VideoTag c = add(makeTag("Pass", 9));
    selection.cmdClickTagSelection(b);
    selection.cmdClickTagSelection(a);
    selection.cmdClickTagSelection(c);
    // The tags start at 1, 5 and 9, but the picks came as b, a, c, and that is the order returned.
    EXPECT_EQ(selected(), (std::vector<QUuid>{b.id, a.id, c.id}));
    // A plain click starts the order over with this one tag, and the next command-clicks are
    // appended to it.
    selection.selectTag(a);
    selection.cmdClickTagSelection(c);
    selection.cmdClickTagSelection(b);
    EXPECT_EQ(selected(), (std::vector<QUuid>{a.id, c.id, b.id}));
    selection.cmdClickTagSelection(c); // deselects, leaves the history, still anchors
    EXPECT_EQ(selected(), (std::vector<QUuid>{a.id, b.id}));
    EXPECT_EQ(selection.selectionHistory().size(), 2u);
    EXPECT_EQ(selection.shiftAnchorTagId(), c.id);
}

TEST_F(TrackSelectionManagerTest, HistoryIsBoundedAndHoldsEachTagOnce) {
    std::vector<VideoTag> tags;
    // One tag more than the history holds, so the oldest entry, tags[0], falls out and tags[1]
    // becomes the front.
    for (int i = 0; i < 101; ++i) {
        tags.push_back(add(makeTag("Pass", i)));
    }
    for (const VideoTag& tag : tags) {
        selection.cmdClickTagSelection(tag);
    }
    ASSERT_EQ(selection.selectionHistory().size(), 100u);
    EXPECT_EQ(selection.selectionHistory().front().id, tags[1].id);
    selection.cmdClickTagSelection(tags[5]); // deselect, then pick again: moves to the end
    selection.cmdClickTagSelection(tags[5]);
    EXPECT_EQ(selection.selectionHistory().back().id, tags[5].id);
    EXPECT_EQ(selection.selectionHistory().size(), 100u);
}

TEST_F(TrackSelectionManagerTest, RowsSelectOnlyButtonMadeTags) {
    add(makeTag("Imported", 1, kFirstVideo, false));
    selection.selectRow("Imported");
    // The selected row counts as a selection by itself, even though it contributes no tags: the
    // tag with its title was not made by a button.
    EXPECT_TRUE(selection.hasSelection());
    EXPECT_TRUE(selection.getSelectedTags().empty());

    reports.clear();
    selection.clearTagSelectionsOnly(); // only rows selected: nothing to do
    EXPECT_TRUE(reports.empty());
}

TEST_F(TrackSelectionManagerTest, SelectedTagsFollowGlobalTimeAcrossVideos) {
    // Added before the earlier tag, so neither store order nor the tags' own times would give the
    // expected result. In global time this one lies at 2 + 100 = 102 and the other at 50.
    const VideoTag late = add(makeTag("Pass", 2, kSecondVideo));
    const VideoTag early = add(makeTag("Pass", 50));
    selection.timelineSourceKeysProvider = [] {
        return QStringList{kFirstVideo.toString(), kSecondVideo.toString()};
    };
    selection.globalTimeProvider = [](const VideoTag& tag) {
        return tag.timestamp + (tag.videoURL == kSecondVideo ? 100 : 0);
    };
    selection.selectRow("Pass");
    EXPECT_EQ(selected(), (std::vector<QUuid>{early.id, late.id}));

    selection.timelineSourceKeysProvider = [] { return QStringList{kFirstVideo.toString()}; };
    EXPECT_EQ(selected(), std::vector<QUuid>{early.id}); // one key: the current video only
}

TEST_F(TrackSelectionManagerTest, EditableTagAndVideoChanges) {
    // Belongs to the second video while the first is loaded, so the editable tag can't be found by
    // looking at the current video alone.
    const VideoTag a = add(makeTag("Pass", 1, kSecondVideo));
    const VideoTag b = add(makeTag("Pass", 2));
    std::vector<std::optional<QUuid>> editable;
    selection.onEditableStateChanged = [&](const std::optional<VideoTag>& tag) {
        editable.push_back(tag ? std::optional<QUuid>(tag->id) : std::nullopt);
    };
    selection.selectTag(a);
    selection.setEditableTag(a);
    EXPECT_EQ(selection.getEditableTag()->id, a.id); // found in the whole store
    selection.setEditableTag(b);                     // not selected: clears
    // Selecting a tag reports nothing here; the two entries come from setting the editable tag and
    // from clearing it.
    EXPECT_EQ(editable, (std::vector<std::optional<QUuid>>{a.id, std::nullopt}));

    selection.selectTag(b);
    reports.clear();
    // Builds an equal URL for the video that is already loaded. Loading it again must keep the
    // selection and stay silent.
    selection.loadVideo(QUrl::fromLocalFile(kFirstVideo.path()));
    EXPECT_TRUE(reports.empty());
    selection.loadVideo(kSecondVideo);
    // A real change of video clears the selection in a single report.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(selection.hasSelection());
}

TEST_F(TrackSelectionManagerTest, ShiftClickAlongOneRow) {
    std::vector<VideoTag> row;
    for (double start : {10, 20, 30, 40}) {
        row.push_back(add(makeTag("Pass", start)));
    }
    selection.selectTag(row[1]);
    selection.shiftClickRangeSelection(row[3]);
    EXPECT_EQ(selected(), (std::vector<QUuid>{row[1].id, row[2].id, row[3].id}));
    // The range now runs from the anchor at 20 back to 10, but 30 and 40 stay selected, which
    // makes four tags.
    selection.shiftClickRangeSelection(row[0]);
    EXPECT_EQ(selected().size(), 4u);
    // Shift-clicks leave the anchor where the plain click put it, so successive ranges start from
    // the same tag.
    EXPECT_EQ(selection.shiftAnchorTagId(), row[1].id);

    selection.clearAllSelections();
    selection.shiftClickRangeSelection(row[2]); // no anchor: a plain click
    EXPECT_EQ(selected(), std::vector<QUuid>{row[2].id});
    EXPECT_EQ(selection.shiftAnchorTagId(), row[2].id);
}

TEST_F(TrackSelectionManagerTest, ShiftClickAcrossRowsReadsLikeText) {
    const VideoTag a10 = add(makeTag("A", 10));
    const VideoTag a30 = add(makeTag("A", 30));
    const VideoTag a40 = add(makeTag("A", 40));
    const VideoTag b1 = add(makeTag("B", 1));
    const VideoTag b50 = add(makeTag("B", 50));
    const VideoTag c2 = add(makeTag("C", 2));
    const VideoTag c5 = add(makeTag("C", 5));
    const VideoTag c9 = add(makeTag("C", 9));
    const VideoTag stray = add(makeTag("D", 3));
    selection.rowOrderProvider = [] { return QStringList{"A", "B", "C"}; };
    // In reading order the range takes row A from 30 on, all of B, and C up to 5. Left out are a10
    // before the start, c9 after the end, and D, which is not in the row order. b1 is included
    // although it is earlier in time than the anchor.
    const QSet<QUuid> expected{a30.id, a40.id, b1.id, b50.id, c2.id, c5.id};
    // Runs the range downwards and upwards; the set must be the same whichever end was clicked
    // first.
    for (const auto& [anchor, target] : {std::pair{a30, c5}, std::pair{c5, a30}}) {
        selection.selectTag(anchor);
        selection.shiftClickRangeSelection(target);
        EXPECT_EQ(selection.getSelectedTagIds(), expected);
    }
    (void)a10;
    (void)c9;
    (void)stray;

    const VideoTag imported = add(makeTag("A", 20, kFirstVideo, false));
    selection.selectTag(a10);
    selection.shiftClickRangeSelection(imported); // its category row is not displayed
    // With no displayed row for the target there is no range to form, and the earlier selection
    // stays as it was.
    EXPECT_EQ(selection.getSelectedTagIds(), QSet<QUuid>{a10.id});
}

TEST_F(TrackSelectionManagerTest, NothingWithoutAVideo) {
    const VideoTag a = add(makeTag("A", 1));
    // No video is loaded here. Even a shift-click without an anchor, otherwise a plain click,
    // selects nothing.
    TrackSelectionManager bare(&store);
    bare.shiftClickRangeSelection(a);
    EXPECT_TRUE(bare.selectionHistory().empty());
    bare.selectAll();
    EXPECT_FALSE(bare.hasSelection());
}

TEST_F(TrackSelectionManagerTest, ShiftClickAlongACategoryRowOfImportedTags) {
    const QUuid category = QUuid::createUuid();
    // The return type is deduced as a value, so callers get a copy that later additions don't
    // affect.
    auto imported = [&](double start, const QUuid& inCategory) {
        VideoTag tag = makeTag("Imported", start, kFirstVideo, false);
        tag.categoryId = inCategory;
        return add(tag);
    };
    const VideoTag first = imported(1, category);
    const VideoTag middle = imported(2, category);
    const VideoTag last = imported(3, category);
    // This tag and the next lie between 1 and 3 in time, so what keeps them out of the range is
    // their row, not their position.
    imported(2.5, QUuid::createUuid()); // another category's row
    add(makeTag("Imported", 2.2));      // a button's row of the same title
    selection.selectTag(last);
    selection.shiftClickRangeSelection(first);
    EXPECT_EQ(selection.getSelectedTagIds(), (QSet<QUuid>{first.id, middle.id, last.id}));
}

TEST_F(TrackSelectionManagerTest, SelectedRowsCountEachIdOnceAndFindTheButtonSegmentAnywhere) {
    const VideoTag early = add(makeTag("Pass", 1));
    VideoTag edited = makeTag("Pass", 2);
    // The button text is the second segment after " | ", so a check of just the start of the notes
    // would miss this tag.
    edited.notes = "Checked later | Button: Pass";
    add(edited);
    add(early); // the same id twice in the store
    QSet<QString> rows{"Pass"};
    for (int i = 0; i < 10; ++i) { // more rows than are compared one by one
        rows.insert(QString("Row %1").arg(i));
    }
    selection.setSelectedRowLabels(rows);
    // The store now holds early, edited and early again; the repeated id appears once, at its
    // first position.
    EXPECT_EQ(selected(), (std::vector<QUuid>{early.id, edited.id}));
}
