#pragma once

#include "Platform/UndoManager.h"
#include "Stack/StackManager.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

// A stack manager wired to an undo manager and to a log of its callbacks ("data", "stack"), with
// helpers that build rows and items and read the stack back as text.
// A clip item's trim start and end.
inline std::pair<double, double> trimOf(const StackItem& item) {
    const StackClip* clip = item.content.asClip();
    return {clip->trimStart, clip->trimEnd};
}

class StackManagerTest : public ::testing::Test {
protected:
    StackManagerTest() {
        undo->setGroupsByEvent(false);
        manager = std::make_unique<StackManager>(Stack::make());
        wire(*manager);
    }

    void wire(StackManager& target) {
        target.undoManager = undo;
        target.onDataChanged = [this] { events << "data"; };
        target.onStackChanged = [this](const Stack& stack) {
            events << "stack";
            lastNotified = stack;
        };
    }

    // One user step: everything registered inside becomes one undo entry.
    template <typename Fn>
    void step(Fn&& fn) {
        undo->beginUndoGrouping();
        fn();
        undo->endUndoGrouping();
    }

    static QUrl video(const QString& name = QStringLiteral("game.mov")) {
        return QUrl::fromLocalFile(QStringLiteral("/videos/") + name);
    }

    static StackItem clip(double start, double end, QUuid tag = QUuid::createUuid(),
                          const QUrl& url = video()) {
        return StackItem::make(StackItemContent::clip({tag, url, start, end, start, end}));
    }

    static StackItem stopFrame(double duration = 3, const QUrl& url = video()) {
        return StackItem::make(StackItemContent::stopFrame({url, 5, duration, QString()}));
    }

    // A stack of rows named by `names`, each holding `itemsPerRow` clips; installed on a new manager.
    void resetWithRows(const QStringList& names, int itemsPerRow = 0) {
        Stack stack = Stack::make();
        for (const QString& name : names) {
            StackRow row = StackRow::make(name);
            for (int index = 0; index < itemsPerRow; ++index) {
                row.items.push_back(clip(index * 10, index * 10 + 5));
            }
            stack.rows.push_back(row);
        }
        manager = std::make_unique<StackManager>(stack);
        wire(*manager);
        events.clear();
    }

    QStringList rowNames() const {
        QStringList names;
        for (const StackRow& row : manager->stack().rows) {
            names << row.name;
        }
        return names;
    }

    const StackRow& row(size_t index) const { return manager->stack().rows.at(index); }

    std::vector<QUuid> itemIds(size_t rowIndex) const {
        std::vector<QUuid> ids;
        for (const StackItem& item : row(rowIndex).items) {
            ids.push_back(item.id);
        }
        return ids;
    }

    // Marks the stack, its rows and items with an old date so a test can see what an edit stamps.
    void ageDates() {
        Stack stack = manager->stack();
        const QDateTime old = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
        stack.modifiedAt = old;
        for (StackRow& each : stack.rows) {
            each.modifiedAt = old;
            for (StackItem& item : each.items) {
                item.modifiedAt = old;
            }
        }
        manager = std::make_unique<StackManager>(stack);
        wire(*manager);
        events.clear();
    }
    static QDateTime oldDate() { return QDateTime::fromSecsSinceEpoch(1000, Qt::UTC); }

    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    std::unique_ptr<StackManager> manager;
    QStringList events;
    Stack lastNotified;
};
