/*
 * Picks out what another project's document contributes: its source group, and the bookmarks whose
 * keys name a local file.
 */
#include "App/ForeignProjectSources.h"

#include "Document/ProjectDocument.h"
#include "Shared/JsonCoding.h"

namespace ForeignProjectSources {

bool isFileSourceKey(const QString& key) {
    const std::optional<QUrl> url = JsonCoding::parseUrl(key);
    // A web URL fails, and so does a file URL with an empty path.
    return url && url->isLocalFile() && !url->toLocalFile().isEmpty();
}

SourceGroup acceptedSourceGroup(const ProjectDocument& foreign) {
    SourceGroup group = foreign.sourceGroup;
    // One plain video becomes a group of one; an unknown length counts as 0.
    if (group.isEmpty() && foreign.videoURL)
        group.append(SourceGroup::keyOf(*foreign.videoURL), foreign.videoDurationSeconds.value_or(0));
    return group;
}

std::map<QString, QByteArray> acceptedBookmarks(const ProjectDocument& foreign) {
    std::map<QString, QByteArray> accepted;
    for (const auto& [key, bookmark] : foreign.videoBookmarks) {
        if (isFileSourceKey(key))
            accepted.emplace(key, bookmark);
    }
    return accepted;
}

} // namespace ForeignProjectSources
