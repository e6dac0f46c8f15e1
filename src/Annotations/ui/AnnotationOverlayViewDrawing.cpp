// Strokes of the drawing tools: the press, drag steps and release that turn into one drawing, the
// freehand overrides chosen by modifier keys with their live preview, shape recognition of closed
// freehand strokes and the snapping of straight results to earlier end points. Main thread.
#include "Annotations/ui/AnnotationOverlayView.h"

#include "Annotations/AnnotationGeometry.h"
#include "Annotations/PathSmoother.h"
#include "Annotations/ShapeDetector.h"
#include "Annotations/ui/AnnotationCommand.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace {

using namespace AnnotationToolMeasures;
// Further fixed sizes of the tools.
constexpr double kCutSpacing = 16;
constexpr double kCutRadius = 6;
// Handed to tangentAnchor to pick an earlier point of the stroke. The head is aimed from that
// point to the tip, so the arrow follows the end of the stroke as a whole and not its last,
// possibly jittery, pointer step.
constexpr double kArrowAnchorDistance = 25;
constexpr double kWavyArrowAnchorDistance = 20;
constexpr int kLabelWidth = 99;
const std::vector<double> kDashPattern{kDashLength, kGapLength};

double strokeGap(QPointF a, QPointF b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// The circle whose diameter is the larger extent between two points, centred between them.
QRectF circleBetween(QPointF start, QPointF end) {
    // A drag from (0,0) to (40,10) gives d = 40 and centre (20,5), so the square spans (0,-15) to
    // (40,25). The result can therefore reach beyond the box of the drag along its shorter axis.
    const double d = std::max(std::abs(end.x() - start.x()), std::abs(end.y() - start.y()));
    const QPointF centre = (start + end) / 2;
    return QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d);
}

AnnotationPath straightSegment(QPointF start, QPointF end) {
    AnnotationPath path;
    path.moveTo(start);
    path.lineTo(end);
    return path;
}

// Gives the name stored under AnnotationKeys::tool when an override is committed. Several modes
// share one name: straight, dashed, wavy and capped arrows all become "arrow", and the finer kind
// is stored separately as arrow variant, line style or circle style.
QString toolKeyFor(FreehandOverrideMode mode) {
    switch (mode) {
    case FreehandOverrideMode::line:
    case FreehandOverrideMode::dashedLine:
        return QStringLiteral("line");
    case FreehandOverrideMode::wavy:
        return QStringLiteral("freehand");
    case FreehandOverrideMode::circle:
    case FreehandOverrideMode::backward:
        return QStringLiteral("circle");
    case FreehandOverrideMode::lineArrow:
    case FreehandOverrideMode::dashedArrow:
    case FreehandOverrideMode::arrow:
    case FreehandOverrideMode::wavyArrow:
    case FreehandOverrideMode::measurement:
    case FreehandOverrideMode::stopCap:
        return QStringLiteral("arrow");
    }
    return QStringLiteral("freehand");
}

// True for modes whose shape depends on nothing but the two end points. For these the commit
// rebuilds the path, snaps the start and remembers both ends. A mode added here also needs a case
// in straightModePath unless a plain segment is what it should draw.
bool isStraightMode(FreehandOverrideMode mode) {
    switch (mode) {
    case FreehandOverrideMode::line:
    case FreehandOverrideMode::lineArrow:
    case FreehandOverrideMode::dashedLine:
    case FreehandOverrideMode::dashedArrow:
    case FreehandOverrideMode::stopCap:
    case FreehandOverrideMode::measurement:
        return true;
    default:
        return false;
    }
}

// The straight result of a mode between a (snapped) start and the end.
AnnotationPath straightModePath(FreehandOverrideMode mode, QPointF s, QPointF e) {
    switch (mode) {
    case FreehandOverrideMode::lineArrow:
        return AnnotationGeometry::arrowPath(s, e, ArrowVariant::single, kHeadLength, kCapLength);
    case FreehandOverrideMode::dashedArrow:
        return AnnotationGeometry::dashedArrowPath(s, e, kDashLength, kGapLength, kHeadLength);
    case FreehandOverrideMode::stopCap:
        return AnnotationGeometry::stopCapPath(s, e, kCapLength);
    case FreehandOverrideMode::measurement:
        return AnnotationGeometry::arrowPath(s, e, ArrowVariant::measurement, kHeadLength, kCapLength);
    // Serves both line and dashedLine. The dashes of dashedLine come from the layer's
    // lineDashPattern, whereas dashedArrow has them built into its path.
    default:
        return straightSegment(s, e);
    }
}

} // namespace

