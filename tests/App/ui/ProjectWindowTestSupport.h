/*
 * Builds a project window around an in-memory document and supplies the tags, rows and encoded
 * stacks that window tests feed into it. `ProjectWindow` gives its window a way to reach the
 * document and shares one set of fake dialogs with it, so a test can still get at them afterwards.
 * Stored stacks are handled in both directions: `stackWithClips` encodes one, while `decoded` and
 * `clipVideos` turn stored bytes back into something a test can compare. `saveAndWait` turns a
 * save that reports through a callback into a plain yes or no.
 */
#pragma once

#include "Document/ProjectDocument.h"
#include "FakeFootageDialogs.h"
#include "Shared/JsonCoding.h"
#include "Stack/StackTypes.h"
#include "Tagging/TagManager.h"
#include "WindowTestSupport.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <map>
#include <memory>

// A wired window with a project document and panels the test answers.
struct ProjectWindow : WiredWindow {
    ProjectWindow() {
        // Looks `document` up on each call, so a test may replace the pointer without wiring the
        // window again. The lambda holds `this`, so the struct must stay where it was built.
        window.documentProvider = [this] { return document.get(); };
        window.setFootageDialogs(dialogs);
    }

    std::unique_ptr<ProjectDocument> document = std::make_unique<ProjectDocument>();
    std::shared_ptr<FakeFootageDialogs> dialogs = std::make_shared<FakeFootageDialogs>();
};

namespace ProjectWindowTests {

// A document's stored stacks, decoded.
inline std::map<QString, Stack> decoded(const std::map<QString, QByteArray>& stacks) {
    std::map<QString, Stack> result;
    for (const auto& [name, data] : stacks)
        result.emplace(name, Stack::decode(data));
    return result;
}

inline QString key(const QUrl& url) {
    return JsonCoding::urlString(url);
}

// Only forms a file URL; nothing is created or looked up on disk.
inline QUrl video(const QString& name) {
    return QUrl::fromLocalFile(QStringLiteral("/footage/") + name);
}

inline TagCategory category(const QString& name) {
    return {QUuid::createUuid(), name, {}, true};
}

inline VideoTag tag(const QUrl& source, double start, const QString& title, const QUuid& categoryId) {
    VideoTag made;
    made.id = QUuid::createUuid();
    made.timestamp = start;
    made.duration = 2.0;
    made.categoryId = categoryId;
    made.title = title;
    made.videoURL = source;
    made.createdAt = QDateTime::currentDateTimeUtc();
    // Copied rather than read from the clock again, so a new tag has equal stamps.
    made.modifiedAt = made.createdAt;
    return made;
}

inline TrackRow row(const QString& label, int order = 1) {
    TrackRow made;
    made.id = QUuid::createUuid();
    made.label = label;
    made.order = order;
    made.createdAt = QDateTime::currentDateTimeUtc();
    made.modifiedAt = made.createdAt;
    return made;
}

// A stack of one row holding one clip of `source` per tag given.
inline QByteArray stackWithClips(const QUrl& source, const QString& rowName,
                                 const std::vector<VideoTag>& tags) {
    Stack stack = Stack::make(source);
    StackRow stackRow = StackRow::make(rowName);
    for (const VideoTag& made : tags) {
        StackClip clip;
        clip.sourceTagId = made.id;
        clip.videoURL = made.videoURL;
        clip.trimStart = made.timestamp;
        // The length is the same 2 seconds that `tag` sets, not the tag's `duration`: a tag
        // starting at 10 gives a clip from 10 to 12.
        clip.trimEnd = made.timestamp + 2;
        clip.originalTagStart = clip.trimStart;
        clip.originalTagEnd = clip.trimEnd;
        stackRow.items.push_back(StackItem::make(StackItemContent::clip(clip)));
    }
    stack.rows.push_back(stackRow);
    return stack.encode();
}

// Lists videos row by row in item order and keeps repeats, so a test can check order and count
// together.
inline std::vector<QUrl> clipVideos(const QByteArray& stackData) {
    std::vector<QUrl> videos;
    for (const StackRow& stackRow : Stack::decode(stackData).rows) {
        for (const StackItem& item : stackRow.items)
            videos.push_back(item.content.videoURL());
    }
    return videos;
}

// Saves `document` as a package at `path` and waits; true when it was written.
inline bool saveAndWait(ProjectDocument& document, const QString& path) {
    bool done = false;
    bool failed = false;
    document.save(path, ProjectDocument::typeName(), Platform::SaveOperation::saveAs,
                  [&](const std::optional<Platform::DocumentError>& error) {
                      done = true;
                      failed = error.has_value();
                  });
    QElapsedTimer timer;
    timer.start();
    // Not entered if the callback has already run inside `save`. Otherwise events are handled in
    // slices of up to 5 ms, for 20 seconds at most.
    while (!done && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A timeout leaves `done` false, so it reads the same as a save that reported an error.
    return done && !failed;
}

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    return TestSupport::waitUntil(done, timeoutMs);
}

} // namespace ProjectWindowTests
