/*
 * Keeps the recent templates as one JSON array in the user defaults, with no copy in memory. Each
 * change loads the whole list, edits it and writes it back, so the stored value is the only state.
 * Order carries the meaning: recordOpen puts the newest in front and the length limit cuts from
 * the end. The seeding from the library runs until its own flag is set, which is stored apart from
 * the list.
 */
#include "TagWindows/RecentTemplatesManager.h"

#include "Platform/UserDefaults.h"
#include "Shared/JsonCoding.h"
#include "TagWindows/CustomTagManager.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace RecentTemplatesManager {

namespace {

// Cuts from the end, so the entries must already be ordered newest first.
void keepNewest(std::vector<Entry>& entries) {
    // Without this check resize would pad a shorter list with blank entries.
    if (entries.size() > size_t(kMaxEntries)) {
        entries.resize(kMaxEntries);
    }
}

Entry decodeEntry(const QJsonValue& value) {
    const JsonCoding::ObjectReader reader(value, QString());
    return {reader.string(QStringLiteral("name")), reader.uuid(QStringLiteral("id")),
            reader.string(QStringLiteral("path")),
            reader.date(QStringLiteral("lastOpened"), JsonDateForm::iso8601)};
}

} // namespace

const QString& entriesKey() {
    static const QString key = QStringLiteral("com.zentu.recentTemplates");
    return key;
}

const QString& migrationDoneKey() {
    static const QString key = QStringLiteral("com.zentu.recentTemplatesMigrationDone");
    return key;
}

std::vector<Entry> loadEntries() {
    const std::optional<QByteArray> data = Platform::UserDefaults::standard().data(entriesKey());
    if (!data) {
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        return {};
    }
    std::vector<Entry> entries;
    try {
        for (const QJsonValue& value : document.array()) {
            entries.push_back(decodeEntry(value));
        }
    } catch (const ZentuError&) {
        // One entry that throws discards those decoded before it as well: the list is read whole
        // or not at all.
        return {};
    }
    return entries;
}

// Replaces the stored list. The keys and the ISO 8601 date form must match decodeEntry, or the
// next load comes back empty.
void saveEntries(const std::vector<Entry>& entries) {
    QJsonArray array;
    for (const Entry& entry : entries) {
        array.append(QJsonObject{
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("id"), JsonCoding::uuidString(entry.id)},
            {QStringLiteral("path"), entry.path},
            {QStringLiteral("lastOpened"), JsonCoding::dateValue(entry.lastOpened, JsonDateForm::iso8601)}});
    }
    Platform::UserDefaults::standard().set(entriesKey(), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void recordOpen(const QString& name, const QUuid& id, const QString& path) {
    std::vector<Entry> entries = loadEntries();
    // Dropping the old entry first keeps paths unique and makes reopening a move: A, B, C becomes
    // C, A, B when C is opened. Paths are compared exactly, including case.
    std::erase_if(entries, [&](const Entry& entry) { return entry.path == path; });
    entries.insert(entries.begin(), Entry{name, id, path, QDateTime::currentDateTimeUtc()});
    // Comes after the insertion, so a new path added to 15 entries pushes out the oldest.
    keepNewest(entries);
    saveEntries(entries);
}

void remove(const QString& path) {
    std::vector<Entry> entries = loadEntries();
    std::erase_if(entries, [&](const Entry& entry) { return entry.path == path; });
    saveEntries(entries);
}

void clear() {
    // Leaves migrationDoneKey alone, which is why an emptied list is not seeded again.
    Platform::UserDefaults::standard().remove(entriesKey());
}

void migrateFromLibraryIfNeeded() {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    // A flag that was never stored counts as not done.
    if (defaults.boolean(migrationDoneKey()).value_or(false)) {
        return;
    }
    std::vector<Entry> entries;
    // Each entry names the file its window was read from, so choosing it opens that very window.
    for (const CustomTagManager::LibraryEntry& library : CustomTagManager::loadLibraryEntries()) {
        entries.push_back({library.window.name, library.window.id, library.path, library.window.modifiedAt});
    }
    // Sorting must precede the cut, or it would drop entries by library order instead of age.
    // Windows with equal modification times keep their library order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.lastOpened > b.lastOpened; });
    keepNewest(entries);
    saveEntries(entries);
    // Set last, so the seeding counts as done only after the list has been handed to the defaults.
    defaults.set(migrationDoneKey(), true);
}

} // namespace RecentTemplatesManager