// Has to run before the first stroke is finished, because pulseClosedStroke uses m_pulse without a
// null check. The keyboard is read through a replaceable function, which beginAnnotation tests
// before calling.
void AnnotationOverlayView::setupDrawing() {
    modifiersProvider = [] { return QGuiApplication::keyboardModifiers(); };
    m_pulse = new QVariantAnimation(this);
    // Up to 1.05 and back, 0.2 s each way.
    m_pulse->setDuration(400);
    m_pulse->setKeyValueAt(0, 1.0);
    m_pulse->setKeyValueAt(0.5, 1.05);
    m_pulse->setKeyValueAt(1, 1.0);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    // The slot ignores the animated value and just requests a repaint of the whole view for each
    // step.
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Qt emits finished when the animation reaches its end, not when stop() interrupts it, so a
    // restart for another layer does not pass through here and drop the new layer.
    connect(m_pulse, &QVariantAnimation::finished, this, [this] {
        m_pulseLayer.reset();
        update();
    });
}

std::optional<FreehandOverrideMode> AnnotationOverlayView::overrideModeFor(Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    // The window's key convention: Ctrl for Command, Alt for Option, Super (Meta) for Control.
    const bool control = modifiers.testFlag(Qt::MetaModifier);
    const bool option = modifiers.testFlag(Qt::AltModifier);
    const bool command = modifiers.testFlag(Qt::ControlModifier);
    // The combinations are tested from the most specific to the single keys, so this order decides
    // what mixed chords mean. Shift with Control comes first and ignores Command;
    // Shift+Control+Option gives stopCap and not backward or measurement.
    if (shift && control) {
        return option ? FreehandOverrideMode::stopCap : FreehandOverrideMode::circle;
    }
    // Control is known to be up here, otherwise the branch above would have returned. Command
    // makes no difference to this chord.
    if (shift && option) {
        return FreehandOverrideMode::measurement;
    }
    // Shift is up from here on. Option wins over Command, so Control+Option+Command gives
    // backward.
    if (control) {
        if (option) {
            return FreehandOverrideMode::backward;
        }
        return command ? FreehandOverrideMode::dashedArrow : FreehandOverrideMode::dashedLine;
    }
    if (option) {
        return command ? FreehandOverrideMode::wavyArrow : FreehandOverrideMode::wavy;
    }
    if (shift) {
        return command ? FreehandOverrideMode::lineArrow : FreehandOverrideMode::line;
    }
    if (command) {
        return FreehandOverrideMode::arrow;
    }
    // None of the four keys is held. Other flags, such as the keypad modifier, do not count, and
    // the stroke stays plain freehand.
    return std::nullopt;
}

AnnotationPath AnnotationOverlayView::smoothedStrokePath(const std::vector<QPointF>& points) const {
    // front() and back() below need at least one point.
    if (points.empty()) {
        return {};
    }
    // Smoothing needs three points. A stroke of two points becomes a straight segment, and a
    // single point a segment of zero length.
    if (freehandSmoothingEnabled && points.size() >= 3) {
        return PathSmoother::smoothPath(movingAveragePoints(points, 5), {freehandSmoothingAlpha}, false);
    }
    return straightSegment(points.front(), points.back());
}

// --- press --------------------------------------------------------------------------------------------

void AnnotationOverlayView::beginAnnotation(QPointF point) {
    // A stopped frame can be drawn on whatever the player reports, and a view without a provider
    // counts as not playing.
    if (!stopFrameMode() && isPlayingProvider && isPlayingProvider()) {
        return; // no drawing over a playing video
    }
    if (m_currentTool == DrawingTool::off) {
        return;
    }
    deselectAnnotation();
    isDraggingAnnotation = false;
    // A label is complete on the press. It returns before the stroke state is touched, so it
    // leaves no current layer for drag steps to extend.
    if (m_currentTool == DrawingTool::label) {
        placeLabel(point);
        return;
    }
    // The press stays at the front of the list for the whole stroke. The later steps read front()
    // as the start without testing for an empty list.
    m_currentPoints = {point};
    auto layer = std::make_shared<ShapeAnnotationLayer>();
    layer->strokeColor = style.color;
    layer->lineWidth = style.lineWidth;
    layer->roundCaps = true;
    layer->fillColor.reset();
    layer->evenOddFill = true;
    // The width is set before the colour because the colour depends on it: a border of zero width
    // gets a transparent stroke and just the fill remains.
    if (m_currentTool == DrawingTool::highlight) {
        QColor fill = style.color;
        fill.setAlphaF(static_cast<float>(highlightFillOpacity()));
        layer->fillColor = fill;
        layer->lineWidth = highlightBorderWidth();
        layer->strokeColor = layer->lineWidth > 0 ? style.color : QColor(Qt::transparent);
    } else if (m_currentTool == DrawingTool::circle && circleStyle == CircleStyle::spotlight) {
        // The spotlight is a dark fill without an outline. Its path is set by
        // updateSpotlightStroke on the drag steps.
        layer->fillColor = QColor::fromRgbF(0.1f, 0.1f, 0.1f, static_cast<float>(spotlightOpacity()));
        layer->strokeColor = Qt::transparent;
        layer->lineWidth = 0;
    } else if (m_currentTool == DrawingTool::line && lineStyle == LineStyle::dashed) {
        layer->lineDashPattern = kDashPattern;
    }
    addLayer(layer);
    m_currentLayer = layer;
    m_ephemeral.push_back(layer);
    // This also clears m_previewMode, so it must come before the new mode is read from the keys;
    // the other way round the choice would be lost at once.
    removePreviewLayer();
    // The other tools leave the mode empty, which keeps their strokes out of the override branches
    // at release.
    if (m_currentTool == DrawingTool::freehand && modifiersProvider) {
        m_previewMode = overrideModeFor(modifiersProvider());
    }
}

