#include "Stack/StackSelectionQueries.h"
#include "Stack/StackClipLayout.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <map>

using namespace StackSelectionQueries;

namespace {

// A stack written as "r1: a b | r2: | r3: c", with ids found by name; every item is a clip of
// one second, except names starting with 's', stop frames of two seconds.
class NamedStack {
public:
    explicit NamedStack(const QString& text) {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/videos/game.mov"));
        for (const QString& rowText : text.split('|')) {
            const QString rowName = rowText.section(':', 0, 0).trimmed();
            StackRow row = StackRow::make(rowName);
            m_ids[rowName] = row.id;
            for (const QString& name : rowText.section(':', 1).split(' ', Qt::SkipEmptyParts)) {
                StackItem item =
                    name.startsWith('s')
                        ? StackItem::make(StackItemContent::stopFrame({url, 4, 2, {}}))
                        : StackItem::make(StackItemContent::clip({QUuid::createUuid(), url, 10, 11, 10, 11}));
                m_ids[name] = item.id;
                m_names[item.id] = name;
                row.items.push_back(item);
            }
            stack.rows.push_back(row);
        }
    }

    QUuid id(const QString& name) const { return m_ids.at(name); }
    QSet<QUuid> ids(const QString& names) const {
        QSet<QUuid> set;
        for (const QString& name : names.split(' ', Qt::SkipEmptyParts)) {
            set.insert(id(name));
        }
        return set;
    }
    QString name(const std::optional<QUuid>& itemId) const {
        return itemId ? m_names.at(*itemId) : QStringLiteral("none");
    }
    QString names(const std::vector<QUuid>& itemIds) const {
        QStringList list;
        for (const QUuid& each : itemIds) {
            list << (m_names.count(each) ? m_names.at(each) : QStringLiteral("?"));
        }
        return list.join(' ');
    }
    QString itemNames(const std::vector<StackItem>& items) const {
        std::vector<QUuid> itemIds;
        for (const StackItem& item : items) {
            itemIds.push_back(item.id);
        }
        return names(itemIds);
    }

    Stack stack = Stack::make();

private:
    std::map<QString, QUuid> m_ids;
    std::map<QUuid, QString> m_names;
};

const QString kThreeRows = QStringLiteral("r1: a b c | r2: | r3: d s1 e");

} // namespace

TEST(StackSelectionQueriesTest, ItemRangeRunsAcrossRowsInEitherDirection) {
    const NamedStack s(kThreeRows);
    EXPECT_EQ(s.names(*itemRange(s.stack, s.id("c"), s.id("e"))), "c d s1 e");
    EXPECT_EQ(s.names(*itemRange(s.stack, s.id("e"), s.id("b"))), "b c d s1 e");
    EXPECT_EQ(s.names(*itemRange(s.stack, s.id("a"), s.id("a"))), "a");
    EXPECT_FALSE(itemRange(s.stack, QUuid::createUuid(), s.id("a")));
    EXPECT_FALSE(itemRange(s.stack, s.id("a"), QUuid::createUuid()));
}

TEST(StackSelectionQueriesTest, RowRangeIncludesEmptyRowsBetween) {
    const NamedStack s(kThreeRows);
    const std::vector<QUuid> expected{s.id("r1"), s.id("r2"), s.id("r3")};
    EXPECT_EQ(*rowRange(s.stack, s.id("r3"), s.id("r1")), expected);
    EXPECT_FALSE(rowRange(s.stack, QUuid::createUuid(), s.id("r1")));
}

TEST(StackSelectionQueriesTest, AdjacentItemWrapsInsideRowOrStack) {
    const NamedStack s(kThreeRows);
    struct Case {
        const char* from;
        bool forward;
        const char* row; // "" for none, "?" for a row the stack does not hold
        const char* expected;
    };
    const Case cases[] = {
        {"a", true, "", "b"},      {"c", true, "", "d"}, // across the empty row
        {"e", true, "", "a"},      {"a", false, "", "e"},  {"s1", false, "r3", "d"},
        {"d", false, "r3", "e"},   {"c", true, "r1", "a"}, {"e", true, "?", "a"}, // unknown row: whole stack
        {"a", true, "r3", "none"},                                                // not in that row
    };
    for (const Case& c : cases) {
        std::optional<QUuid> row;
        if (QString(c.row) == "?") {
            row = QUuid::createUuid();
        } else if (*c.row) {
            row = s.id(c.row);
        }
        EXPECT_EQ(s.name(adjacentItemId(s.stack, s.id(c.from), c.forward, row)), c.expected)
            << c.from << (c.forward ? " forward" : " backward") << " in " << c.row;
    }

    const NamedStack single(QStringLiteral("r: a | q:"));
    EXPECT_FALSE(adjacentItemId(single.stack, single.id("a"), true, std::nullopt));
}

