/*
 * Drives a store of labelled track rows through its calls and checks the rows, their order
 * numbers, the change callback and the undo stack. The fixture wires one undo manager and one
 * change counter into a fresh store for each test. Edits that are to be undone run inside step(),
 * which closes one undo group around them. replaceAll seeds the rows without leaving an undo step,
 * so a later canUndo speaks for the calls under test. The counter also counts seeding, which is
 * why tests set it back to 0 before the calls they measure.
 */
#include "Track/TrackRowStore.h"
#include "Platform/UndoManager.h"
#include "Track/TrackRowDiscovery.h"

#include <gtest/gtest.h>

namespace {
const CodableColor kRed{1, 0, 0, 1};
const CodableColor kWhite{1, 1, 1, 1};
} // namespace

class TrackRowStoreTest : public ::testing::Test {
protected:
    TrackRowStoreTest() {
        store.undoManager = undo;
        // Counts callbacks, not edited rows, so a call that touches several rows but reports once
        // adds 1.
        store.onChange = [this] { ++changes; };
    }
    // Groups whatever fn registers into one undo step. The group is closed before returning, so a
    // following undo() takes back exactly this step and not an earlier one.
    template <typename Fn>
    void step(Fn&& fn) {
        undo->beginUndoGrouping();
        fn();
        undo->endUndoGrouping();
    }
    QStringList labels() const {
        QStringList list;
        for (const TrackRow& row : store.rows()) {
            list << row.label;
        }
        return list;
    }
    // Both dates come from one clock reading and the id is new on each call, so two rows with the
    // same label still compare unequal. Rows made without an order all share the number 1.
    TrackRow row(const QString& label, int order = 1) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return {QUuid::createUuid(), label, kRed, kWhite, order, now, now};
    }

    // Declared before the store, so it exists when the constructor hands it over, and the
    // fixture's reference is released after the store is gone.
    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    TrackRowStore store;
    int changes = 0;
};

TEST_F(TrackRowStoreTest, EnsureRowCreatesOnceAndUndoRemovesIt) {
    step([&] { store.ensureRow("A", kRed, kWhite, 2); });
    TrackRow b;
    step([&] { b = store.ensureRow("B", kRed, kWhite, 3); });
    // A new row takes one time for both dates rather than reading the clock twice.
    EXPECT_EQ(b.createdAt, b.modifiedAt);
    EXPECT_EQ(changes, 2);
    undo->undo();
    EXPECT_EQ(labels(), QStringList({"A"}));
    undo->redo();
    EXPECT_EQ(labels(), QStringList({"A", "B"}));
    // Redo brings back the very same row, with its id and dates, instead of creating a similar
    // one.
    EXPECT_EQ(store.rows()[1], b);

    changes = 0;
    const TrackRow same = store.ensureRow("A", kWhite, kRed, 2);
    EXPECT_EQ(same.color, kRed); // colours are not updated
    EXPECT_EQ(changes, 0);
    const bool couldUndo = undo->canUndo();
    const TrackRow kept = store.ensureRow("A", kRed, kWhite, 7);
    EXPECT_EQ(kept.order, 2) << "a later tag of the row does not move it";
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(undo->canUndo(), couldUndo);
}

// The rows the timeline shows stay in one order, numbered apart, whatever order numbers the tag
// window, an import or an old file brings; only the tag window's own order (the user's) moves them.
TEST_F(TrackRowStoreTest, RowsKeepAStableOrderOfTheirOwn) {
    // Passes every stored label as visible, so the result depends on the stored order alone and no
    // row is filtered out.
    const auto shown = [this] {
        QSet<QString> all;
        for (const TrackRow& row : store.rows()) {
            all.insert(row.label);
        }
        return TrackRowDiscovery::canonicalRowOrder(store.rows(), all);
    };
    const auto ordersAreUnique = [this] {
        QSet<int> seen;
        for (const TrackRow& row : store.rows()) {
            if (seen.contains(row.order)) {
                return false;
            }
            seen.insert(row.order);
        }
        return true;
    };

    // The first Shot press brings its button's number 1: Shot goes below Attack, not above it.
    store.ensureRow("Attack", kRed, kWhite, 3);
    store.ensureRow("Shot", kRed, kWhite, 1);
    store.ensureRow("Goal", kRed, kWhite, 3);
    EXPECT_EQ(shown(), (QStringList{"Attack", "Shot", "Goal"}));
    store.ensureRow("Attack", kRed, kWhite, 1);
    // A rename keeps the row's place: Shot stays second under its new label.
    EXPECT_TRUE(store.renameRow("Shot", "Shots"));
    EXPECT_EQ(shown(), (QStringList{"Attack", "Shots", "Goal"}));
    EXPECT_TRUE(ordersAreUnique());

    // A file saved with shared numbers (1, 1, 2, 2, 3, 3) reads in the order it was shown, numbered apart.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    std::vector<TrackRow> saved;
    const QStringList names{"A", "B", "C", "D", "E", "F"};
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Integer division gives neighbours the same number: i = 0 and 1 get 1, 2 and 3 get 2, 4
        // and 5 get 3.
        saved.push_back({QUuid::createUuid(), names[i], kRed, kWhite, int(i / 2) + 1, when, when});
    }
    store.replaceAll(saved);
    EXPECT_EQ(shown(), names);
    EXPECT_TRUE(ordersAreUnique());

    // The tag window's order is the user's: it moves rows, and numbers its buttons share come apart.
    store.resyncOrders({{"F", 1}, {"E", 2}, {"A", 3}, {"B", 3}, {"C", 4}, {"D", 5}});
    EXPECT_EQ(shown(), (QStringList{"F", "E", "A", "B", "C", "D"}));
    EXPECT_TRUE(ordersAreUnique());

    // The user's reorder of the shown rows is stored; rows not shown keep their order after them.
    changes = 0;
    // Before this call the order is F, E, A, B, C, D. The three named rows take the front, and the
    // remaining E, B, D follow in their old sequence.
    store.applyShownOrder({"C", "F", "A"});
    EXPECT_EQ(shown(), (QStringList{"C", "F", "A", "E", "B", "D"}));
    EXPECT_TRUE(ordersAreUnique());
    EXPECT_EQ(changes, 1);
    store.applyShownOrder({"C", "F", "A"});
    EXPECT_EQ(changes, 1) << "the same order again changes nothing";
}