void AnnotationOverlayView::placeLabel(QPointF point) {
    const QFont font = style.font.value_or(AnnotationStyle::defaultLabelFont());
    auto layer = std::make_shared<TextAnnotationLayer>();
    layer->text = QStringLiteral("Text");
    layer->foregroundColor = style.color;
    layer->font = font;
    // Values outside 0 to 3 fall back to 1.
    layer->alignment = textAlignment >= 0 && textAlignment <= 3 ? textAlignment : 1;
    const QFontMetricsF metrics(font);
    const double height = metrics.ascent() + metrics.descent();
    // The frame is centred on the press. With a text height of 20, a press at (200,100) gives a
    // frame at (150.5,90) of 99 by 20. Dividing by 2.0 matters, since the width is an integer and
    // 99 / 2 would lose the half.
    layer->frame = QRectF(point.x() - kLabelWidth / 2.0, point.y() - height / 2, kLabelWidth, height);
    applyRememberedBoxStyle(*layer);
    addLayer(layer);
    registerTransientAnnotation(layer);
    stampAnnotationOriginals(layer);
    registerAnnotationUndo(std::make_shared<AddLayerCommand>(this, layer));
    if (stopFrameMode()) {
        pinCurrentAnnotation();
    }
    // One press places one label: with the tool off, beginAnnotation ignores the next press. The
    // callback then reports this change, which did not come from the user picking a tool.
    setCurrentTool(DrawingTool::off);
    if (onToolChangedProgrammatically) {
        onToolChangedProgrammatically(DrawingTool::off);
    }
    m_placedLabel = layer;
    // The inline editor opens one event-loop turn later, once the press that placed it has ended.
    QTimer::singleShot(0, this, [self = QPointer<AnnotationOverlayView>(this), layer] {
        // The view may have been hidden, or another inline edit begun, in the meantime; then no
        // editor opens. The captured shared pointer keeps the layer alive until this runs.
        if (self && self->isVisible() && !self->inlineEditTextView()) {
            self->beginTextEdit(layer, false);
        }
    });
}

// --- drag steps ------------------------------------------------------------------------------------

void AnnotationOverlayView::continueAnnotation(QPointF point) {
    // Without a stroke in progress, for example after a refused press, the cast gives null and the
    // step is ignored.
    const auto layer = std::dynamic_pointer_cast<ShapeAnnotationLayer>(m_currentLayer);
    if (!layer) {
        return;
    }
    // Taken before the path changes, so the repaint also covers the area that a shrinking shape
    // leaves behind.
    const QRectF before = layer->box();
    m_currentPoints.push_back(point);
    updateStrokePath(*layer, point);
    updateLayerArea(*layer, before);
}

