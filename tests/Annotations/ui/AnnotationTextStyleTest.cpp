/*
 * Checks how text styles are remembered in the user defaults and given to later boxes, how colours
 * are stored, and how a dragged box snaps to guide lines. Titles are saved from a layer and
 * applied to a layer, with their placement; the label style is saved from and loaded into the
 * overlay's own fields. Saving on one overlay and loading on another leaves the defaults as the
 * only link between them. The fixture's picture fills a 1000 by 500 overlay, which keeps fractions
 * and snap lines easy to work out.
 */
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Each name is removed under both prefixes. A placement left by an earlier test would move frames
// that are expected to stay, and would break the check that no width was stored.
void forgetTemplates() {
    auto& defaults = Platform::UserDefaults::standard();
    for (const char* key : {"has", "fontFamily", "fontSize", "bold", "italic", "textColor", "alignment",
                            "fillTransparent", "fillColor", "borderColor", "borderWidth", "centerXFrac",
                            "centerYFrac", "widthFrac", "heightFrac"}) {
        defaults.remove(QStringLiteral("zentu.label.") + key);
        defaults.remove(QStringLiteral("zentu.title.") + key);
    }
}

struct StyleFixture : ::testing::Test {
    StyleFixture() {
        forgetTemplates();
        overlay.resize(1000, 500);
        overlay.setVideoRect({0, 0, 1000, 500});
    }
    ~StyleFixture() override { forgetTemplates(); }
    // Only builds the layer; a test that needs it on the overlay has to add it itself.
    std::shared_ptr<TextAnnotationLayer> box(const QRectF& frame) {
        auto layer = std::make_shared<TextAnnotationLayer>();
        layer->frame = frame;
        return layer;
    }
    AnnotationOverlayView overlay;
};

} // namespace

TEST_F(StyleFixture, WithoutTemplatesNothingChanges) {
    auto title = box({1, 2, 3, 4});
    const QFont font = title->font;
    // False tells the caller that no title template is stored, and the layer is left untouched.
    EXPECT_FALSE(overlay.applyTitleTemplate(*title));
    EXPECT_EQ(title->frame, QRectF(1, 2, 3, 4));
    EXPECT_EQ(title->font, font);
    const QColor colour = overlay.style.color;
    overlay.loadLabelStyleTemplate();
    EXPECT_EQ(overlay.style.color, colour);
    EXPECT_EQ(overlay.lastTextFillColor, QColor(Qt::white));
}

TEST_F(StyleFixture, TitlePlacementIsKeptAsFractionsOfThePicture) {
    auto title = box({300, 200, 400, 100});
    title->font.setPixelSize(40);
    title->foregroundColor = QColor(200, 100, 50);
    title->backgroundColor = QColor(0, 0, 0, 89);
    title->alignment = 0;
    overlay.saveTitleTemplate(*title);
    auto& defaults = Platform::UserDefaults::standard();
    // The centre is stored, not the corner: (300 + 400 / 2) / 1000 = 0.5 across and (200 + 100 /
    // 2) / 500 = 0.5 down. The size gives 400 / 1000 = 0.4 and 100 / 500 = 0.2.
    EXPECT_DOUBLE_EQ(*defaults.real("zentu.title.centerXFrac"), 0.5);
    EXPECT_DOUBLE_EQ(*defaults.real("zentu.title.centerYFrac"), 0.5);
    EXPECT_DOUBLE_EQ(*defaults.real("zentu.title.widthFrac"), 0.4);
    EXPECT_DOUBLE_EQ(*defaults.real("zentu.title.heightFrac"), 0.2);
    // The alignment is stored as a word, so the layer's 0 becomes "left" and has to turn back into
    // 0 on applying.
    EXPECT_EQ(defaults.string("zentu.title.alignment"), QString("left"));
    EXPECT_EQ(defaults.boolean("zentu.title.fillTransparent"), false);
    EXPECT_EQ(*defaults.real("zentu.title.borderWidth"), 0);

    AnnotationOverlayView bigger;
    bigger.resize(2000, 1000);
    bigger.setVideoRect({0, 0, 2000, 1000});
    auto next = box({0, 0, 10, 10});
    EXPECT_TRUE(bigger.applyTitleTemplate(*next));
    // On a picture twice as large the box is 0.4 * 2000 = 800 by 0.2 * 1000 = 200. Centred on
    // (1000, 500), its corner is at (600, 400).
    EXPECT_EQ(next->frame, QRectF(600, 400, 800, 200));
    // The font size is kept in pixels and does not grow with the picture.
    EXPECT_EQ(next->font.pixelSize(), 40);
    EXPECT_EQ(next->foregroundColor, QColor(200, 100, 50));
    EXPECT_EQ(next->backgroundColor->alpha(), 89);
    EXPECT_EQ(next->alignment, 0);
}

