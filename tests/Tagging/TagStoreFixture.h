/*
 * Records what a tag store reports as short strings in one shared log, so that a test can compare
 * the order of callbacks and notifications exactly. The constructor builds the store, attaches the
 * undo manager and wires both kinds of report into the log. A test then usually seeds starting
 * data, makes its changes inside undo steps and collects the entries logged since the last
 * collection. The callbacks capture the fixture itself, so a manager that is wired here must not
 * report after the fixture is gone.
 */
#pragma once

#include "Platform/NotificationCenter.h"
#include "Platform/UndoManager.h"
#include "Tagging/TagManager.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

// A tag store wired to an undo manager and to a log of every callback and notification, in order.
class TagStoreTest : public ::testing::Test {
protected:
    TagStoreTest() {
        undo = std::make_shared<Platform::UndoManager>();
        store = std::make_unique<TagManager>();
        store->undoManagerProvider = undo;
        wire(*store);
    }

    // Can also be called for a second manager. Its callbacks go into the same log, but there is
    // one observer token, so the assignment below replaces the earlier one.
    void wire(TagManager& manager) {
        manager.onDataChanged = [this] { events << "data"; };
        manager.onTagAdded = [this](const VideoTag& t) { events << "added:" + t.title; };
        manager.onTagUpdated = [this](const VideoTag& t) { events << "updated:" + t.title; };
        manager.onTagDeleted = [this](const VideoTag& t) { events << "deleted:" + t.title; };
        manager.onTagsDeleted = [this](const std::vector<VideoTag>& t) {
            events << "tagsDeleted:" + titles(t);
        };
        manager.onTagsRetimed = [this](const std::vector<VideoTag>& t) { events << "retimed:" + titles(t); };
        manager.onTagsRestored = [this](const std::vector<VideoTag>& t) {
            events << "restored:" + titles(t);
        };
        manager.onCategoriesChanged = [this](const std::vector<TagCategory>& c) {
            QStringList names;
            for (const auto& category : c) {
                names << category.name;
            }
            events << "categories:" + names.join(',');
        };
        // The observer keeps a reference to the manager and compares its address with the sender,
        // so a change posted by a different store is logged as "notify:other".
        observer = Platform::ObserverToken(
            Platform::NotificationCenter::defaultCenter(),
            Platform::NotificationCenter::defaultCenter().addObserver(
                TagManager::tagDataDidChangeNotification(),
                [this, &manager](const Platform::Notification& n) {
                    events << (n.object == static_cast<const void*>(&manager) ? "notify" : "notify:other");
                }));
    }

    static QString titles(const std::vector<VideoTag>& tags) {
        QStringList list;
        for (const auto& tag : tags) {
            list << tag.title;
        }
        return list.join(',');
    }

    // Splits the joined text again, so a title containing a comma would come back as two entries.
    // Skipping empty parts makes an empty store give an empty list instead of a list holding one
    // empty string.
    QStringList titles() const { return titles(store->tags()).split(',', Qt::SkipEmptyParts); }

    // One user step: everything inside becomes one undo entry.
    template <typename Fn>
    void step(Fn&& fn) {
        undo->beginUndoGrouping();
        fn();
        undo->endUndoGrouping();
    }

    // Empties the log after copying it, so the next call returns just what happened in between.
    QStringList take() {
        QStringList taken = events;
        events.clear();
        return taken;
    }

    static QUrl video(const char* name = "game.mp4") {
        return QUrl::fromLocalFile(QStringLiteral("/videos/") + QString::fromLatin1(name));
    }

    static VideoTag makeTag(const QString& title, double start, std::optional<double> duration,
                            QUuid category = QUuid(), const QUrl& url = video()) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.timestamp = start;
        tag.duration = duration;
        tag.categoryId = category;
        tag.title = title;
        tag.videoURL = url;
        tag.createdAt = QDateTime::currentDateTimeUtc();
        tag.modifiedAt = tag.createdAt;
        return tag;
    }

    // Installs tags without reporting, then clears the log.
    void seed(std::vector<VideoTag> tags, std::vector<TagCategory> categories = {}) {
        store->setData(std::move(tags), std::move(categories));
        // Also drops whatever was logged before the call; entries that are still needed must be
        // taken first.
        events.clear();
    }

    std::shared_ptr<Platform::UndoManager> undo;
    std::unique_ptr<TagManager> store;
    QStringList events;
    // Declared last and therefore destroyed first, while the log and the store it refers to still
    // exist.
    Platform::ObserverToken observer;
};

inline Platform::MediaTime seconds(double s, int scale = 600) {
    return Platform::MediaTime::fromSeconds(s, scale);
}