// Rebuilds the whole path on each step instead of extending it. Freehand works from all collected
// points, the other tools from the press and the current point, so going back with the pointer
// simply gives a smaller shape.
void AnnotationOverlayView::updateStrokePath(ShapeAnnotationLayer& layer, QPointF p) {
    const QPointF s = m_currentPoints.front();
    std::optional<AnnotationPath> path;
    switch (m_currentTool) {
    // Returns early because the path is already assigned; falling through to the shared assignment
    // at the end would replace it with the empty local one.
    case DrawingTool::freehand:
        layer.path = smoothedStrokePath(m_currentPoints);
        updateFreehandOverridePreview(layer);
        return;
    case DrawingTool::line:
        path = lineStyle == LineStyle::wavy
                   ? AnnotationGeometry::wavyPath({s, p}, kWaveAmplitude, kWavelength, 0)
                   : straightSegment(s, p);
        break;
    case DrawingTool::arrow:
        switch (arrowVariant) {
        case ArrowVariant::stopCap:
            path = AnnotationGeometry::stopCapPath(s, p, kCapLength);
            break;
        case ArrowVariant::dashed:
            path = AnnotationGeometry::dashedArrowPath(s, p, kDashLength, kGapLength, kHeadLength);
            break;
        case ArrowVariant::wavy:
            path = AnnotationGeometry::wavyArrowPath(s, p, kWaveAmplitude, kWavelength, kWavyArrowCalmTail,
                                                     kHeadLength);
            break;
        default:
            path = AnnotationGeometry::arrowPath(s, p, arrowVariant, kHeadLength, kCapLength);
            break;
        }
        break;
    case DrawingTool::circle:
        if (circleStyle == CircleStyle::spotlight) {
            updateSpotlightStroke(layer, s, p);
            return;
        }
        if (circleStyle == CircleStyle::backwardC) {
            path = AnnotationGeometry::backwardCCutsPath({s, p}, kCutSpacing, kCutRadius);
        } else {
            path.emplace();
            path->addEllipse(circleBetween(s, p));
        }
        break;
    case DrawingTool::highlight:
        path.emplace();
        // Minimum and absolute difference keep the size positive for drags in any direction. From
        // (50,50) to (20,70) the rectangle starts at (20,50) and measures 30 by 20.
        path->addRect(QRectF(QPointF(std::min(s.x(), p.x()), std::min(s.y(), p.y())),
                             QSizeF(std::abs(p.x() - s.x()), std::abs(p.y() - s.y()))));
        break;
    // If the tool has been switched during the stroke, the path from the last step stays as it is.
    case DrawingTool::off:
    case DrawingTool::label:
        return;
    }
    layer.path = std::move(path);
}

// Keeps the spotlight as fractions of the reference rectangle. With a reference of 800 by 400 at
// the origin, a drag from (100,100) to (300,200) gives the square (100,50) to (300,250), stored as
// (0.125,0.125) and (0.375,0.625). The fractions are not clamped, so a circle reaching past the
// edge gives values below 0 or above 1.
void AnnotationOverlayView::updateSpotlightStroke(ShapeAnnotationLayer& layer, QPointF start, QPointF point) {
    const QRectF square = circleBetween(start, point);
    const QRectF ref = referenceRect();
    // Guards the divisions below. The layer keeps its earlier path and values.
    if (ref.width() <= 0 || ref.height() <= 0) {
        return;
    }
    const QPointF normMin((square.left() - ref.left()) / ref.width(),
                          (square.top() - ref.top()) / ref.height());
    const QPointF normMax((square.right() - ref.left()) / ref.width(),
                          (square.bottom() - ref.top()) / ref.height());
    layer.path = buildSpotlightPath(normMin, normMax);
    // For the spotlight these keys hold fractions, while for lines and arrows they hold points.
    // finishStroke writes them just for lines and arrows, so the fractions survive the release.
    layer.setValue(AnnotationKeys::lineStart, normMin);
    layer.setValue(AnnotationKeys::lineEnd, normMax);
}

void AnnotationOverlayView::updateLayerArea(const AnnotationLayer& layer, const QRectF& previousBox) {
    QRectF area = layer.box().united(previousBox);
    // A null rectangle has both width and height zero. A level line has a flat box that is not
    // null and is still repainted.
    if (area.isNull()) {
        return;
    }
    double margin = 2;
    // A stroke is painted half to each side of its path, so half the line width lies outside the
    // box.
    if (layer.type() == AnnotationLayer::Type::shape) {
        margin += static_cast<const ShapeAnnotationLayer&>(layer).lineWidth / 2;
    }
    area.adjust(-margin, -margin, margin, margin);
    // Layer coordinates run upwards and widget coordinates downwards, so the upper edge in the
    // widget comes from the largest layer y. In a view 600 high, an area from y 100 to 150 is
    // repainted from 450 to 500. toAlignedRect rounds outwards, so no partly covered pixel is
    // missed.
    update(QRectF(area.left(), height() - area.bottom(), area.width(), area.height()).toAlignedRect());
}

// --- release ---------------------------------------------------------------------------------------

