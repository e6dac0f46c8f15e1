/*
 * Accepts file drags over the window and shows a frame while one hovers. Entering filters the
 * files and sets the border width, which later move events read as the verdict; leaving or
 * dropping sets it back to 0. The drop filters its own data again before handing the files to the
 * callback.
 */
#include "Layout/ui/FileDropRootView.h"

#include "Shared/ZentuFileKind.h"
#include "Utilities/SystemColors.h"

#include <QChildEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace {

constexpr int kDropBorderWidth = 2;

class DropFrame : public QWidget {
public:
    explicit DropFrame(QWidget* parent)
        : QWidget(parent) {
        // The frame lies over the panes, so mouse events have to pass through it to reach them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The pen is centred on the line it draws; moving the rectangle in by half its width keeps
        // the whole stroke inside the widget.
        const int half = kDropBorderWidth / 2;
        painter.setPen(QPen(SystemColors::blue(), kDropBorderWidth));
        painter.drawRect(rect().adjusted(half, half, -half, -half));
    }
};

} // namespace

FileDropRootView::FileDropRootView(QWidget* parent)
    : QWidget(parent) {
    setAcceptDrops(true);
    // The child event for the frame arrives during this construction, before m_frame is assigned,
    // so childEvent() must cope with a null m_frame.
    m_frame = new DropFrame(this);
}

void FileDropRootView::dragEnterEvent(QDragEnterEvent* event) {
    if (ZentuFileKind::acceptableURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setBorderWidth(kDropBorderWidth);
}

void FileDropRootView::dragMoveEvent(QDragMoveEvent* event) {
    // Entering decided it; the answer holds for the whole drag over the window.
    if (m_borderWidth == 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileDropRootView::dragLeaveEvent(QDragLeaveEvent* event) {
    setBorderWidth(0);
    QWidget::dragLeaveEvent(event);
}

void FileDropRootView::dropEvent(QDropEvent* event) {
    // Cleared before the check, so that the frame goes away whether the drop is taken or ignored.
    setBorderWidth(0);
    const QList<QUrl> urls = ZentuFileKind::acceptableURLs(event->mimeData());
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (onFilesDropped) {
        onFilesDropped(urls);
    }
}

void FileDropRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_frame->setGeometry(rect());
}

void FileDropRootView::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // Children added later (the panes) would cover the frame.
    if (event->added() && m_frame && event->child() != m_frame) {
        m_frame->raise();
    }
}

void FileDropRootView::setBorderWidth(int width) {
    m_borderWidth = width;
    m_frame->setGeometry(rect());
    m_frame->setVisible(width > 0);
    m_frame->raise();
    m_frame->update();
}
