// Text styles of the drawing overlay: the remembered label box, the label style and title
// templates in the user defaults, and the snapping of dragged text boxes.
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Platform/UserDefaults.h"
#include "Tagging/CodableColor.h"
#include "Utilities/SystemColors.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <exception>

namespace {

Platform::UserDefaults& defaults() {
    return Platform::UserDefaults::standard();
}

// Labels and titles use the same key endings, so the prefix alone keeps the two templates apart.
QString labelKey(const char* name) {
    return QStringLiteral("zentu.label.") + QLatin1String(name);
}

QString titleKey(const char* name) {
    return QStringLiteral("zentu.title.") + QLatin1String(name);
}

// The font found under `family` at `size`, else the system font of that size.
QFont fontNamed(const QString& family, double size, bool bold, bool italic) {
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family)
                                                  : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Rounded to whole pixels and never below 1, the smallest size Qt accepts.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Absent and undecodable colours both come back as nullopt, so each caller chooses its own
// fallback.
std::optional<QColor> storedColor(const QString& key) {
    return AnnotationOverlayView::unarchiveColor(defaults().object(key));
}

void storeColor(const QString& key, const QColor& color) {
    const QVariant archived = AnnotationOverlayView::archiveColor(color);
    // An invalid colour writes nothing, and whatever was stored under the key before stays there.
    if (archived.isValid()) {
        defaults().set(key, archived);
    }
}

// One axis of snapping: the nearest line within the threshold, the earlier one on a tie.
struct SnapChoice {
    // The proposed coordinate, moved by the snap if there was one.
    double value;
    // Holds the line snapped to, or is empty without a snap; updateSnapGuides draws a guide for
    // each entry.
    std::vector<double> lines;
};

// Each candidate pairs a guide line with the part of the box that should meet it. For a box 100
// wide with its centre proposed at 148, the left edge is at 98. A line at 100 is 2 away, so with a
// threshold of at least 2 and nothing nearer the centre becomes 150 and the guide is drawn at 100.
SnapChoice chooseSnap(double proposed, const std::vector<std::pair<double, double>>& candidates,
                      double threshold) {
    std::optional<std::pair<double, double>> best; // line, delta
    for (const auto& [line, reference] : candidates) {
        const double delta = line - reference;
        // A distance equal to the threshold still snaps. The strict comparison between candidates
        // is what lets the earlier one win a tie, so the order of the list matters.
        if (std::abs(delta) <= threshold && (!best || std::abs(delta) < std::abs(best->second))) {
            best = std::make_pair(line, delta);
        }
    }
    if (!best) {
        return {proposed, {}};
    }
    return {proposed + best->second, {best->first}};
}

} // namespace

// An invalid colour gives an invalid QVariant, which storeColor and saveTitleTemplate test for.
// Valid ones become a map, the type that unarchiveColor insists on.
QVariant AnnotationOverlayView::archiveColor(const QColor& color) {
    if (!color.isValid()) {
        return {};
    }
    return CodableColor::fromColor(color).toJson().toVariantMap();
}

std::optional<QColor> AnnotationOverlayView::unarchiveColor(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    try {
        // Decoding can throw on a map with unusable content; the handler turns that into an absent
        // colour instead of letting damaged preferences stop the caller.
        return CodableColor::fromJson(QJsonValue(QJsonObject::fromVariantMap(stored.toMap()))).toColor();
    } catch (const std::exception&) {
        return std::nullopt; // undecodable counts as absent
    }
}

// Adds the remembered fill and border to a label. Without a remembered fill, or with a border
// width of 0, the layer's own values stay as they are.
void AnnotationOverlayView::applyRememberedBoxStyle(TextAnnotationLayer& layer) const {
    if (lastTextFillColor) {
        layer.backgroundColor = lastTextFillColor;
    }
    if (lastTextBorderWidth > 0) {
        layer.borderWidth = lastTextBorderWidth;
        layer.borderColor = lastTextBorderColor;
    }
}