void AnnotationOverlayView::completeAnnotation(QPointF point) {
    const auto layer = std::dynamic_pointer_cast<ShapeAnnotationLayer>(m_currentLayer);
    if (!layer) {
        return;
    }
    // The release becomes the last point, which the code below reads as the end of the stroke.
    m_currentPoints.push_back(point);
    if (m_currentTool == DrawingTool::freehand) {
        // With an override the raw layer is normally thrown away by the commit, so its path needs
        // no last update.
        if (!m_previewMode) {
            layer->path = smoothedStrokePath(m_currentPoints);
        }
        // The result is not needed here, because the effect shows in m_previewMode: a click in
        // line or dashedLine mode clears it, and the raw layer with its small mark is then kept
        // instead of being replaced by the preview.
        finishFreehandClick(*layer);
        if (m_previewMode) {
            commitFreehandOverride(*m_previewMode, layer);
            update();
            return;
        }
        if (freehandShapeRecognitionEnabled && finishRecognisedShape(layer)) {
            update();
            return;
        }
    }
    finishStroke(layer);
    update();
}

bool AnnotationOverlayView::finishFreehandClick(ShapeAnnotationLayer& layer) {
    const QPointF first = m_currentPoints.front();
    if (strokeGap(first, m_currentPoints.back()) > freehandClickDotThreshold) {
        return false;
    }
    // The ring and the cross are a quarter larger than the plain dot. A dot diameter of 8 gives r
    // = 5, so these marks are 10 wide.
    const double r = freehandClickDotDiameter * 1.25 / 2;
    if (!m_previewMode) {
        AnnotationPath dot;
        dot.addEllipse(QRectF(first.x() - freehandClickDotDiameter / 2,
                              first.y() - freehandClickDotDiameter / 2, freehandClickDotDiameter,
                              freehandClickDotDiameter));
        layer.path = dot;
        layer.fillColor = style.color;
        layer.strokeColor = Qt::transparent;
        layer.lineWidth = 0;
        return true;
    }
    // A click has no length to draw a line along, so it leaves a mark: a ring for dashedLine and a
    // diagonal cross for line. Both are outlines in the colour and width the layer got at the
    // press.
    if (*m_previewMode == FreehandOverrideMode::dashedLine) {
        AnnotationPath ring;
        ring.addEllipse(QRectF(first.x() - r, first.y() - r, 2 * r, 2 * r));
        layer.path = ring;
    } else if (*m_previewMode == FreehandOverrideMode::line) {
        AnnotationPath cross;
        cross.moveTo(QPointF(first.x() - r, first.y() - r));
        cross.lineTo(QPointF(first.x() + r, first.y() + r));
        cross.moveTo(QPointF(first.x() - r, first.y() + r));
        cross.lineTo(QPointF(first.x() + r, first.y() - r));
        layer.path = cross;
    } else {
        // The mode stays set, so completeAnnotation goes on to the normal override commit.
        return false;
    }
    layer.roundCaps = true;
    // The raw layer was hidden if a preview had been shown. It is the result now, so it must be
    // visible again before the preview goes.
    layer.hidden = false;
    m_previewMode.reset();
    removePreviewLayer();
    return true;
}

void AnnotationOverlayView::finishStroke(const std::shared_ptr<ShapeAnnotationLayer>& layer) {
    // The points are taken over locally because the end points and the closed-shape test below
    // still need them after the member has been emptied. The clear() is needed since a moved-from
    // vector has no guaranteed content.
    const std::vector<QPointF> points = std::move(m_currentPoints);
    m_currentPoints.clear();
    ephemeralPointAnnotations.push_back(points);
    registerAnnotationUndo(std::make_shared<AddLayerCommand>(this, layer));
    layer->setValue(AnnotationKeys::tool, drawingToolName(m_currentTool));
    registerTransientAnnotation(layer);
    if ((m_currentTool == DrawingTool::line || m_currentTool == DrawingTool::arrow) && !points.empty()) {
        layer->setValue(AnnotationKeys::lineStart, points.front());
        layer->setValue(AnnotationKeys::lineEnd, points.back());
    }
    if (m_currentTool == DrawingTool::arrow) {
        layer->setValue(AnnotationKeys::arrowVariant, arrowVariantName(arrowVariant));
    }
    if (m_currentTool == DrawingTool::line) {
        layer->setValue(AnnotationKeys::lineStyle, lineStyleName(lineStyle));
        if (lineStyle == LineStyle::dashed) {
            layer->lineDashPattern = kDashPattern;
        }
    }
    if (m_currentTool == DrawingTool::circle) {
        layer->setValue(AnnotationKeys::circleStyle, circleStyleName(circleStyle));
    }
    // Stamped once the end points are stored, so a rescale refits them along with the path.
    stampAnnotationOriginals(layer);
    // Judged on the collected pointer positions, not on the finished path.
    if (ShapeDetector::isClosedShape(points)) {
        pulseClosedStroke(layer);
    }
    m_currentLayer.reset();
    if (stopFrameMode()) {
        pinCurrentAnnotation();
    }
    // The spotlight is a one-shot tool like the label. Switching off comes last because the
    // branches above still read m_currentTool to decide what to store.
    if (m_currentTool == DrawingTool::circle && circleStyle == CircleStyle::spotlight) {
        setCurrentTool(DrawingTool::off);
        if (onToolChangedProgrammatically) {
            onToolChangedProgrammatically(DrawingTool::off);
        }
    }
}

