#pragma once

#include "Shared/SourceGroup.h"

#include <QByteArray>
#include <QString>

#include <map>

class ProjectDocument;

// What this project takes of another project's sources when it appends or combines it. Another
// project's tables can be written by anyone: its bookmarks are taken only under keys that are file:
// URLs with a path, and a source is found on disk only through such a key or bookmark and only as a
// regular file. A source whose key is anything else keeps its place and length on the timeline (so
// the sources after it stay where they were) but never leads to a file.
namespace ForeignProjectSources {

bool isFileSourceKey(const QString& key);
// The other project's source group (a project of one plain video as its one entry).
SourceGroup acceptedSourceGroup(const ProjectDocument& foreign);
// The other project's bookmarks stored under file: keys.
std::map<QString, QByteArray> acceptedBookmarks(const ProjectDocument& foreign);

} // namespace ForeignProjectSources
