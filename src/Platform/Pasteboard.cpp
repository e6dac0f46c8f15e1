#include "Platform/Pasteboard.h"

#include <QDrag>
#include <QMimeData>

namespace Platform::Pasteboard {

QMimeData* makeMimeData(const QString& type, const QByteArray& data) {
    auto* mimeData = new QMimeData;
    mimeData->setData(type, data);
    return mimeData;
}

std::optional<QByteArray> data(const QMimeData* mimeData, const QString& type, qsizetype limit) {
    if (!mimeData || !mimeData->hasFormat(type)) {
        return std::nullopt;
    }
    QByteArray bytes = mimeData->data(type);
    if (bytes.size() > limit) {
        return std::nullopt;
    }
    return bytes;
}

Qt::DropAction startDrag(QObject* source, const QString& type, const QByteArray& data, const QPixmap& image,
                         QPoint hotSpot, Qt::DropActions actions) {
    auto* drag = new QDrag(source); // deleted by Qt when the drag ends
    drag->setMimeData(makeMimeData(type, data));
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
    }
    return drag->exec(actions);
}

} // namespace Platform::Pasteboard
