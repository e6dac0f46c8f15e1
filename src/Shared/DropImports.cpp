#include "Shared/DropImports.h"

#include "Platform/SerialQueue.h"
#include "Shared/ZentuFileKind.h"

DroppedFiles DroppedFiles::sort(const QList<QUrl>& urls) {
    DroppedFiles files;
    for (const QUrl& url : urls) {
        const std::optional<ZentuFileKind::Kind> kind = ZentuFileKind::kind(url);
        if (!kind) {
            continue;
        }
        switch (*kind) {
        case ZentuFileKind::Kind::project:
            files.projects << url;
            break;
        case ZentuFileKind::Kind::track:
            files.imports.tracks << url;
            break;
        case ZentuFileKind::Kind::stack:
            files.imports.stacks << url;
            break;
        case ZentuFileKind::Kind::tagTemplate:
            files.imports.templates << url;
            break;
        case ZentuFileKind::Kind::video:
            files.videos << url;
            break;
        case ZentuFileKind::Kind::tagData:
            files.imports.tagData << url;
            break;
        }
    }
    return files;
}

const QString& DropRouting::needsFootageText() {
    static const QString text =
        QStringLiteral("Tags need footage to attach to. Open a video, then drop the file again.");
    return text;
}

void DropRouting::route(const QList<QUrl>& urls, bool windowShowsVideo) const {
    const DroppedFiles files = DroppedFiles::sort(urls);
    for (const QUrl& package : files.projects) {
        if (openProject) {
            openProject(package);
        }
    }
    const DropImports& imports = files.imports;
    if (files.videos.isEmpty()) {
        if (imports.isEmpty()) {
            return;
        }
        if (windowShowsVideo) {
            if (importNow) {
                importNow(imports);
            }
            return;
        }
        // A tag window needs no footage; the other files do, and are not kept.
        for (const QUrl& templateFile : imports.templates) {
            if (openTemplate) {
                openTemplate(templateFile);
            }
        }
        if ((!imports.tracks.isEmpty() || !imports.stacks.isEmpty() || !imports.tagData.isEmpty()) &&
            showOpenVideoFirst) {
            showOpenVideoFirst();
        }
        return;
    }
    if (windowShowsVideo) {
        if (openVideosInNewWindow) {
            openVideosInNewWindow(files.videos, imports);
        }
    } else if (loadVideosThenImport) {
        loadVideosThenImport(files.videos, imports);
    }
}

DropImportQueue::DropImportQueue()
    : m_self(std::make_shared<DropImportQueue*>(this)) {}

DropImportQueue::~DropImportQueue() {
    *m_self = nullptr;
}

void DropImportQueue::enqueue(const DropImports& imports) {
    for (const QUrl& templateFile : imports.templates) {
        if (openTemplate) {
            openTemplate(templateFile.toLocalFile());
        }
    }
    for (const QUrl& url : imports.tracks) {
        m_queue.push_back({url.toLocalFile(), Kind::track});
    }
    for (const QUrl& url : imports.tagData) {
        m_queue.push_back({url.toLocalFile(), Kind::foreignTags});
    }
    for (const QUrl& url : imports.stacks) {
        m_queue.push_back({url.toLocalFile(), Kind::stack});
    }
    if (!m_running) {
        runNext();
    }
}

void DropImportQueue::runNext() {
    if (m_queue.empty()) {
        m_running = false;
        return;
    }
    m_running = true;
    const Entry entry = m_queue.front();
    m_queue.pop_front();
    const Import& import = entry.kind == Kind::track         ? importTrack
                           : entry.kind == Kind::foreignTags ? importTagData
                                                             : importStack;
    std::weak_ptr<DropImportQueue*> weak = m_self;
    auto finished = std::make_shared<bool>(false);
    // The next file starts on a later turn of the event loop, after this one's dialog has gone; a
    // second call of the completion is ignored.
    std::function<void()> next = [weak, finished] {
        if (*finished) {
            return;
        }
        *finished = true;
        Platform::runOnMain([weak] {
            if (const std::shared_ptr<DropImportQueue*> self = weak.lock(); self && *self) {
                (*self)->runNext();
            }
        });
    };
    if (import) {
        import(entry.path, next);
    } else {
        next();
    }
}
