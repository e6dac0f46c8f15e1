#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

// The root view of a project window: takes files dropped anywhere on the window that no pane takes
// itself, framing the window in blue while an acceptable drag hovers. Acceptable files are those of a
// kind the program knows (project, track, stack, template, video, tag data); the same filter decides
// the frame and the drop, so a framed drag is always accepted. Main thread.
class FileDropRootView : public QWidget {
    Q_OBJECT
public:
    explicit FileDropRootView(QWidget* parent = nullptr);

    // The acceptable files of a drop, in the drag's order.
    std::function<void(const QList<QUrl>&)> onFilesDropped;

    // 2 while an acceptable drag hovers, else 0.
    int borderWidth() const { return m_borderWidth; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void setBorderWidth(int width);

    int m_borderWidth = 0;
    // Drawn over the panes, which cover this view entirely; never takes the mouse.
    QWidget* m_frame = nullptr;
};