// Saves the style members that the text options keep current, not a particular layer.
// commitTextEdit calls it for labels, and loadLabelStyleTemplate reads the same keys back.
void AnnotationOverlayView::saveLabelStyleTemplate() const {
    if (style.font) {
        const QFont& font = *style.font;
        defaults().set(labelKey("fontFamily"), font.family());
        defaults().set(labelKey("fontSize"), fontSizeOf(font));
        defaults().set(labelKey("bold"), font.bold());
        defaults().set(labelKey("italic"), font.italic());
    }
    storeColor(labelKey("textColor"), style.color);
    defaults().set(labelKey("alignment"), static_cast<qint64>(textAlignment));
    // Transparency has its own key because a missing fill colour writes nothing: an older colour
    // may still be stored, and this flag tells the loader to ignore it.
    defaults().set(labelKey("fillTransparent"), !lastTextFillColor.has_value());
    if (lastTextFillColor) {
        storeColor(labelKey("fillColor"), *lastTextFillColor);
    }
    storeColor(labelKey("borderColor"), lastTextBorderColor);
    defaults().set(labelKey("borderWidth"), lastTextBorderWidth);
    defaults().set(labelKey("has"), true);
}

// Replaces the current label style with the saved one. Until a template has been saved the members
// stay untouched; afterwards, missing box values get defaults.
void AnnotationOverlayView::loadLabelStyleTemplate() {
    if (defaults().boolean(labelKey("has")) != true) {
        return;
    }
    if (const auto family = defaults().string(labelKey("fontFamily"))) {
        // A missing, zero or negative size falls back to 24.
        const double stored = defaults().real(labelKey("fontSize")).value_or(0);
        style.font =
            fontNamed(*family, stored > 0 ? stored : 24, defaults().boolean(labelKey("bold")) == true,
                      defaults().boolean(labelKey("italic")) == true);
    }
    if (const auto colour = storedColor(labelKey("textColor"))) {
        style.color = *colour;
    }
    textAlignment = static_cast<int>(defaults().integer(labelKey("alignment")).value_or(0));
    if (defaults().boolean(labelKey("fillTransparent")) == true) {
        lastTextFillColor.reset();
    } else {
        // Reached also when the flag is missing, so a template without fill information gives a
        // white box.
        lastTextFillColor = storedColor(labelKey("fillColor")).value_or(QColor(Qt::white));
    }
    lastTextBorderColor = storedColor(labelKey("borderColor")).value_or(QColor(Qt::black));
    lastTextBorderWidth = defaults().real(labelKey("borderWidth")).value_or(0);
}

// Takes everything from the card itself, unlike the label template, and stores its place and size
// as well. applyTitleTemplate is the counterpart.
void AnnotationOverlayView::saveTitleTemplate(const TextAnnotationLayer& layer) const {
    const QFont& font = layer.font;
    defaults().set(titleKey("fontFamily"), font.family());
    defaults().set(titleKey("bold"), font.bold());
    defaults().set(titleKey("italic"), font.italic());
    defaults().set(titleKey("fontSize"), fontSizeOf(font));
    if (layer.foregroundColor.isValid()) {
        storeColor(titleKey("textColor"), layer.foregroundColor);
    }
    defaults().set(titleKey("alignment"), textAlignmentName(layer.alignment));
    // A fully transparent colour counts as no fill, and so does one that cannot be archived.
    const bool hasFill = layer.backgroundColor && layer.backgroundColor->alpha() > 0 &&
                         archiveColor(*layer.backgroundColor).isValid();
    defaults().set(titleKey("fillTransparent"), !hasFill);
    if (hasFill) {
        storeColor(titleKey("fillColor"), *layer.backgroundColor);
    }
    const bool hasBorder = layer.borderWidth > 0 && archiveColor(layer.borderColor).isValid();
    // A border whose colour cannot be stored is saved as width 0, so that no width is left without
    // its colour.
    defaults().set(titleKey("borderWidth"), hasBorder ? layer.borderWidth : 0.0);
    if (hasBorder) {
        storeColor(titleKey("borderColor"), layer.borderColor);
    }
    const QRectF picture = pictureRect();
    // Place and size are saved as fractions of the picture, so the card fits a view of another
    // size. In a picture at x 100 and 800 wide, a centre at 500 gives 0.5; in one at x 0 and 400
    // wide that becomes 200. With an empty picture there is nothing to divide by, and the
    // fractions saved earlier remain.
    if (picture.width() > 0 && picture.height() > 0) {
        const QRectF f = layer.frame;
        defaults().set(titleKey("centerXFrac"), (f.center().x() - picture.x()) / picture.width());
        defaults().set(titleKey("centerYFrac"), (f.center().y() - picture.y()) / picture.height());
        defaults().set(titleKey("widthFrac"), f.width() / picture.width());
        defaults().set(titleKey("heightFrac"), f.height() / picture.height());
    }
    defaults().set(titleKey("has"), true);
}

