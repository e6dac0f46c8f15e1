/*
 * Derives a route from the text after the last dot of a path's last component, without looking at
 * the disk, and tells which routes are imports.
 */
#include "App/FileOpenRouting.h"

#include "Shared/ZentuFileKind.h"

#include <QFileInfo>

namespace FileOpenRouting {

Route route(const QString& path) {
    QString name = path;
    // The size test leaves a lone "/" as it is.
    while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) {
        name.chop(1); // a package folder may come with a trailing slash
    }
    name = QFileInfo(name).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot, or only a leading one as in ".zentu", means no extension. In "a.b.zentu-track" the
    // last dot is at 3, giving "zentu-track".
    if (dot <= 0) {
        return Route::Skip;
    }
    const QString extension = name.mid(dot + 1);
    if (extension == QLatin1String("zentu-tags")) {
        return Route::TagTemplate;
    }
    if (extension == QLatin1String("zentu")) {
        return Route::Project;
    }
    if (extension == QLatin1String("zentu-track")) {
        return Route::TrackFile;
    }
    if (extension == QLatin1String("zentu-stack")) {
        return Route::StackFile;
    }
    if (ZentuFileKind::tagDataExtensions().contains(extension.toLower())) {
        return Route::TagData;
    }
    return Route::Skip;
}

bool importsIntoProjectWindow(Route route) {
    return route == Route::TrackFile || route == Route::StackFile || route == Route::TagData;
}

} // namespace FileOpenRouting