TEST(StackSelectionQueriesTest, AdjacentItemStopsAtTheEndsWhenAsked) {
    const NamedStack s(kThreeRows);
    const auto stop = ListEnds::stop;
    EXPECT_EQ(s.name(adjacentItemId(s.stack, s.id("e"), true, std::nullopt, stop)), "none");
    EXPECT_EQ(s.name(adjacentItemId(s.stack, s.id("a"), false, std::nullopt, stop)), "none");
    EXPECT_EQ(s.name(adjacentItemId(s.stack, s.id("c"), true, std::nullopt, stop)), "d");
    EXPECT_EQ(s.name(adjacentItemId(s.stack, s.id("c"), true, s.id("r1"), stop)), "none");
    EXPECT_EQ(s.name(adjacentItemId(s.stack, s.id("d"), false, s.id("r3"), stop)), "none");
    EXPECT_EQ(s.name(adjacentItemId(s.stack, s.id("s1"), true, s.id("r3"), stop)), "e");
}

TEST(StackSelectionQueriesTest, NavigationTargetByRowAndItemSelection) {
    const NamedStack s(QStringLiteral("r1: a b c | r2: | r3: d e | r4: f"));
    struct Case {
        const char* rows;
        const char* items;
        const char* playing; // "" for none
        bool forward;
        const char* expected;
    };
    const Case cases[] = {
        // one selected row: from the playing item inside it, wrapping; else its first or last item
        {"r1", "", "c", true, "a"},
        {"r1", "", "a", false, "c"},
        {"r1", "", "e", true, "a"},
        {"r1", "", "e", false, "c"},
        {"r1", "", "", false, "c"},
        // one selected row that is empty: the whole stack from the selected item
        {"r2", "b", "", true, "c"},
        // several rows: the first item of the first such row, the last of the last
        {"r4 r1", "d", "e", true, "a"},
        {"r4 r1", "d", "e", false, "f"},
        {"r2 r3", "", "", true, "d"},
        // no row: from the selected item across the stack, skipping the empty row and wrapping
        {"", "c", "", true, "d"},
        {"", "f", "", true, "a"},
        {"", "a", "", false, "f"},
        {"", "", "", true, "a"},
        {"", "", "", false, "f"},
    };
    for (const Case& c : cases) {
        const std::optional<QUuid> playing =
            *c.playing ? std::optional<QUuid>(s.id(c.playing)) : std::nullopt;
        EXPECT_EQ(s.name(navigationTarget(s.stack, s.ids(c.rows), s.ids(c.items), playing, c.forward)),
                  c.expected)
            << "rows [" << c.rows << "] items [" << c.items << "] playing " << c.playing
            << (c.forward ? " forward" : " backward");
    }

    const QSet<QUuid> unknown{QUuid::createUuid()};
    EXPECT_EQ(s.name(navigationTarget(s.stack, {}, unknown, std::nullopt, false)), "f");
    const NamedStack empty(QStringLiteral("r: | q:"));
    EXPECT_FALSE(navigationTarget(empty.stack, {}, {}, std::nullopt, true));
    EXPECT_FALSE(navigationTarget(empty.stack, empty.ids("r"), {}, std::nullopt, true));
}

TEST(StackSelectionQueriesTest, DurationsCountClipsAndStopFramesFoundInTheStack) {
    const NamedStack s(kThreeRows);
    EXPECT_DOUBLE_EQ(StackClipLayout::totalDuration(s.stack),
                     7.0); // five one-second clips, one two-second stop frame
    QSet<QUuid> selected = s.ids("a s1");
    selected.insert(QUuid::createUuid());
    EXPECT_DOUBLE_EQ(totalDuration(s.stack, selected), 3.0);
    EXPECT_DOUBLE_EQ(totalDuration(s.stack, {}), 0.0);
}

TEST(StackSelectionQueriesTest, ExportItemsGroupByRowWithoutMergingNames) {
    const NamedStack s(QStringLiteral("Goals: a b | Saves: | Goals: c | Fouls: d"));
    const auto everything = exportItems(s.stack, {});
    ASSERT_EQ(everything.size(), 3u);
    EXPECT_EQ(everything[0].rowName, "Goals");
    EXPECT_EQ(s.itemNames(everything[0].items), "a b");
    EXPECT_EQ(everything[1].rowName, "Goals");
    EXPECT_EQ(s.itemNames(everything[1].items), "c");
    EXPECT_EQ(everything[2].rowName, "Fouls");

    const auto selected = exportItems(s.stack, s.ids("d b"));
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].rowName, "Goals");
    EXPECT_EQ(s.itemNames(selected[0].items), "b");
    EXPECT_EQ(selected[1].rowName, "Fouls");

    EXPECT_TRUE(exportItems(s.stack, {QUuid::createUuid()}).empty());
    EXPECT_TRUE(exportItems(NamedStack(QStringLiteral("r:")).stack, {}).empty());
}

TEST(StackSelectionQueriesTest, CopiedItemsGroupSelectedItemsByRowId) {
    const NamedStack s(QStringLiteral("r1: a b c | r2: d | r3: e f"));
    const auto copied = copiedItems(s.stack, s.ids("f c a"));
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->size(), 2u);
    EXPECT_EQ((*copied)[0].rowId, s.id("r1"));
    EXPECT_EQ(s.itemNames((*copied)[0].items), "a c");
    EXPECT_EQ((*copied)[1].rowId, s.id("r3"));
    EXPECT_EQ(s.itemNames((*copied)[1].items), "f");

    EXPECT_FALSE(copiedItems(s.stack, {}));
    EXPECT_FALSE(copiedItems(s.stack, {QUuid::createUuid()}));
}