void AnnotationOverlayView::pulseClosedStroke(const std::shared_ptr<ShapeAnnotationLayer>& layer) {
    // start() does nothing on a running animation, so it must be stopped first for the pulse to
    // begin anew. There is one pulse for the view, and a new stroke takes it over from the
    // previous layer.
    m_pulse->stop();
    m_pulseLayer = layer;
    m_pulse->start();
}

// On false nothing has been changed, so the caller can still finish the stroke as ordinary
// freehand. On true the stroke is fully committed and its state cleared, and finishStroke must not
// run as well.
bool AnnotationOverlayView::finishRecognisedShape(const std::shared_ptr<ShapeAnnotationLayer>& layer) {
    const std::optional<ShapeDetector::DetectionResult> result = ShapeDetector::detectShape(m_currentPoints);
    if (!result || !result->isClosed) {
        return false;
    }
    layer->path = result->path;
    registerAnnotationUndo(std::make_shared<AddLayerCommand>(this, layer));
    layer->setValue(AnnotationKeys::tool, QStringLiteral("freehand"));
    stampAnnotationOriginals(layer);
    registerTransientAnnotation(layer);
    ephemeralPointAnnotations.push_back(std::move(m_currentPoints));
    m_currentPoints.clear();
    m_currentLayer.reset();
    if (stopFrameMode()) {
        pinCurrentAnnotation();
    }
    return true;
}

// --- freehand overrides -----------------------------------------------------------------------------

void AnnotationOverlayView::removePreviewLayer() {
    if (m_previewLayer) {
        removeLayer(m_previewLayer);
        m_previewLayer.reset();
    }
    // Cleared even when there was no preview layer. Code that needs the mode afterwards must hold
    // its own copy, as commitFreehandOverride does with its by-value parameter.
    m_previewMode.reset();
}

void AnnotationOverlayView::updateFreehandOverridePreview(ShapeAnnotationLayer& rawLayer) {
    // Without a mode the raw stroke is shown. An existing preview is hidden and not removed, so it
    // can be used again if a mode is set later in the stroke.
    if (!m_previewMode) {
        if (m_previewLayer) {
            m_previewLayer->hidden = true;
        }
        rawLayer.hidden = false;
        return;
    }
    rawLayer.hidden = true; // keeps receiving its smoothed path while hidden
    // Created on the first step that needs it and then reused, so it keeps the colour and width
    // the style had at that moment.
    if (!m_previewLayer) {
        m_previewLayer = std::make_shared<ShapeAnnotationLayer>();
        m_previewLayer->strokeColor = style.color;
        m_previewLayer->lineWidth = style.lineWidth;
        m_previewLayer->roundCaps = true;
        addLayer(m_previewLayer);
    }
    const QRectF before = m_previewLayer->box();
    m_previewLayer->hidden = false;
    const FreehandOverrideMode mode = *m_previewMode;
    // Written on each step, so a preview that was dashedLine loses its dashes when the mode
    // changes. dashedArrow gets no pattern, as its path would otherwise be dashed twice.
    m_previewLayer->lineDashPattern =
        mode == FreehandOverrideMode::dashedLine ? kDashPattern : std::vector<double>{};
    if (m_currentPoints.empty()) {
        return;
    }
    // Just the start snaps; the end stays under the pointer. The snapped start is used by the
    // straight modes, while the circle below takes the unsnapped press.
    const QPointF s = snappedEndpoint(m_currentPoints.front());
    const QPointF e = m_currentPoints.back();
    std::optional<AnnotationPath> path;
    switch (mode) {
    case FreehandOverrideMode::arrow:
        path = buildArrowPreviewPath();
        break;
    case FreehandOverrideMode::wavyArrow:
        path = buildWavyArrowPreviewPath();
        break;
    case FreehandOverrideMode::wavy:
        path = AnnotationGeometry::wavyPath(m_currentPoints, kWaveAmplitude, kWavelength, 0);
        break;
    case FreehandOverrideMode::backward:
        path = AnnotationGeometry::backwardCCutsPath(m_currentPoints, kCutSpacing, kCutRadius);
        break;
    case FreehandOverrideMode::circle:
        path.emplace();
        path->addEllipse(circleBetween(m_currentPoints.front(), e));
        break;
    default:
        path = straightModePath(mode, s, e);
        break;
    }
    // The arrow builders give no path for fewer than two points. That empties the preview, and a
    // commit in this state keeps nothing.
    m_previewLayer->path = std::move(path);
    updateLayerArea(*m_previewLayer, before);
}

