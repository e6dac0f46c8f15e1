#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <vector>

// The template files the user opened or saved most recently, newest first, one entry per path, at
// most 15, kept in the standard user defaults as compact JSON. Main thread.
namespace RecentTemplatesManager {

struct Entry {
    QString name;
    QUuid id;
    QString path;
    QDateTime lastOpened;
};

constexpr int kMaxEntries = 15;

const QString& entriesKey();
const QString& migrationDoneKey();

// The stored list; empty when there is none or it cannot be decoded.
std::vector<Entry> loadEntries();
void saveEntries(const std::vector<Entry>& entries);
// Moves the file to the front with the current time.
void recordOpen(const QString& name, const QUuid& id, const QString& path);
void remove(const QString& path);
// Removes the stored list (the seeding does not run again).
void clear();
// Seeds the list from the template library, once per user.
void migrateFromLibraryIfNeeded();

} // namespace RecentTemplatesManager
