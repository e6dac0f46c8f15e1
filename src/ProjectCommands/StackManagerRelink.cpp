// Pointing the active stack's items at a video that moved.
#include "Stack/StackManager.h"

#include "Document/ProjectDocument.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/TextEquality.h"
#include "Stack/StackContentChecks.h"

#include <algorithm>

void StackManager::remapVideoURL(const QUrl& from, const QUrl& to) {
    if (!StackContentChecks::isFileURL(from) || !StackContentChecks::isFileURL(to)) {
        return;
    }
    const QString fromPath = from.toLocalFile();
    const QString toPath = to.toLocalFile();
    if (TextEquality::equal(fromPath, toPath)) {
        return;
    }
    const QString fromName = ProjectPackageSupport::lastPathComponent(from);

    // An item follows when it is on `from`'s path. Another video of the same file name follows
    // only when its own file is missing: a different recording that happens to share the name
    // (cameras reuse names) is left alone.
    std::vector<QUrl> movedFrom;
    for (StackRow& row : m_stack.rows) {
        for (StackItem& item : row.items) {
            const QUrl current = item.content.videoURL();
            const QString path = current.toLocalFile();
            if (TextEquality::equal(path, toPath)) {
                continue;
            }
            const bool samePath = TextEquality::equal(path, fromPath);
            const bool sameNameAndMissing =
                TextEquality::equal(ProjectPackageSupport::lastPathComponent(current), fromName) &&
                !ProjectPackageSupport::fileExists(current);
            if (!samePath && !sameNameAndMissing) {
                continue;
            }
            item.content.setVideoURL(to);
            if (std::find(movedFrom.begin(), movedFrom.end(), current) == movedFrom.end()) {
                movedFrom.push_back(current);
            }
        }
    }
    if (movedFrom.empty()) {
        return;
    }
    // The stills live in a folder per video URL: they move along so the items still find them.
    for (const QUrl& old : movedFrom) {
        ProjectDocument::migrateFrameCache(old, to);
    }
    runEpilogue(Epilogue::notifyOnly);
}
