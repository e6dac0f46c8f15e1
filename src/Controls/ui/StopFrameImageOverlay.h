#pragma once

#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QMimeData;

// A still frame shown over the player in place of the moving picture, letterboxed on black. While
// it shows an image it is also a drop target: an image file or image data goes to onImageDropped
// (with a fresh unique name), and the program's own files, videos and tag-data files go to
// onZentuFilesDropped. It starts hidden; its owner shows it with an image.
class StopFrameImageOverlay : public QWidget {
    Q_OBJECT
public:
    explicit StopFrameImageOverlay(QWidget* parent = nullptr);

    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);

    // The blue border shown while an acceptable drag is over the overlay.
    bool isHighlighted() const { return m_highlighted; }

    // An image and its name: a new upper-case UUID, "_", then the file's name, or "_dropped.png"
    // for image data that came without a file.
    std::function<void(const QImage&, const QString&)> onImageDropped;
    std::function<void(const QList<QUrl>&)> onZentuFilesDropped;

    // Whether a drag carrying `mime` would be taken (the overlay must show an image).
    bool acceptsDrag(const QMimeData* mime) const;
    // Handles a drop of `mime`; answers whether it was taken.
    bool performDrop(const QMimeData* mime);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setHighlighted(bool highlighted);

    QImage m_image;
    bool m_highlighted = false;
};
