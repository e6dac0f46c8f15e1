#pragma once

#include <QString>

class QFileDialog;

// What every file panel of the program shares: where it opens and how large it is. Qt's own file
// dialog opens in the working folder at a size that squeezes the name field and cuts the columns
// ("45….MiB"); ours open in the Documents folder (else the home folder) unless the caller names a
// folder (a later panel goes back where the last one was accepted), at a size that leaves the name field and
// the columns room. Main thread.
namespace FilePanels {

// The folder a panel was last accepted in during this run, else the Documents folder when it
// exists, else the home folder.
QString defaultDirectory();

// Starts `dialog` in `directory` (or defaultDirectory() when empty or missing), gives it a size that
// fits its screen, shows the filters by name only ("Videos", not twenty patterns) and lets the list
// columns fit their contents once it is shown.
void prepare(QFileDialog& dialog, const QString& directory = {});

// Forgets the folder of the last accepted panel and of the last export (tests start from the
// standard folders).
void forgetLastDirectory();

// "MPEG-4 Movie (*.mp4)": the named filter of one file type, so the panel's type box never shows
// an empty line (prepare() hides the patterns).
QString typeFilter(const QString& extension);

// A save panel for something the program exports (a movie, a tag list, a stack): it opens in the
// folder of the last export of this run, else in the Movies folder for movies and the Documents
// folder for the rest (else home), never where the videos were opened from; it names its file type
// and remembers its folder once accepted.
void prepareExport(QFileDialog& dialog, const QString& extension);

// The smallest size prepare() gives a dialog whose screen has room for it.
inline constexpr int kPreferredWidth = 960;
inline constexpr int kPreferredHeight = 600;

} // namespace FilePanels