// Returns false and leaves the layer alone when no title was ever saved. Otherwise values are
// applied one by one, and most that are missing keep what the layer already has.
bool AnnotationOverlayView::applyTitleTemplate(TextAnnotationLayer& layer) const {
    if (defaults().boolean(titleKey("has")) != true) {
        return false;
    }
    const double stored = defaults().real(titleKey("fontSize")).value_or(0);
    layer.font = fontNamed(defaults().string(titleKey("fontFamily")).value_or(QStringLiteral("Avenir Next")),
                           stored > 0 ? stored : 32, defaults().boolean(titleKey("bold")) == true,
                           defaults().boolean(titleKey("italic")) == true);
    if (const auto colour = storedColor(titleKey("textColor"))) {
        layer.foregroundColor = *colour;
    }
    layer.alignment = textAlignmentFromName(defaults().string(titleKey("alignment")));
    // The flag is checked before the colour, as an older fill colour may still be stored. A
    // template with neither leaves the card's own fill.
    if (defaults().boolean(titleKey("fillTransparent")) == true) {
        layer.backgroundColor.reset();
    } else if (const auto fill = storedColor(titleKey("fillColor"))) {
        layer.backgroundColor = fill;
    }
    const double borderWidth = defaults().real(titleKey("borderWidth")).value_or(0);
    if (borderWidth > 0) {
        // Width and colour are applied together or not at all.
        if (const auto border = storedColor(titleKey("borderColor"))) {
            layer.borderWidth = borderWidth;
            layer.borderColor = *border;
        }
    }
    const QRectF picture = pictureRect();
    if (picture.width() > 0 && picture.height() > 0) {
        const double w = defaults().real(titleKey("widthFrac")).value_or(0) * picture.width();
        const double h = defaults().real(titleKey("heightFrac")).value_or(0) * picture.height();
        // Missing fractions read as 0, which would make the card vanish; in that case it keeps its
        // frame.
        if (w > 0 && h > 0) {
            const double cx =
                picture.x() + defaults().real(titleKey("centerXFrac")).value_or(0) * picture.width();
            const double cy =
                picture.y() + defaults().real(titleKey("centerYFrac")).value_or(0) * picture.height();
            // The stored point is the centre: with a centre at 500 and a width of 200 the frame
            // starts at 400.
            layer.frame = QRectF(cx - w / 2, cy - h / 2, w, h);
        }
    }
    return true;
}

// --- snapping -------------------------------------------------------------------------------------

