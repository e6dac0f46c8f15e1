#pragma once

// One drawing on the overlay (a stroke, shape, text or image). The drawing tools derive their
// layers from it; the overlay keeps, shows and clears them as whole layers.
class AnnotationLayer {
public:
    virtual ~AnnotationLayer() = default;
    bool isHidden = false;
};
