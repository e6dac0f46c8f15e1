/*
 * Tests the options panel for text, shape, highlight and spotlight drawings, along with its colour
 * pills and numeric fields. Input arrives as clicks, typed text or picks in the one shared colour
 * panel, and Reports records the callbacks that follow, in order. Values set through configure or
 * configureShape must reach the controls without any callback. The colour panel serves whichever
 * pill was clicked last, so a test clicks a pill before it picks a colour.
 */
#include "Annotations/ui/AnnotationOptionsPanel.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/ColorPillButton.h"
#include "Controls/ui/NativeColorPicker.h"
#include "Controls/ui/ValueStepper.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// What the user does in the shared colour panel.
void userPicks(const QColor& color) {
    // Goes to whichever pill claimed the panel last, so the caller must click that pill first.
    NativeColorPicker::sharedColorPanel()->setCurrentColor(color);
}

// Selecting everything first makes the typed text replace the old value instead of being inserted
// into it; Return then commits it.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Keeps the order of the callbacks in calls and the latest value of some of them. The numbers
// start at -1 because 0 is a width that can really be reported, so a 0 proves that a report came.
struct Reports {
    QStringList calls;
    // Empty both before any report and after a report of no fill; calls tells the two apart.
    std::optional<QColor> fill;
    QColor border;
    double borderWidth = -1;
    double width = -1;
    double size = -1;

    // The callbacks capture this, so the Reports object has to stay where it is for as long as the
    // panel may report.
    void watch(AnnotationOptionsPanel& panel) {
        panel.onFontChanged = [this](const QFont&) { calls << "font"; };
        panel.onSizeChanged = [this](double value) {
            calls << "size";
            size = value;
        };
        panel.onColorChanged = [this](const QColor&) { calls << "color"; };
        panel.onFillColorChanged = [this](const std::optional<QColor>& value) {
            calls << "fill";
            fill = value;
        };
        panel.onBorderChanged = [this](const QColor& color, double value) {
            calls << "border";
            border = color;
            borderWidth = value;
        };
        panel.onAlignmentChanged = [this](Qt::Alignment) { calls << "alignment"; };
        panel.onShapeColorChanged = [this](const QColor&) { calls << "shapeColor"; };
        panel.onWidthChanged = [this](double value) {
            calls << "width";
            width = value;
        };
        panel.onOpacityChanged = [this](double) { calls << "opacity"; };
    }
};

// The colour panel is shared by all tests in the process, so it is closed after each one rather
// than left open for the next.
struct Panel : ::testing::Test {
    ~Panel() override { NativeColorPicker::sharedColorPanel()->hide(); }
};

} // namespace

TEST(AnnotationOptionsValues, FamilyMatchingPercentagesAndBackgroundModes) {
    // Covers a difference in case, a name longer than its entry ("Helvetica Neue"), one shorter
    // than its entry ("Mono"), and the fallback to "Avenir Next" for an unknown or empty name.
    const struct {
        const char* family;
        const char* entry;
    } families[] = {{"avenir next", "Avenir Next"},
                    {"Helvetica Neue", "Helvetica"},
                    {"Mono", "SF Mono"},
                    {"DejaVu Sans", "Avenir Next"},
                    {"", "Avenir Next"}};
    for (const auto& c : families) {
        EXPECT_EQ(AnnotationOptionsPanel::fontFamilies()[AnnotationOptionsPanel::familyIndex(c.family)],
                  QString(c.entry))
            << c.family;
    }
    EXPECT_EQ(AnnotationOptionsPanel::percentageText(0.456), "46%");
    EXPECT_EQ(AnnotationOptionsPanel::percentageText(0.3), "30%");
    EXPECT_EQ(AnnotationOptionsPanel::percentageText(0.005), "1%"); // halves away from zero

    using Mode = AnnotationOptionsPanel::BackgroundMode;
    EXPECT_EQ(AnnotationOptionsPanel::backgroundMode(std::nullopt), Mode::none);
    // The backdrop is black at 0.35 opacity. 0.36 is near enough to count as glass, while 0.4 is
    // already a solid colour.
    EXPECT_EQ(AnnotationOptionsPanel::backgroundMode(QColor::fromRgbF(0, 0, 0, 0.36f)), Mode::glass);
    EXPECT_EQ(AnnotationOptionsPanel::backgroundMode(QColor::fromRgbF(0, 0, 0, 0.4f)), Mode::solid);
    EXPECT_EQ(AnnotationOptionsPanel::backgroundMode(QColor(Qt::white)), Mode::solid);
}

