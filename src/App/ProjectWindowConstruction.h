#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QUrl>

#include <optional>
#include <vector>

class MainWindowController;
class ProjectDocument;

// How a project document becomes the models of its window: the document's stored tags, stack
// and tag window become the window's stores before its view is built, every change of those
// stores flows back into the document (marking it edited and arming its autosave), and the
// project's video is found and loaded once the view exists. Main thread only; every callback
// holds the document and the controller weakly.
namespace ProjectWindowConstruction {

// Before the controller's view is built: embedded media, the stores and their change callbacks.
void prepareModels(ProjectDocument& document, MainWindowController& controller);
// After the view is built: the project's video, when one is found; videos held for a save that
// moves them are loaded once they are released.
void loadProjectVideo(ProjectDocument& document, MainWindowController& controller);

// The tag windows the project opens with: its legacy configurations (moved into the library),
// else the window its template reference names, found by id in the library, among the factory
// presets, or in the referenced file when that file is a valid template holding that very id.
std::vector<CustomTagWindow> resolveTagWindows(ProjectDocument& document);
// The project's video: its stored URL, its embedded copy, its legacy bookmark, its first source,
// or the first bookmark that resolves.
std::optional<QUrl> resolveVideo(ProjectDocument& document);

} // namespace ProjectWindowConstruction
