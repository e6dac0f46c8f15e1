#pragma once

#include <QImage>

// A Gaussian blur of a whole image with its edge pixels repeated outward (clamp to edge), so no
// dark or transparent border is pulled in. Separable: one pass along the rows, one down the
// columns. From a radius of 3 each pass is a third-order recursive Gaussian (Young and van Vliet),
// so the cost per pixel does not grow with the radius; below it, where that filter's shape is
// least exact, a sampled kernel. The radius is the Gaussian's standard deviation in pixels.
//
// Pure; any thread.
namespace GaussianBlur {

// A blurred copy in ARGB32 premultiplied (the input's format when it is RGB32, ARGB32 or ARGB32
// premultiplied), the same size as the input. Radii below 0.5 or not finite, and null images, give
// the input back unchanged.
QImage blurred(const QImage& image, double radius);

} // namespace GaussianBlur
