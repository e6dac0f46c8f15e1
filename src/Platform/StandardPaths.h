#pragma once

#include <QString>

namespace Platform {

// The user's standard folders. When the environment variable ZENTU_HOME is set, every folder lives
// below it instead of the real home (tests never touch it): ZENTU_HOME/.local/share/Zentu,
// ZENTU_HOME/Documents, ZENTU_HOME/Videos and ZENTU_HOME/tmp. Folders are not created; callers
// make what they need.
namespace StandardPaths {
// ~/.local/share/Zentu
QString applicationSupport();
// ~/Documents (the XDG documents folder)
QString documents();
// ~/Videos (the XDG videos folder)
QString movies();
// The temporary folder.
QString temporary();
// The home folder, or ZENTU_HOME when set.
QString home();
} // namespace StandardPaths

} // namespace Platform
