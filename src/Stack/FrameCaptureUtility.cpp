#include "Stack/FrameCaptureUtility.h"

#include "Core/PersistenceManager.h"
#include "Core/StableTextHash.h"

#include <QDir>

QString FrameCaptureUtility::framesDirectory(const QUrl& videoURL) {
    const QString folder = PersistenceManager::shared().url(
        QStringLiteral("stack-frames"), stableTextHashText(videoURL.toString(QUrl::FullyEncoded)));
    QDir().mkpath(folder);
    return folder;
}
