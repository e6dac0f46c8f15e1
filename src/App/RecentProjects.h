#pragma once

#include <QString>
#include <QStringList>

// The recently opened project packages, newest first, kept in the settings and capped.
namespace RecentProjects {

inline const QString kSettingsKey = QStringLiteral("com.zentu.recentProjects");
constexpr int kMaxEntries = 10;

QStringList paths();
// Moves `path` (made absolute) to the front; the oldest entry beyond the cap falls off.
void note(const QString& path);
void clear();
// The menu title of an entry: the package's name without its extension ("Match 3").
QString title(const QString& path);

} // namespace RecentProjects
