/*
 * Checks which file drags the root view accepts, when it shows its frame and what it reports on a
 * drop. The drag events are built by hand and sent straight to widgets, so no real drag session is
 * needed. borderWidth() stands for the frame: 2 while an accepted drag is over the view, 0
 * otherwise. DropRoot joins the view with a count and a copy of the URLs its callback delivers.
 */
#include "Layout/ui/FileDropRootView.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Drag events hold just a pointer to the data, so the caller has to keep the result alive until
// they have been sent.
std::unique_ptr<QMimeData> fileDrag(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    data->setUrls(urls);
    return data;
}

struct DropRoot {
    DropRoot() {
        root.resize(400, 300);
        root.onFilesDropped = [this](const QList<QUrl>& urls) {
            // Counted as well as stored, so a second call for one drop would be noticed.
            ++drops;
            dropped = urls;
        };
    }
    bool enter(const QMimeData* data, QWidget* target = nullptr) {
        QDragEnterEvent event(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target ? target : &root, &event);
        // Both copy and move are offered, so being accepted is not enough: the view must also have
        // settled on a copy.
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    }
    void drop(const QMimeData* data) {
        QDropEvent event(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(&root, &event);
    }
    FileDropRootView root;
    int drops = 0;
    QList<QUrl> dropped;
};

} // namespace

TEST(FileDropRootView, FramesAndDropsOnlyKnownFiles) {
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        QStringList expected; // file names reported by the drop; empty: none accepted
    };
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("a text clipping"));
    auto web = std::make_unique<QMimeData>();
    // The path has a video extension, but this is no local file, so it must be refused.
    web->setUrls({QUrl(QStringLiteral("https://example.com/clip.mp4"))});

    // The extension decides, whatever its case, as b.MOV shows. One known file is enough to accept
    // the drag; unknown ones are then left out of the drop, and b stays before a because nothing
    // is sorted.
    Case cases[] = {
        {"text clipping", std::move(text), {}},
        {"web page", std::move(web), {}},
        {"unknown kind", fileDrag({"/tmp/notes.docx"}), {}},
        {"video with unknown", fileDrag({"/tmp/notes.docx", "/tmp/game.mp4"}), {"/tmp/game.mp4"}},
        {"mixed kinds keep drag order",
         fileDrag({"/tmp/b.MOV", "/tmp/a.zentu", "/tmp/x.txtz"}),
         {"/tmp/b.MOV", "/tmp/a.zentu"}},
    };
    for (Case& c : cases) {
        DropRoot d;
        const bool accepted = d.enter(c.data.get());
        EXPECT_EQ(accepted, !c.expected.isEmpty()) << c.name;
        EXPECT_EQ(d.root.borderWidth(), c.expected.isEmpty() ? 0 : 2) << c.name;
        // Sent even after a refused enter, so the drop has to filter for itself and stay silent
        // when nothing is left.
        d.drop(c.data.get());
        EXPECT_EQ(d.root.borderWidth(), 0) << c.name;
        EXPECT_EQ(d.drops, c.expected.isEmpty() ? 0 : 1) << c.name;
        QStringList paths;
        for (const QUrl& url : d.dropped) {
            paths << url.toLocalFile();
        }
        EXPECT_EQ(paths, c.expected) << c.name;
    }
}

TEST(FileDropRootView, LeavingRemovesTheFrame) {
    DropRoot d;
    const auto data = fileDrag({"/tmp/game.mp4"});
    ASSERT_TRUE(d.enter(data.get()));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&d.root, &leave);
    EXPECT_EQ(d.root.borderWidth(), 0);
    EXPECT_EQ(d.drops, 0);
}

TEST(FileDropRootView, TakesDragsOverPanesThatDoNotTakeThemAndDrawsOverThem) {
    DropRoot d;
    // Covers the whole root and is added after the root was built, so the frame must stay above a
    // later child.
    auto* pane = new QWidget(&d.root);
    pane->setGeometry(0, 0, 400, 300);
    d.root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d.root));
    const auto data = fileDrag({"/tmp/game.mp4"});
    // The pane does not accept drops, so Qt offers the event to its parent, the root.
    EXPECT_TRUE(d.enter(data.get(), pane));
    EXPECT_EQ(d.root.borderWidth(), 2);

    // The frame lies above the pane and never takes the mouse.
    const QImage image = d.root.grab().toImage();
    // The left edge at half height, inside the 2-point frame, where blue must clearly outweigh
    // red.
    const QColor edge = image.pixelColor(0, 150);
    EXPECT_GT(edge.blue(), edge.red() + 60);
    EXPECT_EQ(d.root.childAt(1, 150), pane);
}
