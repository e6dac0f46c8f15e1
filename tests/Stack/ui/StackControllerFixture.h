#pragma once

#include "Stack/StackManager.h"
#include "Stack/ui/StackBackdropClipView.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackController.h"
#include "Stack/ui/StackRowView.h"

#include <QApplication>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <memory>

// A stack pane with a controller over a real StackManager, laid out offscreen. Stacks are built
// from rows of item durations; a negative duration makes a stop frame of that many seconds.
class StackControllerFixture : public ::testing::Test {
protected:
    static StackItem fixtureClip(double seconds, const QUuid& tagId = QUuid::createUuid()) {
        return StackItem::make(StackItemContent::clip(
            {tagId, QUrl::fromLocalFile("/clips/match.mp4"), 10, 10 + seconds, 10, 10 + seconds}));
    }
    static StackItem fixtureStopFrame(double seconds) {
        return StackItem::make(StackItemContent::stopFrame(
            {QUrl::fromLocalFile("/clips/match.mp4"), 4, seconds, "missing.png"}));
    }
    static Stack fixtureStack(const std::vector<std::vector<double>>& rows) {
        Stack stack = Stack::make();
        int index = 0;
        for (const auto& durations : rows) {
            StackRow row = StackRow::make(QStringLiteral("Row %1").arg(++index));
            for (double seconds : durations) {
                row.items.push_back(seconds < 0 ? fixtureStopFrame(-seconds) : fixtureClip(seconds));
            }
            stack.rows.push_back(row);
        }
        return stack;
    }

    // Builds the pane over `stack`, answers change reports as the window does and reloads.
    void load(const Stack& stack, int width = 900) {
        controller.reset();
        container = std::make_unique<StackContainerView>();
        container->resize(width, 300);
        container->show();
        manager = std::make_shared<StackManager>(stack);
        controller = std::make_unique<StackController>(container.get(), manager, nullptr);
        StackController* raw = controller.get();
        manager->onStackChanged = [raw](const Stack&) {
            ++changeReports;
            raw->handleStackModelChanged();
        };
        QApplication::processEvents();
        controller->reloadClips();
    }

    // Views removed by a rebuild go at the next turn of the event loop.
    static void deleteRemovedViews() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    const Stack& stack() const { return manager->stack(); }
    const StackItem& item(size_t row, size_t index) const { return stack().rows[row].items[index]; }
    StackClipView* view(size_t row, size_t index) const { return controller->clipView(item(row, index).id); }
    double visibleWidth() const { return container->scrollView()->viewport()->width(); }

    void TearDown() override {
        controller.reset();
        container.reset();
        changeReports = 0;
    }

    static inline int changeReports = 0;
    std::unique_ptr<StackContainerView> container;
    std::shared_ptr<StackManager> manager;
    std::unique_ptr<StackController> controller;
};
