#pragma once

#include "App/Stacks/StackLifecycle.h"
#include "ProjectWindowTestSupport.h"
#include "Track/TrackStackTransfer.h"

#include <QMimeData>

#include <memory>

// A project window whose stack pane has been built over the window's stack (as after a video
// load), with helpers for tags, stored stacks and the timeline's drag payload.
struct StackTestWindow : ProjectWindow {
    StackTestWindow() {
        window.stackLifecycle().setupStackController();
        timeline->selection.loadVideo(clipVideo); // the timeline shows the tags of this video
    }

    // Makes `stack` the shown stack, stored in the document under `name` beside `others`.
    void showStack(const QString& name, const Stack& stack, const std::map<QString, Stack>& others = {}) {
        document->stacksData.clear();
        document->stacksData[name] = stack.encode();
        for (const auto& [otherName, other] : others)
            document->stacksData[otherName] = other.encode();
        document->currentStackName = name;
        window.installActiveStackManager(*document);
    }

    VideoTag addTag(const QString& title, double start, double duration = 2) {
        VideoTag made = ProjectWindowTests::tag(clipVideo, start, title, QUuid::createUuid());
        made.duration = duration;
        made.notes = QStringLiteral("Button: ") + title; // made by the row's tag button
        std::vector<VideoTag> tags = window.tagManager->tags();
        tags.push_back(made);
        window.tagManager->setTags(tags);
        return made;
    }

    std::unique_ptr<QMimeData> dragOf(const std::vector<QUuid>& ids, const QStringList& rowOrder) const {
        auto data = std::make_unique<QMimeData>();
        data->setData(TrackStackTransfer::pasteboardType(),
                      TrackStackTransfer::encode(TrackStackTransfer::DragPayload{ids, rowOrder}));
        return data;
    }

    const Stack& shown() const { return window.stackManager->stack(); }

    QStringList rowNames() const {
        QStringList names;
        for (const StackRow& row : shown().rows)
            names << row.name;
        return names;
    }

    std::vector<QUuid> itemIds(const QString& rowName) const {
        std::vector<QUuid> ids;
        for (const StackRow& row : shown().rows) {
            if (row.name == rowName) {
                for (const StackItem& item : row.items)
                    ids.push_back(item.id);
            }
        }
        return ids;
    }

    QUrl clipVideo = ProjectWindowTests::video(QStringLiteral("match.mov"));
};

namespace StackTests {

inline StackItem clip(const QUrl& video, double start, double end) {
    StackClip content;
    content.sourceTagId = QUuid::createUuid();
    content.videoURL = video;
    content.trimStart = start;
    content.trimEnd = end;
    content.originalTagStart = start;
    content.originalTagEnd = end;
    return StackItem::make(StackItemContent::clip(content));
}

// A stack with one row per name, each holding `clipsPerRow` clips.
inline Stack stackWithRows(const QStringList& names, int clipsPerRow, const QUrl& video) {
    Stack stack = Stack::make(video);
    for (const QString& name : names) {
        StackRow row = StackRow::make(name);
        for (int index = 0; index < clipsPerRow; ++index)
            row.items.push_back(clip(video, index * 10, index * 10 + 5));
        stack.rows.push_back(row);
    }
    return stack;
}

} // namespace StackTests
