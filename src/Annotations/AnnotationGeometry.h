#pragma once

#include "Annotations/AnnotationPath.h"
#include "Stack/AnnotationStyles.h"

#include <QPointF>

#include <optional>
#include <utility>
#include <vector>

// Paths of the line-like drawing tools: arrows in every variant, wavy lines and rows of backward-C
// cuts. Pure functions in the overlay's y-up layer coordinates; lengths in points.
// The stroke tools' fixed measures, independent of the stroke's width: used when a stroke is drawn
// and when an endpoint drag rebuilds it.
namespace AnnotationToolMeasures {
inline constexpr double kHeadLength = 10;
inline constexpr double kCapLength = 10;
inline constexpr double kDashLength = 8;
inline constexpr double kGapLength = 6;
inline constexpr double kWaveAmplitude = 6;
inline constexpr double kWavelength = 24;
inline constexpr double kWavyArrowCalmTail = 56;
} // namespace AnnotationToolMeasures

namespace AnnotationGeometry {

// The shaft from start to end and, by variant, an open head at the end (single, dashed, wavy), heads
// at both ends (double), perpendicular ticks at both ends (measurement) or nothing more (stopCap).
AnnotationPath arrowPath(QPointF start, QPointF end, ArrowVariant variant, double headLength,
                         double capLength);
// The shaft with one perpendicular tick of capLength across its end.
AnnotationPath stopCapPath(QPointF start, QPointF end, double capLength);
// Dashes from the start (the last one cut at the end) and a head; empty for a length of 0.001 or less.
AnnotationPath dashedArrowPath(QPointF start, QPointF end, double dashLength, double gapLength,
                               double headLength);
// A sine wave along the polyline, starting on it; over the last flatTailLength of its length it dies
// away smoothly onto the line. Nothing for a polyline too short to carry a wave.
std::optional<AnnotationPath> wavyPath(const std::vector<QPointF>& points, double amplitude,
                                       double wavelength, double flatTailLength);
// The wave from start to end (a straight shaft when it gives none) with a head at the end.
AnnotationPath wavyArrowPath(QPointF start, QPointF end, double amplitude, double wavelength,
                             double flatTailLength, double headLength);
// Arcs of 144 degrees every `spacing` along the polyline, from spacing / 2 on, alternating sides.
std::optional<AnnotationPath> backwardCCutsPath(const std::vector<QPointF>& points, double spacing,
                                                double radius);

// Helpers of the builders above.
// Points spaced `step` apart along the polyline's length; the first point always, the last input
// point only when it lies more than 0.5 from the last sample.
std::vector<QPointF> resamplePolyline(const std::vector<QPointF>& points, double step);
// Quadratic curves through the midpoints of the points, pulled toward them; nothing for fewer than 2.
std::optional<AnnotationPath> smoothCurvePath(const std::vector<QPointF>& points);
// The point at a distance along resampled points (with their cumulative distances) and the
// unnormalised direction of the segment it lies on.
std::pair<QPointF, QPointF> pointAndTangent(double distance, const std::vector<QPointF>& sampled,
                                            const std::vector<double>& cumulative);
// Adds an open V head (two strokes of headLength, 30 degrees either side) with its tip at `tip`,
// pointing along `angle` (radians).
void addArrowHead(AnnotationPath& path, QPointF tip, double angle, double headLength);

} // namespace AnnotationGeometry
