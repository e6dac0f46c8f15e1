#include "TimelineViewFixture.h"

#include "Track/TrackRowStore.h"

namespace {

class TimelineRowSetTest : public TimelineViewFixture {
protected:
    void expectRowsPlacedInOrder() {
        ASSERT_EQ(view.rows().size(), view.labelViews().size());
        ASSERT_EQ(view.rows().size(), view.activeButtons().size());
        for (size_t i = 0; i < view.rows().size(); ++i) {
            EXPECT_EQ(view.rows()[i]->geometry().y(), int(24 * i));
            EXPECT_EQ(view.labelViews()[i]->geometry().y(), int(24 * i));
            EXPECT_EQ(view.rows()[i]->rowIndex, int(i));
            EXPECT_EQ(view.labelViews()[i]->rowIndex, int(i));
            EXPECT_EQ(view.labelViews()[i]->text(), view.rows()[i]->button().label);
        }
    }
};

TEST_F(TimelineRowSetTest, AddedRowsAreNamedAndFixTheOrder) {
    load({buttonTag("Pass", 10), buttonTag("Shot", 20)});
    QStringList added;
    view.onRowAdded = [&](const QString& label) { added << label; };
    view.addNewRow();
    view.addNewRow();
    EXPECT_EQ(added, (QStringList{"New Row", "New Row 2"}));
    EXPECT_EQ(rowLabels(), (QStringList{"Pass", "Shot", "New Row", "New Row 2"}));
    EXPECT_EQ(view.customRowOrder, std::optional<QStringList>(rowLabels()));
    EXPECT_EQ(view.activeButtons().back().order, 3); // one past the highest order, each time
    expectRowsPlacedInOrder();
    // The new row's name is offered for editing right away.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.renameField() != nullptr; }, 1000));
}

TEST_F(TimelineRowSetTest, RemovedRowsComeBackInPlace) {
    load({buttonTag("A", 1), buttonTag("B", 2), buttonTag("C", 3), buttonTag("D", 4)});
    const auto removed = view.removeRows({"B", "D", "Nope"});
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed.at(1).label, "B");
    EXPECT_EQ(removed.at(3).label, "D");
    EXPECT_EQ(rowLabels(), (QStringList{"A", "C"}));
    expectRowsPlacedInOrder();
    view.restoreRows(removed);
    EXPECT_EQ(rowLabels(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(view.rows()[1]->buttonInstances().size(), 1u);
    expectRowsPlacedInOrder();
    // An index beyond the end appends.
    view.removeRows({"B"});
    view.restoreRows({{7, removed.at(1)}});
    EXPECT_EQ(rowLabels(), (QStringList{"A", "C", "D", "B"}));
}

TEST_F(TimelineRowSetTest, TagChangesFollowRowByRow) {
    const VideoTag a1 = buttonTag("A", 1);
    const VideoTag a2 = buttonTag("A", 5);
    const VideoTag b = buttonTag("B", 2);
    const VideoTag c = buttonTag("C", 3);
    const VideoTag d = buttonTag("D", 4);
    load({a1, a2, b, c, d});
    // One of two tags deleted: the row stays with one box.
    store.deleteTag(a2.id);
    view.handleTagDeleted(a2);
    EXPECT_EQ(view.rows()[0]->buttonInstances().size(), 1u);
    // The last tags of rows 1 and 3 deleted together: both rows go in one step.
    store.deleteTags({b.id, d.id});
    view.handleTagsBatchDeleted({b, d});
    EXPECT_EQ(rowLabels(), (QStringList{"A", "C"}));
    expectRowsPlacedInOrder();
    // Restoring brings the rows back.
    store.restoreTags({b, d});
    view.handleTagsBatchRestored({b, d});
    EXPECT_EQ(rowLabels(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(view.rows()[3]->buttonInstances().size(), 1u);
    expectRowsPlacedInOrder();
    // A retimed tag moves its box.
    store.applyTimeShift({{c.id, 50}}, "Move");
    view.handleTagsRetimed({*store.tag(c.id)});
    EXPECT_EQ(view.rows()[2]->instanceViews()[0].frame.x(), 500);
    // Deleting a tag that is no button tag only asks for the coalesced refresh.
    VideoTag plain = buttonTag("A", 9);
    plain.notes = "imported";
    view.handleTagDeleted(plain);
    EXPECT_TRUE(view.isRefreshPending());
}

TEST_F(TimelineRowSetTest, NewTagsFindOrMakeTheirRow) {
    CustomTagButton shot =
        CustomTagButton::make("Shot", std::nullopt, 0, 0, Qt::red, true, CustomTagButtonKind::tag,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    shot.order = 5;
    view.setTemplateButtons({shot});
    load({buttonTag("Pass", 10)});
    EXPECT_EQ(rowLabels(), (QStringList{"Pass"}));
    const VideoTag made = buttonTag("Shot", 30);
    store.restoreTags({made});
    view.addButtonInstance(made);
    EXPECT_EQ(rowLabels(), (QStringList{"Pass", "Shot"}));
    EXPECT_EQ(view.rows()[1]->buttonInstances().size(), 1u);
    EXPECT_EQ(view.previewButtons().size(), 1u);
    // With a row store, a tag without a row asks for the coalesced refresh instead.
    TrackRowStore rows;
    view.trackRowStore = &rows;
    view.addButtonInstance(buttonTag("Other", 3));
    EXPECT_TRUE(view.isRefreshPending());
    view.trackRowStore = nullptr;
}

TEST_F(TimelineRowSetTest, StripesMatchTheRowFills) {
    load({buttonTag("A", 1)});
    const auto stripes = view.currentRowStripes();
    ASSERT_EQ(stripes.size(), 1u);
    EXPECT_EQ(stripes[0].first, QRect(0, 0, 1000, 24));
    view.selectionManager()->selectRow("A");
    EXPECT_TRUE(view.rows()[0]->isRowSelected());
    EXPECT_NE(view.currentRowStripes()[0].second, stripes[0].second);
}

} // namespace