TEST_F(TrackRowStoreTest, RenameRecolorAndResync) {
    store.replaceAll({row("A", 1), row("B", 2)});
    changes = 0;
    // A rename is refused when the target label is taken, when it is the row's own label and when
    // no row has the old label. None of the three fires the callback.
    EXPECT_FALSE(store.renameRow("A", "B"));
    EXPECT_FALSE(store.renameRow("A", "A"));
    EXPECT_FALSE(store.renameRow("Z", "Y"));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(store.renameRow("A", "C"));
    EXPECT_EQ(labels(), QStringList({"C", "B"}));
    store.recolorRow("B", kWhite, kRed);
    EXPECT_EQ(store.rows()[1].color, kWhite);
    store.recolorRow("Missing", kWhite, kRed);
    // The rename and the recolour of B count; recolouring a label that has no row does not.
    EXPECT_EQ(changes, 2);

    // C and B already have these numbers and "Nobody" matches no row, so nothing is reported.
    store.resyncOrders({{"C", 1}, {"B", 2}, {"Nobody", 9}});
    EXPECT_EQ(changes, 2);
    // Two rows change here, yet the whole batch is reported once.
    store.resyncOrders({{"C", 5}, {"B", 6}});
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(store.rows()[0].order, 5);
    // Renaming, recolouring and resyncing register no undo action in this store.
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(TrackRowStoreTest, LabelsCompareByCanonicalEquivalence) {
    // The first spelling uses one precomposed character, the second a plain e followed by a
    // combining accent. They differ as code units, 4 against 5, but must find the same row.
    store.ensureRow(QStringLiteral("Caf\u00e9"), kRed, kWhite, 1);
    store.ensureRow(QStringLiteral("Cafe\u0301"), kRed, kWhite, 1);
    EXPECT_EQ(store.rows().size(), 1u);
}

TEST_F(TrackRowStoreTest, PruningIsOneUndoStep) {
    store.replaceAll({row("A"), row("B"), row("C")});
    // The argument lists the labels to keep. With all three named nothing is removed, and the
    // empty group must not leave an undo step behind.
    step([&] { store.removeEmptyRows({"A", "B", "C"}); });
    EXPECT_FALSE(undo->canUndo());
    step([&] { store.removeEmptyRows({}); });
    EXPECT_TRUE(store.rows().empty());
    undo->undo();
    EXPECT_EQ(labels(), QStringList({"A", "B", "C"}));
    undo->redo();
    EXPECT_TRUE(store.rows().empty());
    // The second undo checks that redo registered its own inverse, so the step can go back and
    // forth repeatedly.
    undo->undo();
    EXPECT_EQ(labels(), QStringList({"A", "B", "C"}));
}

TEST_F(TrackRowStoreTest, ReplaceAllKeepsTheFirstRowOfALabel) {
    const TrackRow firstA = row("A", 1);
    store.replaceAll({firstA, row("B"), row("A", 9)});
    EXPECT_EQ(labels(), QStringList({"A", "B"}));
    // Comparing the whole row shows that the later duplicate contributes nothing, not even its
    // order 9.
    EXPECT_EQ(store.rows()[0], firstA);
}

TEST_F(TrackRowStoreTest, UndoingADeletionRespectsRowsThatCameBack) {
    store.replaceAll({row("A"), row("B"), row("C"), row("D"), row("E")});
    const TrackRow e = store.rows()[4];
    step([&] { store.deleteRow(e); });
    // The deletion of E, which stood at index 4, stays on the undo stack although the rows beneath
    // it are replaced.
    store.replaceAll({row("X"), row("Y")});
    changes = 0;
    undo->undo();
    EXPECT_EQ(labels(), QStringList({"X", "Y", "E"})); // index clamped to the row count
    EXPECT_EQ(changes, 1);
    undo->redo();
    EXPECT_EQ(labels(), QStringList({"X", "Y"}));

    const TrackRow x = store.rows()[0];
    step([&] { store.deleteRow(x); });
    store.replaceAll({row("X"), row("Y")});
    changes = 0;
    undo->undo();
    EXPECT_EQ(labels(), QStringList({"X", "Y"})); // a row with that label exists again: nothing inserted
    EXPECT_EQ(changes, 0);
    // The undo that inserted nothing still counts as undone, so the stack moves on and offers a
    // redo.
    EXPECT_TRUE(undo->canRedo());

    store.deleteRow(row("Unknown"));
    EXPECT_EQ(changes, 0);
}

TEST_F(TrackRowStoreTest, ReleasingTheStoreRemovesItsUndoActions) {
    // A separate store that can be destroyed while the fixture's undo manager lives on. Its action
    // leaves the stack with it, so a later undo has nothing to run for it.
    auto owned = std::make_unique<TrackRowStore>();
    owned->undoManager = undo;
    step([&] { owned->ensureRow("A", kRed, kWhite, 1); });
    ASSERT_TRUE(undo->canUndo());
    owned.reset();
    EXPECT_FALSE(undo->canUndo());
}
