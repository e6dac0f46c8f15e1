#pragma once

#include <QString>

// Where a file handed to the program goes, by its extension alone. The program's own extensions
// are compared exactly (".ZENTU-TRACK" is not a track file); other tools' tag lists by their
// lower-cased extension. Videos and anything else are skipped without a message.
namespace FileOpenRouting {

enum class Route {
    TagTemplate, // ".zentu-tags": into the active tag window
    Project,     // ".zentu": opens as a project in its own window
    TrackFile,   // ".zentu-track": imported into the active project window
    StackFile,   // ".zentu-stack": likewise
    TagData,     // ".xml", ".csv", ".duvovuve" in any case: likewise
    Skip,
};

Route route(const QString& path);

// True for the routes that import into a project window (made first when none is open).
bool importsIntoProjectWindow(Route route);

} // namespace FileOpenRouting
