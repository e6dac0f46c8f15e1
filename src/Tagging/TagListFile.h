#pragma once

#include <QByteArray>
#include <QString>

// Reading a tag-list or track file the user imports. The file is read whole, but only when it is a
// regular file (a FIFO or device named like one would block the reader for ever) and only up to a
// size that every list our own writers produce stays below. Any thread.
namespace TagListFile {

// 128 MiB: about half a million tags in instance XML. The exports refuse to write more.
constexpr qint64 kMaxBytes = qint64(128) << 20;

// The bytes of the file at `path` (a link is followed to its target). Throws ZentuError of the
// domain "TagListFile" when the file is missing, not a regular file, larger than `maxBytes` or
// cannot be read.
QByteArray read(const QString& path, qint64 maxBytes = kMaxBytes);

} // namespace TagListFile