TEST_F(Panel, EachKindShowsItsOwnRows) {
    AnnotationOptionsPanel text(AnnotationOptionsKind::text);
    EXPECT_NE(text.fontPopUp(), nullptr);
    EXPECT_NE(text.borderStepper(), nullptr);
    EXPECT_EQ(text.opacitySlider(), nullptr);
    // The label column is as wide as its longest label, rounded up to a whole pixel so that the
    // text is not cut. The lambda is there because setPixelSize returns nothing, so the font
    // cannot be made in one expression.
    const int widest = int(std::ceil(QFontMetricsF([] {
                                         QFont font;
                                         font.setPixelSize(11);
                                         return font;
                                     }())
                                         .horizontalAdvance("Background")));
    EXPECT_EQ(text.labelColumnWidth(), widest);

    AnnotationOptionsPanel spotlight(AnnotationOptionsKind::spotlight);
    EXPECT_EQ(spotlight.shapeColorPill(), nullptr);
    EXPECT_EQ(spotlight.widthStepper(), nullptr);
    ASSERT_NE(spotlight.opacitySlider(), nullptr);
    spotlight.opacitySlider()->setValue(0); // never below 0.05
    EXPECT_DOUBLE_EQ(spotlight.opacity(), 0.05);

    // A highlight's border may go to 0; a shape keeps at least 1.
    AnnotationOptionsPanel highlight(AnnotationOptionsKind::highlight);
    AnnotationOptionsPanel shape(AnnotationOptionsKind::shape);
    EXPECT_EQ(shape.opacitySlider(), nullptr);
    Reports highlightReports;
    highlightReports.watch(highlight);
    Reports shapeReports;
    shapeReports.watch(shape);
    typeInto(highlight.widthField(), "-3");
    typeInto(shape.widthField(), "0");
    EXPECT_EQ(highlightReports.width, 0);
    EXPECT_EQ(shapeReports.width, 1);
    // The stepper must take the clamped value too, or its next step would start from a number the
    // field no longer shows.
    EXPECT_EQ(shape.widthStepper()->value(), 1);
}

TEST_F(Panel, ConfigureShowsValuesWithoutReporting) {
    AnnotationOptionsPanel panel(AnnotationOptionsKind::text);
    Reports reports;
    reports.watch(panel);
    QFont font("Helvetica Neue");
    font.setPixelSize(37);
    font.setBold(false);
    font.setItalic(true);
    // The fill passed in is the glass backdrop, so the glass radio is checked and the fill pill is
    // disabled.
    panel.configure(font, Qt::yellow, AnnotationOptionsPanel::titleBackdropFill(), Qt::blue, 3.9,
                    Qt::AlignRight, true);
    // A callback at this point would send the values just shown back as if the user had changed
    // them.
    EXPECT_TRUE(reports.calls.isEmpty());
    EXPECT_EQ(panel.fontPopUp()->currentText(), "Helvetica");
    EXPECT_EQ(panel.sizeField()->text(), "37");
    EXPECT_FALSE(panel.boldButton()->isChecked());
    EXPECT_TRUE(panel.italicButton()->isChecked());
    EXPECT_TRUE(panel.glassRadio()->isChecked());
    EXPECT_FALSE(panel.fillPill()->isEnabled());
    EXPECT_EQ(panel.lastSolidFillColor(), QColor(Qt::white)); // glass is no solid colour
    // Widths drop their fraction, so 3.9 shows as 3 and, further down, 6.7 as 6. Opacity is
    // rounded instead: 0.456 becomes 46%.
    EXPECT_EQ(panel.borderWidthField()->text(), "3");
    EXPECT_EQ(panel.alignmentGroup()->checkedId(), 2);

    AnnotationOptionsPanel highlight(AnnotationOptionsKind::highlight);
    Reports shapeReports;
    shapeReports.watch(highlight);
    highlight.configureShape(Qt::green, 6.7, 0.456);
    EXPECT_TRUE(shapeReports.calls.isEmpty());
    EXPECT_EQ(highlight.opacityLabel()->text(), "46%");
    EXPECT_EQ(highlight.widthField()->text(), "6");
    EXPECT_EQ(highlight.shapeColorPill()->dotColor(), QColor(Qt::green));
}