QPointF AnnotationOverlayView::snappedTextPosition(QPointF p, QSizeF s, const AnnotationLayerPtr& dragged) {
    const QRectF vr = pictureRect();
    if (!(vr.width() > 0) || !(vr.height() > 0)) {
        removeSnapGuides();
        return p;
    }
    const std::vector<AnnotationLayerPtr> siblings = snapSiblingLayers(dragged);
    // Each pair is a line and the box coordinate to be matched with it. The picture's centre comes
    // first and therefore wins ties against margins and siblings.
    std::vector<std::pair<double, double>> xs{{vr.center().x(), p.x()}};
    std::vector<std::pair<double, double>> ys{{vr.center().y(), p.y()}};
    for (const double m : kTitleMarginInsets) {
        xs.emplace_back(vr.left() + m, p.x() - s.width() / 2);
        xs.emplace_back(vr.right() - m, p.x() + s.width() / 2);
        ys.emplace_back(vr.top() + m, p.y() - s.height() / 2);    // y-up: top() is the minimum y
        ys.emplace_back(vr.bottom() - m, p.y() + s.height() / 2); // and bottom() the maximum
    }
    for (const AnnotationLayerPtr& sibling : siblings) {
        const QRectF f = sibling->frame;
        // Siblings attract like edges only: left to left and right to right, top to top and bottom
        // to bottom.
        xs.emplace_back(f.left(), p.x() - s.width() / 2);
        xs.emplace_back(f.right(), p.x() + s.width() / 2);
        ys.emplace_back(f.top(), p.y() - s.height() / 2);
        ys.emplace_back(f.bottom(), p.y() + s.height() / 2);
    }
    const SnapChoice x = chooseSnap(p.x(), xs, kTitleSnapThreshold);
    const SnapChoice y = chooseSnap(p.y(), ys, kTitleSnapThreshold);
    updateSnapGuides(x.lines, y.lines, vr);
    return {x.value, y.value};
}

// Gathers the layers a dragged box can align with, from the pinned and both unpinned lists.
// Leaving out the dragged layer matters because its own edges would be the nearest lines and hold
// it in place.
std::vector<AnnotationLayerPtr>
AnnotationOverlayView::snapSiblingLayers(const AnnotationLayerPtr& excluding) const {
    std::vector<AnnotationLayerPtr> siblings;
    const auto consider = [&](const AnnotationLayerPtr& layer) {
        if (layer && layer != excluding && !layer->hidden && layer->type() != AnnotationLayer::Type::shape) {
            siblings.push_back(layer);
        }
    };
    for (const PersistentAnnotation& entry : m_persistent) {
        consider(entry.layer);
    }
    for (const AnnotationLayerPtr& layer : m_ephemeral) {
        consider(layer);
    }
    for (const AnnotationLayerPtr& layer : m_presentation) {
        consider(layer);
    }
    return siblings;
}

// Draws one line across the whole of the given rectangle for each snapped coordinate, replacing
// the guides of the previous move.
void AnnotationOverlayView::updateSnapGuides(const std::vector<double>& xs, const std::vector<double>& ys,
                                             const QRectF& r) {
    if (xs.empty() && ys.empty()) {
        removeSnapGuides();
        return;
    }
    AnnotationPath path;
    for (const double x : xs) {
        path.moveTo({x, r.top()});
        path.lineTo({x, r.bottom()});
    }
    for (const double y : ys) {
        path.moveTo({r.left(), y});
        path.lineTo({r.right(), y});
    }
    // The guide layer is created at the first snap and reused while the drag goes on; later moves
    // just exchange its path.
    if (!m_snapGuideLayer) {
        m_snapGuideLayer = std::make_shared<ShapeAnnotationLayer>();
        m_snapGuideLayer->strokeColor = SystemColors::color(SystemColors::Name::pink);
        m_snapGuideLayer->lineWidth = 1;
        m_snapGuideLayer->roundCaps = false;
        m_snapGuideLayer->zPosition = 9000;
        addLayer(m_snapGuideLayer);
    }
    m_snapGuideLayer->path = path;
    update();
}

// Can be called at any time, with or without guides. Resetting the pointer makes the next snap
// build and add a new layer.
void AnnotationOverlayView::removeSnapGuides() {
    if (m_snapGuideLayer) {
        removeLayer(m_snapGuideLayer);
        m_snapGuideLayer.reset();
    }
}