std::optional<AnnotationPath> AnnotationOverlayView::buildArrowPreviewPath() const {
    if (m_currentPoints.size() < 2) {
        return std::nullopt;
    }
    AnnotationPath path = smoothedStrokePath(m_currentPoints);
    const QPointF tip = m_currentPoints.back();
    // The anchor comes from averaged points but the tip is the real last point, so the head sits
    // exactly at the pointer and its direction stays steady. An anchor at (70,40) and a tip at
    // (100,80) give a length of 50 and the direction (0.6,0.8).
    const QPointF anchor = tangentAnchor(movingAveragePoints(m_currentPoints, 5), kArrowAnchorDistance);
    const QPointF v = tip - anchor;
    const double length = std::hypot(v.x(), v.y());
    // When anchor and tip coincide there is no direction to normalise. The head then points along
    // positive x, which avoids dividing by almost zero.
    const QPointF direction = length > 0.001 ? v / length : QPointF(1, 0);
    AnnotationGeometry::addArrowHead(path, tip, std::atan2(direction.y(), direction.x()), kHeadLength);
    return path;
}

std::optional<AnnotationPath> AnnotationOverlayView::buildWavyArrowPreviewPath() const {
    if (m_currentPoints.size() < 2) {
        return std::nullopt;
    }
    std::optional<AnnotationPath> wave =
        AnnotationGeometry::wavyPath(m_currentPoints, kWaveAmplitude, kWavelength, kWavyArrowCalmTail);
    if (!wave) {
        return std::nullopt;
    }
    const QPointF tip = m_currentPoints.back();
    // Unlike the plain arrow, this takes the anchor from the unaveraged points and at a shorter
    // distance.
    const QPointF v = tip - tangentAnchor(m_currentPoints, kWavyArrowAnchorDistance);
    const double length = std::hypot(v.x(), v.y());
    const QPointF direction = length > 0.001 ? v / length : QPointF(1, 0);
    AnnotationGeometry::addArrowHead(*wave, tip, std::atan2(direction.y(), direction.x()), kHeadLength);
    return wave;
}

// Swaps the layers: the raw stroke leaves the view and the preview becomes the drawing.
// finishOverrideCommit completes the work shared by all modes.
void AnnotationOverlayView::commitFreehandOverride(FreehandOverrideMode mode,
                                                   const std::shared_ptr<ShapeAnnotationLayer>& rawLayer) {
    removeLayer(rawLayer);
    // beginAnnotation entered the raw layer in this list; left there, it would outlast its removal
    // from the view. The preview is registered later in its place.
    if (const auto it = std::find(m_ephemeral.begin(), m_ephemeral.end(), rawLayer);
        it != m_ephemeral.end()) {
        m_ephemeral.erase(it);
    }
    const std::shared_ptr<ShapeAnnotationLayer> preview = m_previewLayer;
    if (!preview || !preview->path) {
        // Released before any preview: the stroke leaves nothing behind.
        removePreviewLayer();
        m_currentLayer.reset();
        m_currentPoints.clear();
        return;
    }
    preview->opacity = 1;
    preview->hidden = false;
    preview->setValue(AnnotationKeys::tool, toolKeyFor(mode));
    AnnotationPath finalPath = *preview->path;
    if (isStraightMode(mode)) {
        if (!m_currentPoints.empty()) {
            const QPointF s = snappedEndpoint(m_currentPoints.front());
            const QPointF e = m_currentPoints.back();
            // Built again because the release point was added after the last preview step; the
            // line now ends exactly where the stored lineEnd says.
            finalPath = straightModePath(mode, s, e);
            if (mode == FreehandOverrideMode::stopCap) {
                preview->setValue(AnnotationKeys::arrowVariant, arrowVariantName(ArrowVariant::stopCap));
            }
            preview->path = finalPath;
            preview->setValue(AnnotationKeys::lineStart, s);
            preview->setValue(AnnotationKeys::lineEnd, e);
            // The snapped start is stored, not the raw press, so lines joined at one corner keep
            // sharing the same coordinates. It must follow the snapping above, or the press would
            // find itself at distance zero.
            rememberLineEndpoints(s, e);
        }
    } else if (mode == FreehandOverrideMode::arrow || mode == FreehandOverrideMode::wavyArrow) {
        // Curved arrows store their raw ends; they neither snap nor add to the remembered end
        // points.
        if (!m_currentPoints.empty()) {
            preview->setValue(AnnotationKeys::lineStart, m_currentPoints.front());
            preview->setValue(AnnotationKeys::lineEnd, m_currentPoints.back());
        }
    } else if (mode == FreehandOverrideMode::circle) {
        preview->setValue(AnnotationKeys::circleStyle, circleStyleName(CircleStyle::standard));
    } else if (mode == FreehandOverrideMode::backward) {
        preview->setValue(AnnotationKeys::circleStyle, circleStyleName(CircleStyle::backwardC));
    }
    finishOverrideCommit(preview, mode, finalPath);
}

