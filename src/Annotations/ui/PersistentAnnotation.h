#pragma once

#include "Annotations/AnnotationLayer.h"
#include "Platform/MediaTime.h"

#include <QUuid>

#include <optional>

// A drawing pinned to a video time, or to a stop frame when it was pinned in stop-frame mode.
struct PersistentAnnotation {
    AnnotationLayerPtr layer;
    Platform::MediaTime time = Platform::MediaTime::zero();
    double timestamp = 0;
    std::optional<QUuid> stopFrameId;
};

// The shape a freehand stroke turns into while an override modifier is held.
enum class FreehandOverrideMode {
    line,
    lineArrow,
    dashedLine,
    dashedArrow,
    arrow,
    wavy,
    wavyArrow,
    circle,
    measurement,
    backward,
    stopCap
};
