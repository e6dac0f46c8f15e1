// zentu_drag_source: a small window that offers files for a drag and drop, as a file manager does, so
// the journey scripts (tests/journeys) can drop files on the real program through the platform's own
// drag and drop (XDND under X11) with xdotool: a press on the window and moves of the pointer start
// the drag, the release over a window of the program drops the files there.
//
//   zentu_drag_source <file>...
//
// Prints "ready" once its window is shown, then one line per drag as it ends: "dropped copy" when
// the window under the pointer took the files, "dropped none" when it refused them. Every change of
// the answer during a drag goes to the standard error ("answered copy", "answered none"). After the
// drag the window hides, and the process keeps answering the program's requests for the dropped
// data until it is ended.

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> files)
        : m_files(std::move(files)) {
        setWindowTitle(QStringLiteral("Drag Source"));
        resize(160, 100);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(250, 220, 60));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1 file(s)").arg(m_files.size()));
    }
    void mousePressEvent(QMouseEvent* event) override {
        m_pressedAt = event->position().toPoint();
        m_pressed = true;
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_pressed = false; }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_pressed ||
            (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_pressed = false;
        auto* data = new QMimeData;
        data->setUrls(m_files);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        // Each answer of the window under the pointer, for the journey's log.
        QObject::connect(drag, &QDrag::actionChanged, drag, [](Qt::DropAction action) {
            std::fprintf(stderr, "answered %s\n", action == Qt::CopyAction ? "copy" : "none");
            std::fflush(stderr);
        });
        const Qt::DropAction result = drag->exec(Qt::CopyAction, Qt::CopyAction);
        // The drag ends here, when the drop is sent; the program reads the dropped data from this
        // process afterwards, as from a file manager that stays open. The window goes out of the
        // way (and out of screenshots) and the process lives on until the journey ends it.
        hide();
        std::printf("dropped %s\n", result == Qt::CopyAction ? "copy" : "none");
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_files;
    QPoint m_pressedAt;
    bool m_pressed = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> files;
    for (const QString& argument : app.arguments().mid(1))
        files << QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: zentu_drag_source <file>...\n");
        return 2;
    }
    DragSource window(files);
    window.show();
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
