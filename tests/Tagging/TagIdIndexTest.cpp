// The tag store's id index against a plain map: every answer agrees through long mixed runs of
// adds, overwrites and removals, in tables kept small (many ids share a run of places, and runs
// wrap around the end) and large.
#include "Tagging/TagIdIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

TEST(TagIdIndex, AnswersAsAMapThroughAddsOverwritesAndRemovals) {
    for (const int idCount : {5, 40, 3000}) {
        SCOPED_TRACE(idCount);
        std::mt19937 random{uint32_t(idCount)};
        std::vector<QUuid> ids;
        for (int i = 0; i < idCount; ++i) {
            ids.push_back(QUuid::createUuid());
        }
        TagIdIndex index;
        std::map<QUuid, qsizetype> expected;
        for (int step = 0; step < 40 * idCount; ++step) {
            const QUuid& id = ids[random() % ids.size()];
            const qsizetype number = qsizetype(random() % 100000);
            const auto known = expected.find(id);
            switch (random() % 4) {
            case 0:
                ASSERT_EQ(index.insertNew(id, number), known == expected.end());
                expected.emplace(id, number);
                break;
            case 1:
                index.assign(id, number);
                expected[id] = number;
                break;
            default:
                ASSERT_EQ(index.take(id), known == expected.end() ? -1 : known->second);
                expected.erase(id);
                break;
            }
            ASSERT_EQ(index.size(), expected.size());
        }
        for (const QUuid& id : ids) {
            const auto known = expected.find(id);
            EXPECT_EQ(index.value(id), known == expected.end() ? -1 : known->second);
        }
        EXPECT_FALSE(index.contains(QUuid::createUuid()));
        index.clear();
        EXPECT_EQ(index.size(), 0u);
        EXPECT_EQ(index.value(ids.front()), -1);
        EXPECT_EQ(index.take(ids.front()), -1);
    }
}
