#pragma once

#include "Annotations/AnnotationLayer.h"

#include <memory>

namespace TestSupport {

// A short freehand line, as a pen leaves it: the drawing the window tests put on stills and clips.
inline std::shared_ptr<ShapeAnnotationLayer> freehandStroke() {
    auto layer = std::make_shared<ShapeAnnotationLayer>();
    AnnotationPath path;
    path.moveTo({20, 20});
    path.lineTo({120, 60});
    layer->path = path;
    layer->lineWidth = 4;
    layer->setValue(AnnotationKeys::tool, "freehand");
    return layer;
}

} // namespace TestSupport