TEST_F(StyleFixture, ATitleTemplateWithoutPlacementLeavesTheFrame) {
    QWidget host;
    auto* unsized = new AnnotationOverlayView(&host);
    unsized->resize(0, 0); // no size and no picture: no placement saved
    auto title = box({5, 5, 50, 20});
    unsized->saveTitleTemplate(*title);
    EXPECT_FALSE(Platform::UserDefaults::standard().contains("zentu.title.widthFrac"));
    auto next = box({7, 8, 90, 30});
    // True because a template with a style exists; without a stored placement the frame stays as
    // it was.
    EXPECT_TRUE(overlay.applyTitleTemplate(*next));
    EXPECT_EQ(next->frame, QRectF(7, 8, 90, 30));
}

TEST_F(StyleFixture, LabelStyleRoundTripsThroughTheDefaults) {
    QFont font;
    font.setPixelSize(30);
    font.setBold(true);
    overlay.style.font = font;
    overlay.style.color = QColor(10, 200, 30, 128);
    overlay.textAlignment = 2;
    overlay.lastTextFillColor = QColor(1, 2, 3);
    overlay.lastTextBorderColor = QColor(4, 5, 6);
    overlay.lastTextBorderWidth = 2.5;
    overlay.saveLabelStyleTemplate();
    // A later save with a transparent box wins over the older stored fill colour.
    overlay.lastTextFillColor.reset();
    overlay.saveLabelStyleTemplate();

    // A fresh overlay, so every value checked below must have come through the defaults.
    AnnotationOverlayView later;
    later.loadLabelStyleTemplate();
    EXPECT_EQ(later.style.font->pixelSize(), 30);
    EXPECT_TRUE(later.style.font->bold());
    EXPECT_EQ(later.style.color, QColor(10, 200, 30, 128));
    EXPECT_EQ(later.textAlignment, 2);
    EXPECT_FALSE(later.lastTextFillColor);
    EXPECT_EQ(later.lastTextBorderColor, QColor(4, 5, 6));
    EXPECT_EQ(later.lastTextBorderWidth, 2.5);

    TextAnnotationLayer label;
    later.applyRememberedBoxStyle(label);
    EXPECT_FALSE(label.backgroundColor);
    EXPECT_EQ(label.borderWidth, 2.5);
    EXPECT_EQ(label.borderColor, QColor(4, 5, 6));
}

TEST(AnnotationColourArchive, StoresSrgbComponents) {
    const QColor colour = QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f);
    const QVariant archived = AnnotationOverlayView::archiveColor(colour);
    const QVariantMap components = archived.toMap();
    // QColor keeps 16-bit components, so 0.25 comes back as about 0.250004; hence the tolerance.
    EXPECT_NEAR(components.value("red").toDouble(), 0.25, 1e-4);
    EXPECT_NEAR(components.value("alpha").toDouble(), 0.5, 1e-4);
    EXPECT_EQ(AnnotationOverlayView::unarchiveColor(archived), colour);
    EXPECT_FALSE(AnnotationOverlayView::archiveColor(QColor()).isValid());
    // A map lacking components and a value that is no map both give no colour, so a caller must
    // handle an empty result.
    EXPECT_FALSE(AnnotationOverlayView::unarchiveColor(QVariantMap{{"red", 1}}));
    EXPECT_FALSE(AnnotationOverlayView::unarchiveColor(QByteArray("keyed archive")));
}

TEST_F(StyleFixture, DraggedBoxesSnapToTheNearestLine) {
    auto sibling = box({29, 300, 100, 50});
    overlay.addLayer(sibling);
    overlay.registerTransientAnnotation(sibling);
    auto hiddenSibling = box({700, 100, 100, 50});
    hiddenSibling->hidden = true;
    overlay.addLayer(hiddenSibling);
    overlay.registerTransientAnnotation(hiddenSibling);
    auto dragged = box({0, 0, 100, 40});
    overlay.addLayer(dragged);
    overlay.registerTransientAnnotation(dragged);
    const QSizeF size(100, 40);

    struct Case {
        // Positions are box centres, not corners. For {77, 130} and a width of 100 the left edge
        // is at 27; it moves 2 to the sibling's edge at 29, which puts the centre at 79.
        QPointF proposed;
        QPointF expected;
        size_t guides; // path elements: two per guide line
        const char* why;
    };
    const Case cases[] = {
        {{508, 130}, {500, 130}, 2, "8 points from the vertical centre line snaps"},
        {{508.5, 130}, {508.5, 130}, 0, "8.5 points does not"},
        {{77, 130}, {79, 130}, 2, "left edge 3 from the margin at 24 and 2 from the sibling's: the sibling"},
        {{76.5, 244}, {74, 250}, 4, "equally far from both: the margin (earlier); the centre line on y"},
        {{752, 130}, {752, 130}, 0, "a hidden sibling is no target"},
    };
    // All rows use the same overlay, so a row that expects 0 after one that snapped also proves
    // that the old guides were cleared.
    for (const Case& c : cases) {
        EXPECT_EQ(overlay.snappedTextPosition(c.proposed, size, dragged), c.expected) << c.why;
        // The guide layer may be null when nothing snapped, which counts as no elements.
        const auto guides = overlay.snapGuideLayer();
        EXPECT_EQ(guides ? guides->path->elements().size() : 0u, c.guides) << c.why;
    }
    overlay.removeSnapGuides();
    EXPECT_EQ(overlay.snapGuideLayer(), nullptr);
}
