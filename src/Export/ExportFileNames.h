#pragma once

#include <QString>
#include <QStringList>

// File names of exported movies made from row names, tag titles and stack names.
namespace ExportFileNames {

// The characters of `text` that are letters, marks or digits (of every script), "-", "_" or a
// space, in order.
QString keepAllowed(const QString& text);

// `stems` made safe as file-name components (SafePath::fileNameComponent with `fallback`, leaving
// `reserveBytes` for what the caller appends) and distinct regardless of letter case: a later
// "Attack" becomes "Attack (2)", the next "Attack (3)", so no two movies of one export share a file.
QStringList uniqueStems(const QStringList& stems, const QString& fallback, int reserveBytes);

} // namespace ExportFileNames