TEST_F(Panel, TypedSizesAreClampedAndReportFontThenSize) {
    AnnotationOptionsPanel panel(AnnotationOptionsKind::text);
    Reports reports;
    reports.watch(panel);
    // Sizes run from 10 to 72: 5 is raised to 10, 100 is lowered to 72, and 31 lies in the range
    // and stays.
    const struct {
        const char* typed;
        int size;
    } cases[] = {{"5", 10}, {"100", 72}, {"31", 31}};
    for (const auto& c : cases) {
        reports.calls.clear();
        typeInto(panel.sizeField(), c.typed);
        // The exact list also proves that one entry is committed once, although the field both
        // receives Return and can lose the focus.
        EXPECT_EQ(reports.calls, QStringList({"font", "size"})) << c.typed;
        EXPECT_EQ(reports.size, c.size) << c.typed;
        EXPECT_EQ(panel.sizeField()->text(), QString::number(c.size)) << c.typed;
        EXPECT_EQ(panel.sizeStepper()->value(), c.size) << c.typed;
        EXPECT_EQ(panel.selectedFont().pixelSize(), c.size) << c.typed;
    }
    reports.calls.clear();
    panel.sizeStepper()->upButton()->click();
    // The loop ended at 31, so one click on the stepper adds 2.
    EXPECT_EQ(reports.size, 33);
    panel.boldButton()->click();
    // The font starts out bold and italic, so the first click turns bold off and must leave italic
    // as it is. It reports the font without a size.
    EXPECT_FALSE(panel.selectedFont().bold());
    EXPECT_TRUE(panel.selectedFont().italic());
    EXPECT_EQ(reports.calls, QStringList({"font", "size", "font"}));
}

TEST_F(Panel, BackgroundRadiosAndTheFillColour) {
    AnnotationOptionsPanel panel(AnnotationOptionsKind::text);
    Reports reports;
    reports.watch(panel);
    EXPECT_TRUE(panel.solidRadio()->isChecked()); // white at first

    panel.glassRadio()->click();
    EXPECT_EQ(reports.fill, AnnotationOptionsPanel::titleBackdropFill());
    panel.noneRadio()->click();
    // The fill held the glass colour a moment ago, so an empty value here must come from the click
    // on the none radio.
    EXPECT_FALSE(reports.fill);
    EXPECT_TRUE(panel.fillPill()->showsNoColor());
    panel.solidRadio()->click();
    EXPECT_EQ(reports.fill, QColor(Qt::white)); // the last solid colour

    panel.fillPill()->click();
    EXPECT_EQ(panel.activeColorTarget(), AnnotationOptionsPanel::ColorTarget::fill);
    // A fill may be translucent, so its panel offers the alpha channel; the shape colour further
    // down does not.
    EXPECT_TRUE(NativeColorPicker::sharedColorPanel()->testOption(QColorDialog::ShowAlphaChannel));
    userPicks(QColor(200, 30, 30, 128));
    EXPECT_EQ(reports.fill, QColor(200, 30, 30, 128));
    EXPECT_TRUE(panel.solidRadio()->isChecked());
    // Picking the backdrop's own colour is the glass background.
    userPicks(QColor::fromRgbF(0, 0, 0, 0.35f));
    EXPECT_TRUE(panel.glassRadio()->isChecked());
}

