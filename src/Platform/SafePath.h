#pragma once

#include <QString>

#include <optional>

namespace Platform {

// The two helpers every layer uses when a name read from a file, a package, a drop or the user
// becomes part of a path. Pure functions apart from resolveInside(), which looks at the disk.
namespace SafePath {

// Longest file-name component we write, in UTF-8 bytes (the common Linux NAME_MAX).
constexpr int kMaxComponentBytes = 255;

// True when `name` can stand as one file-name component on its own: not empty, not "." or "..",
// no "/" or NUL, no control characters, no half of a surrogate pair (the file system would give the
// name back otherwise than it was written), at most kMaxComponentBytes of UTF-8.
bool isSingleComponent(const QString& name);

// Turns a display name into one safe file-name component: NFC, "/", control characters and halves
// of surrogate pairs become "_", surrounding white space is trimmed, leading dots are replaced so the
// result is never hidden, "." or "..", and it is cut to kMaxComponentBytes - reserveBytes bytes on a
// character boundary (so a caller can append an extension). A name with nothing usable left gives
// `fallback`.
QString fileNameComponent(const QString& displayName, const QString& fallback = QStringLiteral("Untitled"),
                          int reserveBytes = 0);

// True when `relativePath` is a plain relative path: not empty, not absolute, no empty, "." or ".."
// components, every component a single component. Looks only at the text.
bool isPlainRelativePath(const QString& relativePath);

// The absolute path of `relativePath` below `baseFolder` when it stays inside it: the text must be
// a plain relative path, and every component that exists on disk must not be a symbolic link, so
// nothing can lead outside the folder. The target itself need not exist. nullopt otherwise.
std::optional<QString> resolveInside(const QString& baseFolder, const QString& relativePath);

// resolveInside() for a path that must name an existing regular file of at most `maxBytes` bytes.
std::optional<QString> existingRegularFileInside(const QString& baseFolder, const QString& relativePath,
                                                 qint64 maxBytes);

} // namespace SafePath

} // namespace Platform
