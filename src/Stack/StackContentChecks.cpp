#include "Stack/StackContentChecks.h"

#include "Shared/ProjectPackageSupport.h"

#include <cmath>

namespace StackContentChecks {

bool isFileURL(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("file");
}

bool isStorable(const StackItemContent& content) {
    if (!isFileURL(content.videoURL())) {
        return false;
    }
    if (const StackClip* clip = content.asClip()) {
        return std::isfinite(clip->trimStart) && std::isfinite(clip->trimEnd) &&
               std::isfinite(clip->originalTagStart) && std::isfinite(clip->originalTagEnd);
    }
    const StackStopFrame& frame = *content.asStopFrame();
    return std::isfinite(frame.captureTime) && std::isfinite(frame.displayDuration);
}

bool isUsableFrameName(const QString& name) {
    return name.isEmpty() || ProjectPackageSupport::isAcceptableFrameName(name);
}

std::optional<QString> problemWith(const Stack& stack) {
    if (!isFileURL(stack.videoURL)) {
        return QStringLiteral("The stack refers to a video that is not a local file.");
    }
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            if (!isFileURL(item.content.videoURL())) {
                return QStringLiteral("The stack refers to a video that is not a local file.");
            }
            if (!isStorable(item.content)) {
                return QStringLiteral("The stack holds a time that is not a number.");
            }
            const StackStopFrame* frame = item.content.asStopFrame();
            bool namesUsable = !frame || isUsableFrameName(frame->imageFilename);
            for (const SerializableAnnotation& drawing : item.annotations) {
                if (drawing.imageFilename && !isUsableFrameName(*drawing.imageFilename)) {
                    namesUsable = false;
                }
            }
            if (!namesUsable) {
                return QStringLiteral("The stack names a picture file that cannot be used.");
            }
        }
    }
    return std::nullopt;
}

} // namespace StackContentChecks
