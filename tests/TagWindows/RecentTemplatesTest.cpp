/*
 * Exercises the stored list of recently opened templates: recording an open, reading the list
 * back, removing, clearing, and filling it once from the library. The calls share state only
 * through storage, so each test loads the entries again after a change instead of keeping an
 * earlier result. Entries are told apart by path, and the newest comes first. The seeding test
 * needs its order of calls: the library is filled before the seeding runs, and the second run has
 * to follow the clear.
 */
#include "TemplateLibraryFixture.h"

#include <QDateTime>

using namespace TemplateLibraryTest;

namespace {

QStringList paths(const std::vector<RecentTemplatesManager::Entry>& entries) {
    QStringList result;
    for (const RecentTemplatesManager::Entry& entry : entries) {
        result << entry.path;
    }
    return result;
}

} // namespace

using RecentTemplates = LibraryFixture;

TEST_F(RecentTemplates, RecordingMovesToTheFrontKeepsPathsUniqueAndCapsAtFifteen) {
    // All sixteen entries share this id but differ in path, so fifteen surviving entries show that
    // duplicates are judged by path and not by id.
    const QUuid id = QUuid::createUuid();
    for (int i = 0; i < 16; ++i) {
        RecentTemplatesManager::recordOpen(QStringLiteral("T%1").arg(i), id,
                                           QStringLiteral("/t/%1.zentu-tags").arg(i));
    }
    std::vector<RecentTemplatesManager::Entry> entries = RecentTemplatesManager::loadEntries();
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries.front().path, QStringLiteral("/t/15.zentu-tags"));
    EXPECT_EQ(entries.back().path, QStringLiteral("/t/1.zentu-tags")); // the oldest went

    // Path 5 is already listed, so its old entry must give way to the new one with the new name.
    // The length stays 15 and no other entry is pushed out.
    RecentTemplatesManager::recordOpen(QStringLiteral("Again"), id, QStringLiteral("/t/5.zentu-tags"));
    entries = RecentTemplatesManager::loadEntries();
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries.front().name, QStringLiteral("Again"));
    EXPECT_EQ(paths(entries).count(QStringLiteral("/t/5.zentu-tags")), 1);
    EXPECT_EQ(entries.front().id, id);

    RecentTemplatesManager::remove(QStringLiteral("/t/5.zentu-tags"));
    // Removing a path that isn't listed changes nothing: the count falls by one for the two calls,
    // from 15 to 14.
    RecentTemplatesManager::remove(QStringLiteral("/not/listed"));
    EXPECT_EQ(RecentTemplatesManager::loadEntries().size(), 14u);
}

TEST_F(RecentTemplates, UndecodableStoredListReadsAsEmptyAndIsReplaced) {
    // The bytes are valid JSON, but the name is a number and the other fields are absent, so it is
    // decoding an entry that fails, not parsing.
    Platform::UserDefaults::standard().set(RecentTemplatesManager::entriesKey(),
                                           QByteArray("[{\"name\":1}]"));
    EXPECT_TRUE(RecentTemplatesManager::loadEntries().empty());
    RecentTemplatesManager::recordOpen(QStringLiteral("T"), QUuid::createUuid(),
                                       QStringLiteral("/t.zentu-tags"));
    EXPECT_EQ(RecentTemplatesManager::loadEntries().size(), 1u);
}

// Seeding takes the fifteen most recently modified library windows, latest first, with the files they
// were read from; it runs once, also after clearing, and replaces what was recorded before it.
TEST_F(RecentTemplates, SeedingFromTheLibraryRunsOnce) {
    RecentTemplatesManager::recordOpen(QStringLiteral("Before"), QUuid::createUuid(),
                                       QStringLiteral("/before.zentu-tags"));
    // Whole seconds, as the library stores them.
    const QDateTime base =
        QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 30 * 86400, Qt::UTC);
    // The times lie one minute apart, so the order is unambiguous: W19 is the latest, and the
    // fifteenth counting back is W5.
    for (int i = 0; i < 20; ++i) {
        CustomTagWindow window = windowNamed(QStringLiteral("W%1").arg(i));
        window.modifiedAt = base.addSecs(i * 60);
        CustomTagManager::saveToLibrary(window);
    }
    RecentTemplatesManager::migrateFromLibraryIfNeeded();
    const std::vector<RecentTemplatesManager::Entry> entries = RecentTemplatesManager::loadEntries();
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries.front().name, QStringLiteral("W19"));
    EXPECT_EQ(entries.back().name, QStringLiteral("W5"));
    EXPECT_EQ(entries.front().path, libraryPath(QStringLiteral("W19.zentu-tags")));
    // A seeded entry has never been opened from the list, so the window's modification time serves
    // as its last opening.
    EXPECT_EQ(entries.front().lastOpened, base.addSecs(19 * 60));

    // The library still holds all twenty windows, so the list stays empty only because the seeding
    // is remembered separately from the entries, and clearing them doesn't reset that.
    RecentTemplatesManager::clear();
    RecentTemplatesManager::migrateFromLibraryIfNeeded();
    EXPECT_TRUE(RecentTemplatesManager::loadEntries().empty());
}
