#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The factory preset tag windows shipped with the program, read once per run from the resources and
// handed out as windows marked `isFactory`. A preset keeps the id stored in its file, so projects that
// refer to it by id find it in every run. Presets are only ever read.
namespace TagWindowPresets {

// Registers the resources of the presets and of the tag window's icons (once; any thread).
void registerResources();

// The id stored in the shipped preset "Orvel's Tag Window".
QUuid orvelsTagWindowId();

// The presets in menu order; loaded on first use (thread-safe) and never reloaded.
const std::vector<CustomTagWindow>& all();
std::vector<CustomTagWindow> loadAll();

// The folders searched for preset files, in order: the program's built-in resources first, then the
// "presets" folder beside the program.
QStringList searchFolders();
// Finds "<resource>.<ext>" in the first of `folders` that holds it, reads and decodes it, marks it as
// a factory window and gives it `displayName` when one is given. None (with one log line) on failure.
std::optional<CustomTagWindow> load(const QString& resource, const QString& ext,
                                    const std::optional<QString>& displayName,
                                    const QStringList& folders = searchFolders());

} // namespace TagWindowPresets