TEST_F(Panel, ColoursGoToTheFieldClickedLast) {
    AnnotationOptionsPanel panel(AnnotationOptionsKind::text);
    Reports reports;
    reports.watch(panel);
    panel.borderPill()->click();
    userPicks(Qt::red);
    // A border colour with no border comes with a width of 2.
    EXPECT_EQ(reports.border, QColor(Qt::red));
    EXPECT_EQ(reports.borderWidth, 2);
    EXPECT_EQ(panel.borderWidthField()->text(), "2");

    panel.textColorPill()->click();
    userPicks(Qt::cyan);
    EXPECT_EQ(panel.selectedColor(), QColor(Qt::cyan));
    EXPECT_EQ(panel.selectedBorderColor(), QColor(Qt::red));
    // One report for each pick: the text colour must not send the border again, although both came
    // through the same colour panel.
    EXPECT_EQ(reports.calls, QStringList({"border", "color"}));

    AnnotationOptionsPanel shape(AnnotationOptionsKind::shape);
    Reports shapeReports;
    shapeReports.watch(shape);
    // This click takes the shared colour panel over from the text panel, whose text colour must
    // then stay cyan when blue is picked.
    shape.shapeColorPill()->click();
    EXPECT_FALSE(NativeColorPicker::sharedColorPanel()->testOption(QColorDialog::ShowAlphaChannel));
    userPicks(Qt::blue);
    EXPECT_EQ(shapeReports.calls, QStringList({"shapeColor"}));
    EXPECT_EQ(panel.selectedColor(), QColor(Qt::cyan)); // the other panel no longer listens
}

TEST_F(Panel, AClearPillDrawsTheNoColourStroke) {
    ColorPillButton pill;
    EXPECT_EQ(pill.sizeHint(), QSize(45, 24));
    pill.resize(pill.sizeHint());
    pill.setDotColor(Qt::transparent);
    const QImage clear = pill.grab().toImage();
    pill.setDotColor(Qt::red);
    const QImage red = pill.grab().toImage();
    // The grabbed images are in device pixels, so a position given in widget units has to be
    // multiplied by the ratio before a pixel is read.
    const double ratio = pill.devicePixelRatioF();
    // Inside the dot, off its diagonal: empty in the "no colour" circle, red when filled.
    const QPoint inside(int((ColorPillButton::kHorizontalPadding + 3.5) * ratio), int(9 * ratio));
    const QColor filled(red.pixel(inside));
    const QColor empty(clear.pixel(inside));
    // Pure red has a red to green difference of 255 and a grey has 0. The limits of 150 and 30
    // leave room for blended edges and a tinted background.
    EXPECT_GT(filled.red() - filled.green(), 150);
    EXPECT_LT(std::abs(empty.red() - empty.green()), 30); // the background shows through
    EXPECT_FALSE(pill.showsNoColor());
}

// The numeric fields open in a popup, which does not take the window's dark palette: the digits
// must still stand out from the field behind them.
TEST_F(Panel, NumericFieldsShowTheirDigits) {
    AnnotationOptionsPanel shape(AnnotationOptionsKind::shape);
    shape.configureShape(Qt::red, 8, 1.0);
    QLineEdit* field = shape.widthField();
    ASSERT_NE(field, nullptr);
    const QImage image = field->grab().toImage();
    // Two pixels in from the left edge at half height lies before the digits, so this is the
    // colour of the field itself.
    const QColor background = image.pixelColor(2, image.height() / 2);
    int digitPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Looks at the middle half of the width, which keeps the field's left and right edges out
        // of the count.
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
            if (std::abs(image.pixelColor(x, y).lightness() - background.lightness()) > 100)
                ++digitPixels;
        }
    }
    EXPECT_LT(background.lightness(), 100) << "the field is drawn light on the dark panel";
    EXPECT_GT(digitPixels, 10);
}
