#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where an export may write: never over one of the files it is made from, never into the open
// project's package. Paths are compared after resolving links.
namespace ExportDestination {

// The path with its folder's links resolved (the path itself when the folder does not exist).
QString resolved(const QString& path);

// Why the export may not write `outputPath`, for the user, or none when it may. `sources` are the
// local paths the export reads; `protectedFolders` those it must stay out of.
std::optional<QString> refusal(const QString& outputPath, const QStringList& sources,
                               const QStringList& protectedFolders);

} // namespace ExportDestination