void AnnotationOverlayView::finishOverrideCommit(const std::shared_ptr<ShapeAnnotationLayer>& preview,
                                                 FreehandOverrideMode mode, const AnnotationPath& finalPath) {
    preview->path = finalPath;
    const QString single = arrowVariantName(ArrowVariant::single);
    switch (mode) {
    case FreehandOverrideMode::line:
        preview->setValue(AnnotationKeys::lineStyle, lineStyleName(LineStyle::solid));
        preview->lineDashPattern.clear();
        break;
    case FreehandOverrideMode::dashedLine:
        preview->setValue(AnnotationKeys::lineStyle, lineStyleName(LineStyle::dashed));
        preview->lineDashPattern = kDashPattern;
        break;
    case FreehandOverrideMode::lineArrow:
        preview->setValue(AnnotationKeys::arrowVariant, single);
        preview->setValue(AnnotationKeys::lineStyle, lineStyleName(LineStyle::solid));
        preview->lineDashPattern.clear();
        break;
    case FreehandOverrideMode::dashedArrow:
        preview->setValue(AnnotationKeys::arrowVariant, single);
        preview->setValue(AnnotationKeys::lineStyle, QVariant()); // the dashes are in the path
        preview->lineDashPattern.clear();
        break;
    case FreehandOverrideMode::arrow:
    case FreehandOverrideMode::wavyArrow:
        preview->setValue(AnnotationKeys::arrowVariant, single);
        break;
    case FreehandOverrideMode::measurement:
        preview->setValue(AnnotationKeys::arrowVariant, arrowVariantName(ArrowVariant::measurement));
        break;
    case FreehandOverrideMode::wavy:
    case FreehandOverrideMode::circle:
    case FreehandOverrideMode::backward:
    case FreehandOverrideMode::stopCap:
        break;
    }
    // The pointer must be released before the next press: removePreviewLayer would otherwise take
    // this finished drawing off the view.
    m_previewLayer.reset(); // stays on screen as the drawing
    registerTransientAnnotation(preview);
    registerAnnotationUndo(std::make_shared<AddLayerCommand>(this, preview));
    stampAnnotationOriginals(preview);
    m_currentLayer.reset();
    ephemeralPointAnnotations.push_back(std::move(m_currentPoints));
    m_currentPoints.clear();
    m_previewMode.reset();
    if (stopFrameMode()) {
        pinCurrentAnnotation();
    }
}

// --- endpoint snapping --------------------------------------------------------------------------------

QPointF AnnotationOverlayView::snappedEndpoint(QPointF point) const {
    std::optional<QPointF> nearest;
    // Starts at the radius, and the test for an empty result lets in a first point lying exactly
    // on it. With a radius of 10 and remembered points at distances 10, 4 and 6, the choice moves
    // from the first to the second and stays there.
    double nearestDistance = lineEndpointSnapRadius;
    for (const QPointF& remembered : m_recentLineEndpoints) {
        const double d = strokeGap(point, remembered);
        // Strictly nearer only: on equal distances the earlier point stays.
        if (d <= lineEndpointSnapRadius && (!nearest || d < nearestDistance)) {
            nearest = remembered;
            nearestDistance = d;
        }
    }
    return nearest.value_or(point);
}

void AnnotationOverlayView::rememberLineEndpoints(QPointF start, QPointF end) {
    m_recentLineEndpoints.push_back(start);
    m_recentLineEndpoints.push_back(end);
    // The oldest points sit at the front and go first. With a capacity of 6 and 6 points held, a
    // new line makes 8 and the first two are erased. Repeated points are not merged, so a snapped
    // start takes up a place again.
    if (m_recentLineEndpoints.size() > recentLineEndpointCapacity) {
        m_recentLineEndpoints.erase(m_recentLineEndpoints.begin(),
                                    m_recentLineEndpoints.end() -
                                        static_cast<long>(recentLineEndpointCapacity));
    }
}
