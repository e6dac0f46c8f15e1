/*
 * Builds the rows of controls once, in the constructor, and from then on keeps the value members
 * and the controls in step. A kind gets either the text rows or the shape rows, and the control
 * pointers of rows it lacks stay null. Values come in through configure() and configureShape(),
 * which write members and controls. User changes come in through Qt signals and stepper callbacks,
 * which store the value, refresh the controls and then call the owner's callback. Colours take a
 * longer way: a pill click records its target and opens the picker, whose answer is routed by that
 * target.
 */
#include "Annotations/ui/AnnotationOptionsPanel.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/ColorPillButton.h"
#include "Controls/ui/NativeColorPicker.h"
#include "Controls/ui/SymbolImage.h"
#include "Controls/ui/ValueStepper.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Every labelled row has this height. The number fields are 2 less, 22, and sit centred in it.
constexpr int kControlHeight = 24;
constexpr int kRowSpacing = 6;
constexpr int kLabelGap = 8;
constexpr int kSliderWidth = 80;
constexpr int kInset = 12;
// The opacity slider works in thousandths so that dragging stays continuous.
constexpr int kOpacityScale = 1000;
// The slider's lower end: 0.05 in thousandths is 50, so dragging cannot make an annotation fully
// transparent.
constexpr double kMinimumOpacity = 0.05;

// Sizes are in pixels, not points, so text keeps its proportion to the fixed row heights. An empty
// family means the application's font; callers pass one when the wanted family is not installed.
QFont pixelFont(int pixels, const QString& family = {}) {
    QFont font = family.isEmpty() ? QApplication::font() : QFont(family);
    font.setPixelSize(pixels);
    return font;
}

// Fixed-width digits, so a number does not shift sideways while it is being dragged or stepped.
QFont digitFont(int pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    return font;
}

bool hasFamily(const QString& family) {
    return QFontDatabase::hasFamily(family);
}

// The labels a kind will show, needed before any row exists because buildRows() measures them for
// the common column width. Keep the list in step with the addRow() calls: a longer label missing
// here would be cut off by the fixed column.
QStringList labelNames(AnnotationOptionsKind kind) {
    switch (kind) {
    case AnnotationOptionsKind::text:
        return {"Font", "Size", "Align", "Color", "Background", "Fill", "Border"};
    case AnnotationOptionsKind::highlight:
        return {"Color", "Opacity", "Border"};
    case AnnotationOptionsKind::spotlight:
        return {"Mask"};
    case AnnotationOptionsKind::shape:
        return {"Color", "Width"};
    }
    return {};
}

// Four lines set left, centred, right or justified: the alignment glyph when no symbol is bundled.
QIcon alignmentIcon(int segment) {
    // Indexed by segment, so the order must be left, centre, right, justify, as in
    // segmentOfAlignment() and the button group's ids. A segment outside 0 to 3 would read past
    // the array.
    static const char* symbols[] = {"text.alignleft", "text.aligncenter", "text.alignright", "text.justify"};
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = SystemColors::label();
    if (SymbolImage::exists(QString::fromLatin1(symbols[segment]))) {
        SymbolImage::paint(painter, QString::fromLatin1(symbols[segment]), QRectF(4, 4, 24, 24), tint);
        return QIcon(pixmap);
    }
    painter.setPen(QPen(tint, 2.5, Qt::SolidLine, Qt::RoundCap));
    const double lengths[] = {22, 14, 22, 14};
    for (int line = 0; line < 4; ++line) {
        // Worked on the 32 pixel canvas, margins at 5 and 27: a 14 long line starts at 5 when set
        // left, at 16 - 7 = 9 when centred and at 27 - 14 = 13 when set right. Justified lines are
        // all 22 long and fill the width. The four lines lie at y 7, 13, 19 and 25.
        const double length = segment == 3 ? 22 : lengths[line];
        double left = 5;
        if (segment == 1) {
            left = 16 - length / 2;
        } else if (segment == 2) {
            left = 27 - length;
        }
        const double y = 7 + line * 6;
        painter.drawLine(QPointF(left, y), QPointF(left + length, y));
    }
    return QIcon(pixmap);
}

// Turns an alignment into its button id. The mask drops vertical flags first, so AlignRight with
// AlignVCenter still gives 2. Centred text, and a value with no horizontal flag, give 1.
int segmentOfAlignment(Qt::Alignment alignment) {
    switch (alignment & Qt::AlignHorizontal_Mask) {
    case Qt::AlignLeft:
        return 0;
    case Qt::AlignRight:
        return 2;
    case Qt::AlignJustify:
        return 3;
    default:
        return 1;
    }
}

} // namespace

AnnotationOptionsPanel::AnnotationOptionsPanel(AnnotationOptionsKind kind, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_colorPicker(new NativeColorPicker(this)) {
    // The starting font repeats the defaults of m_fontSize, m_isBold and m_isItalic (24, bold,
    // italic), so selectedFont() agrees with the controls before the first configure(). Change
    // these together.
    const QString family = hasFamily(fontFamilies().front()) ? fontFamilies().front() : QString();
    m_selectedFont = pixelFont(24, family);
    m_selectedFont.setBold(true);
    m_selectedFont.setItalic(true);
    // Every colour the shared panel reports while this panel owns it goes to the field clicked last.
    m_colorPicker->onColorSelected = [this](const QColor& color, ColorSelectionMode) { colorPicked(color); };
    resize(200, 100);
    // Runs last because the rows take their first values from the members.
    buildRows();
}

// The controls are children of the panel, directly or through their rows, so Qt deletes them with
// it.
AnnotationOptionsPanel::~AnnotationOptionsPanel() = default;

QColor AnnotationOptionsPanel::titleBackdropFill() {
    return QColor::fromRgbF(0, 0, 0, 0.35f);
}

const QStringList& AnnotationOptionsPanel::fontFamilies() {
    static const QStringList families{"Avenir Next", "Optima", "SF Mono", "Helvetica", "Baskerville"};
    return families;
}

// Two passes, so that an exact name anywhere in the list wins over a partial match earlier in it.
// "Helvetica Neue" equals no entry but contains "Helvetica" and gives 3; "SF" is contained in "SF
// Mono" and gives 2.
int AnnotationOptionsPanel::familyIndex(const QString& familyName) {
    const QStringList& families = fontFamilies();
    for (int index = 0; index < families.size(); ++index) {
        if (families[index].compare(familyName, Qt::CaseInsensitive) == 0) {
            return index;
        }
    }
    for (int index = 0; index < families.size(); ++index) {
        // An empty name is contained in every string, so it is kept out of the partial match and
        // falls through to 0.
        if (!familyName.isEmpty() && (families[index].contains(familyName, Qt::CaseInsensitive) ||
                                      familyName.contains(families[index], Qt::CaseInsensitive))) {
            return index;
        }
    }
    return 0;
}

QString AnnotationOptionsPanel::percentageText(double value) {
    return QString::number(static_cast<long long>(std::round(value * 100.0))) + QLatin1Char('%');
}

AnnotationOptionsPanel::BackgroundMode
AnnotationOptionsPanel::backgroundMode(const std::optional<QColor>& fill) {
    // The mode is not stored anywhere but read off the colour: no colour is none, one close to the
    // glass backdrop is glass, and anything else is solid.
    if (!fill) {
        return BackgroundMode::none;
    }
    const QColor color = fill->toRgb();
    const QColor backdrop = titleBackdropFill();
    // Compared with a tolerance because a colour may have been rounded on its way through storage:
    // alpha 0.35 kept in 8 bits comes back as 89/255, about 0.349, and must still count as glass.
    // Black at alpha 0.5 is 0.15 away and is solid.
    const bool glass = std::abs(color.redF() - backdrop.redF()) < 0.02f &&
                       std::abs(color.greenF() - backdrop.greenF()) < 0.02f &&
                       std::abs(color.blueF() - backdrop.blueF()) < 0.02f &&
                       std::abs(color.alphaF() - backdrop.alphaF()) < 0.02f;
    return glass ? BackgroundMode::glass : BackgroundMode::solid;
}

// --- building ----------------------------------------------------------------------------------

void AnnotationOptionsPanel::buildRows() {
    // Must be the font addRow() gives its labels, or the measured width would not fit them.
    const QFontMetricsF labels(pixelFont(11));
    double widest = 0;
    for (const QString& name : labelNames(m_kind)) {
        widest = std::max(widest, labels.horizontalAdvance(name));
    }
    // Rounded up, since a width cut down to whole pixels could clip the widest label: 61.3 becomes
    // 62. addRow() reads this, so it is set before any row is built.
    m_labelColumnWidth = int(std::ceil(widest));

    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(kInset, kInset, kInset, kInset);
    m_rows->setSpacing(kRowSpacing);
    if (m_kind == AnnotationOptionsKind::text) {
        buildTextRows();
    } else {
        buildShapeRows();
    }
}

// Lays out one row: a right-aligned label in the shared column, a gap, then the controls in order.
// The controls are created as children of the panel, and the layout moves them under the row.
// Needs m_rows and m_labelColumnWidth to be set.
QWidget* AnnotationOptionsPanel::addRow(const QString& label, const std::vector<QWidget*>& controls,
                                        int spacing, QWidget* stretching) {
    auto* row = new QWidget(this);
    row->setFixedHeight(kControlHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* name = new QLabel(label, row);
    name->setTextFormat(Qt::PlainText);
    name->setFont(pixelFont(11));
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    name->setFixedWidth(m_labelColumnWidth);
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, SystemColors::secondaryLabel());
    name->setPalette(palette);
    layout->addWidget(name, 0, Qt::AlignVCenter);
    layout->addSpacing(kLabelGap);
    // The spacing goes between controls only, not before the first. In the size row that makes 4
    // between field and stepper and 13 before the style control.
    for (size_t index = 0; index < controls.size(); ++index) {
        if (index > 0) {
            // The bold/italic control keeps its distance from the size stepper.
            const bool afterStepper = m_styleControl != nullptr && controls[index] == m_styleControl;
            layout->addSpacing(afterStepper ? 13 : spacing);
        }
        layout->addWidget(controls[index], controls[index] == stretching ? 1 : 0, Qt::AlignVCenter);
    }
    // With no control to take up the spare width, an empty stretch at the end keeps the controls
    // packed against the label.
    if (stretching == nullptr) {
        layout->addStretch(1);
    }
    m_rows->addWidget(row);
    return row;
}

void AnnotationOptionsPanel::addSeparator() {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, SystemColors::separator());
    line->setPalette(palette);
    m_rows->addWidget(line);
}

// Makes a number field and its stepper with the same starting value but does not connect them. The
// caller does that afterwards, so setting the first value reports nothing.
AnnotationOptionsPanel::NumericPair AnnotationOptionsPanel::makeNumeric(int minimum, int maximum,
                                                                        int increment, int value) {
    NumericPair pair;
    pair.field = new QLineEdit(QString::number(value), this);
    pair.field->setFixedWidth(46);
    pair.field->setFixedHeight(kControlHeight - 2);
    pair.field->setAlignment(Qt::AlignCenter);
    pair.field->setFont(digitFont(12));
    // Any whole number may be typed; ending the edit clamps it to the stepper's range.
    pair.field->setValidator(new QIntValidator(-99999, 99999, pair.field));
    // Light digits on the dark text background; a popup does not inherit the window's palette, so
    // both are set here or the digits vanish on the default white field.
    QPalette palette = pair.field->palette();
    palette.setColor(QPalette::Text, SystemColors::color(SystemColors::Name::controlText));
    palette.setColor(QPalette::Base, SystemColors::color(SystemColors::Name::textBackground));
    pair.field->setPalette(palette);
    pair.stepper = new ValueStepper(minimum, maximum, increment, this);
    pair.stepper->setValue(value);
    return pair;
}

ColorPillButton* AnnotationOptionsPanel::makePill(const QString& toolTip, ColorTarget target) {
    auto* pill = new ColorPillButton(this);
    pill->setToolTip(toolTip);
    // The target is captured by value, so each pill keeps its own and all of them share
    // pillClicked().
    connect(pill, &QAbstractButton::clicked, this, [this, target] { pillClicked(target); });
    return pill;
}

// A checkable button for the bold/italic and alignment strips. It is created under the panel, and
// the caller moves it into its strip.
QToolButton* AnnotationOptionsPanel::makeSegment(const QString& text, const QString& toolTip) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCheckable(true);
    // Clicking a segment leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(kControlHeight);
    return button;
}

void AnnotationOptionsPanel::buildTextRows() {
    // Font
    m_fontPopUp = new QComboBox(this);
    m_fontPopUp->setFont(pixelFont(11));
    m_fontPopUp->setFixedHeight(kControlHeight);
    for (const QString& family : fontFamilies()) {
        // A family that is not installed is listed all the same, only without its own typeface.
        // The item positions must match fontFamilies(), because configure() uses familyIndex() as
        // the item index.
        m_fontPopUp->addItem(family);
        if (hasFamily(family)) {
            m_fontPopUp->setItemData(m_fontPopUp->count() - 1, pixelFont(11, family), Qt::FontRole);
        }
    }
    // activated comes only from the user. currentIndexChanged would also fire when configure()
    // sets the index, and the owner would get its own value back as a change.
    connect(m_fontPopUp, &QComboBox::activated, this, [this](int index) {
        if (index < 0) {
            return;
        }
        rebuildFont();
        // The owner may leave any callback unset. Calling an empty std::function throws, hence the
        // test before every call.
        if (onFontChanged) {
            onFontChanged(m_selectedFont);
        }
    });
    addRow("Font", {m_fontPopUp}, 8, m_fontPopUp);

    // Size, with bold and italic
    const NumericPair size = makeNumeric(10, 72, 2, int(m_fontSize));
    m_sizeField = size.field;
    m_sizeStepper = size.stepper;
    m_sizeStepper->onValueChanged = [this](int value) { applySize(value); };
    // The validator lets through numbers outside the range, so they are clamped here: 200 becomes
    // 72 and 3 becomes 10. applySize() then writes the result back into the field.
    connect(m_sizeField, &QLineEdit::editingFinished, this,
            [this] { applySize(std::clamp(m_sizeField->text().toInt(), 10, 72)); });
    auto* style = new QWidget(this);
    // Set before the size row is added: addRow() recognises the control by this pointer to give it
    // the wider gap.
    m_styleControl = style;
    style->setFixedSize(56, kControlHeight);
    auto* styleLayout = new QHBoxLayout(style);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    styleLayout->setSpacing(0);
    m_boldButton = makeSegment("B", "Bold");
    m_italicButton = makeSegment("I", "Italic");
    QFont boldFont = pixelFont(12);
    boldFont.setBold(true);
    m_boldButton->setFont(boldFont);
    QFont italicFont = pixelFont(12);
    italicFont.setItalic(true);
    m_italicButton->setFont(italicFont);
    for (QToolButton* segment : {m_boldButton, m_italicButton}) {
        segment->setParent(style);
        segment->setFixedWidth(28);
        styleLayout->addWidget(segment);
        // clicked is sent for user clicks but not for setChecked(), so configure() can set both
        // buttons silently. Either button reads the state of both, as the font is rebuilt whole.
        connect(segment, &QToolButton::clicked, this, [this] {
            m_isBold = m_boldButton->isChecked();
            m_isItalic = m_italicButton->isChecked();
            rebuildFont();
            if (onFontChanged) {
                onFontChanged(m_selectedFont);
            }
        });
    }
    m_boldButton->setChecked(m_isBold);
    m_italicButton->setChecked(m_isItalic);
    addRow("Size", {m_sizeField, m_sizeStepper, style}, 4);

    // Align
    auto* alignment = new QWidget(this);
    // Four segments of 29, without gaps.
    alignment->setFixedSize(116, kControlHeight);
    auto* alignmentLayout = new QHBoxLayout(alignment);
    alignmentLayout->setContentsMargins(0, 0, 0, 0);
    alignmentLayout->setSpacing(0);
    m_alignmentGroup = new QButtonGroup(this);
    m_alignmentGroup->setExclusive(true);
    const char* alignmentNames[] = {"Align Left", "Align Center", "Align Right", "Justify"};
    for (int segment = 0; segment < 4; ++segment) {
        QToolButton* button = makeSegment(QString(), QString::fromLatin1(alignmentNames[segment]));
        button->setParent(alignment);
        button->setIcon(alignmentIcon(segment));
        button->setFixedWidth(29);
        alignmentLayout->addWidget(button);
        // The id is the segment number, which links the button to alignmentIcon(),
        // segmentOfAlignment() and the reported alignment.
        m_alignmentGroup->addButton(button, segment);
    }
    // Centred until configure() says otherwise. The panel has no member for the alignment: the
    // checked button is the only record of it.
    m_alignmentGroup->button(1)->setChecked(true);
    connect(m_alignmentGroup, &QButtonGroup::idClicked, this, [this](int segment) {
        if (onAlignmentChanged) {
            onAlignmentChanged(qtTextAlignment(segment));
        }
    });
    addRow("Align", {alignment}, 8);

    // Color
    m_textColorPill = makePill("Text color", ColorTarget::text);
    m_textColorPill->setDotColor(m_selectedColor);
    addRow("Color", {m_textColorPill}, 8);
    m_rows->addSpacing(5);
    addSeparator();
    m_rows->addSpacing(5);

    // Background
    auto makeRadio = [this](const QString& title, const QString& toolTip) {
        auto* radio = new QRadioButton(title, this);
        radio->setToolTip(toolTip);
        radio->setFont(pixelFont(12));
        return radio;
    };
    m_noneRadio = makeRadio("None", "Transparent — no background behind the text");
    m_solidRadio = makeRadio("Solid", "Solid color fill behind the text");
    m_glassRadio = makeRadio("Glass", "Translucent dark backdrop — keeps text legible over busy footage");
    auto* radios = new QButtonGroup(this);
    // The ids are the enum's values, so the clicked id can be cast straight back to a mode below.
    radios->addButton(m_noneRadio, int(BackgroundMode::none));
    radios->addButton(m_solidRadio, int(BackgroundMode::solid));
    radios->addButton(m_glassRadio, int(BackgroundMode::glass));
    connect(radios, &QButtonGroup::idClicked, this,
            [this](int mode) { backgroundChosen(static_cast<BackgroundMode>(mode)); });
    addRow("Background", {m_noneRadio, m_solidRadio, m_glassRadio}, 10);

    // Fill and Border
    m_fillPill = makePill("Fill color", ColorTarget::fill);
    addRow("Fill", {m_fillPill}, 8);
    m_borderPill = makePill("Border color", ColorTarget::border);
    m_borderPill->setDotColor(m_selectedBorderColor);
    const NumericPair border = makeNumeric(0, 12, 1, int(m_borderWidth));
    m_borderWidthField = border.field;
    m_borderStepper = border.stepper;
    m_borderStepper->onValueChanged = [this](int value) { applyBorderWidth(value); };
    connect(m_borderWidthField, &QLineEdit::editingFinished, this,
            [this] { applyBorderWidth(std::clamp(m_borderWidthField->text().toInt(), 0, 12)); });
    addRow("Border", {m_borderPill, m_borderWidthField, m_borderStepper}, 4);
    // Checks the right radio and colours the fill pill, which got no dot when it was made. It
    // touches all three radios and the pill, so it can run only once they exist.
    syncBackgroundControls();
}

// A highlight gets colour, opacity and border; a shape gets colour and width; a spotlight gets
// only the mask slider.
void AnnotationOptionsPanel::buildShapeRows() {
    if (m_kind != AnnotationOptionsKind::spotlight) {
        m_shapeColorPill = makePill("Color", ColorTarget::shape);
        m_shapeColorPill->setDotColor(m_shapeColor);
        addRow("Color", {m_shapeColorPill}, 8);
    }
    if (m_kind != AnnotationOptionsKind::shape) {
        m_opacitySlider = new QSlider(Qt::Horizontal, this);
        m_opacitySlider->setRange(int(kMinimumOpacity * kOpacityScale), kOpacityScale);
        m_opacitySlider->setFixedWidth(kSliderWidth);
        // Set before valueChanged is connected, so the starting value is not reported as a user
        // change. The default 0.3 becomes 300.
        m_opacitySlider->setValue(int(std::lround(m_opacity * kOpacityScale)));
        m_opacityLabel = new QLabel(percentageText(m_opacity), this);
        m_opacityLabel->setFont(digitFont(11));
        m_opacityLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_opacityLabel->setFixedWidth(30);
        QPalette palette = m_opacityLabel->palette();
        palette.setColor(QPalette::WindowText, SystemColors::secondaryLabel());
        m_opacityLabel->setPalette(palette);
        connect(m_opacitySlider, &QSlider::valueChanged, this,
                [this](int value) { applyOpacity(double(value) / kOpacityScale); });
        addRow(m_kind == AnnotationOptionsKind::spotlight ? "Mask" : "Opacity",
               {m_opacitySlider, m_opacityLabel}, 8);
    }
    if (m_kind == AnnotationOptionsKind::spotlight) {
        return;
    }
    // A highlight's border may vanish; a shape keeps at least one point of line.
    const int minimum = m_kind == AnnotationOptionsKind::highlight ? 0 : 1;
    const NumericPair width = makeNumeric(minimum, 12, 1, int(m_shapeWidth));
    m_widthField = width.field;
    m_widthStepper = width.stepper;
    m_widthStepper->onValueChanged = [this](int value) { applyShapeWidth(value); };
    connect(m_widthField, &QLineEdit::editingFinished, this, [this] {
        // The lower limit is read from the stepper because it depends on the kind: a typed 0 stays
        // 0 for a highlight and becomes 1 for a shape.
        applyShapeWidth(std::clamp(m_widthField->text().toInt(), m_widthStepper->minimum(), 12));
    });
    addRow(m_kind == AnnotationOptionsKind::highlight ? "Border" : "Width", {m_widthField, m_widthStepper},
           4);
}

// --- showing values ----------------------------------------------------------------------------

void AnnotationOptionsPanel::configure(const std::optional<QFont>& font, const QColor& color,
                                       const std::optional<QColor>& fillColor, const QColor& borderColor,
                                       double borderWidth, Qt::Alignment alignment, bool) {
    // The other kinds have no text controls, and the pointers used below would be null.
    if (m_kind != AnnotationOptionsKind::text) {
        return;
    }
    // Without a font the font members and controls stay as they are; the colours, border and
    // alignment are still updated.
    if (font) {
        m_selectedFont = *font;
        // pixelSize() is -1 for a font whose size was set in points; the point size is then taken
        // as the number to show.
        m_fontSize = font->pixelSize() > 0 ? font->pixelSize() : font->pointSizeF();
        m_isBold = font->bold();
        m_isItalic = font->italic();
        m_fontPopUp->setCurrentIndex(familyIndex(font->family()));
        // Only the display is cut to a whole number. For 24.7 the controls show 24 while
        // fontSize() still returns 24.7, until the user changes the size.
        const int shown = int(m_fontSize); // truncated
        m_sizeStepper->setValue(shown);
        m_sizeField->setText(QString::number(shown));
        m_boldButton->setChecked(m_isBold);
        m_italicButton->setChecked(m_isItalic);
    }
    m_selectedColor = color;
    m_textColorPill->setDotColor(color);
    m_selectedFillColor = fillColor;
    // Glass is not remembered as a solid colour; otherwise choosing Solid later would bring back
    // the glass backdrop. No fill leaves the remembered colour alone too.
    if (fillColor && backgroundMode(fillColor) != BackgroundMode::glass) {
        m_lastSolidFillColor = *fillColor;
    }
    syncBackgroundControls();
    m_selectedBorderColor = borderColor;
    m_borderPill->setDotColor(borderColor);
    m_borderWidth = borderWidth;
    // As with the size, a width of 1.5 shows as 1 while borderWidth() keeps 1.5.
    m_borderStepper->setValue(int(borderWidth));
    m_borderWidthField->setText(QString::number(int(borderWidth)));
    // setChecked() does not send idClicked, so the owner hears nothing; the exclusive group
    // unchecks the previous button.
    m_alignmentGroup->button(segmentOfAlignment(alignment))->setChecked(true);
}

// Stores all three values whatever the kind and updates the controls that exist. The width field
// is made together with its stepper, so one test covers both.
void AnnotationOptionsPanel::configureShape(const QColor& color, double width, double opacity) {
    m_shapeColor = color;
    if (m_shapeColorPill) {
        m_shapeColorPill->setDotColor(color);
    }
    m_shapeWidth = width;
    if (m_widthStepper) {
        m_widthStepper->setValue(int(width));
        m_widthField->setText(QString::number(int(width)));
    }
    m_opacity = opacity;
    if (m_opacitySlider) {
        // Setting a slider sends valueChanged, which would run applyOpacity() and report the
        // owner's value back to it. With the signal blocked the label has to be set by hand.
        const QSignalBlocker quiet(m_opacitySlider);
        m_opacitySlider->setValue(int(std::lround(opacity * kOpacityScale)));
        m_opacityLabel->setText(percentageText(opacity));
    }
}

// --- user changes ------------------------------------------------------------------------------

void AnnotationOptionsPanel::rebuildFont() {
    // Builds a new font from the chosen family, the size and the two style flags. Nothing else of
    // a font given to configure() is carried over. The members must be up to date before the call,
    // as applySize() and the style buttons see to.
    const QString family = m_fontPopUp != nullptr && m_fontPopUp->currentIndex() >= 0
                               ? m_fontPopUp->currentText()
                               : fontFamilies().front();
    // Qt rejects a pixel size of 0 or less, so the size is held at 1 or more. A family that is not
    // installed gives way to the application's font.
    QFont font = pixelFont(std::max(1, int(m_fontSize)), hasFamily(family) ? family : QString());
    font.setBold(m_isBold);
    font.setItalic(m_isItalic);
    m_selectedFont = font;
}

// Stepper and typed entry both end here, so each also updates the other's control. The font is
// rebuilt before the callbacks, which then see the new size in selectedFont(). One change makes
// two calls: first the font, then the size.
void AnnotationOptionsPanel::applySize(int size) {
    m_fontSize = size;
    m_sizeStepper->setValue(size);
    m_sizeField->setText(QString::number(size));
    rebuildFont();
    if (onFontChanged) {
        onFontChanged(m_selectedFont);
    }
    if (onSizeChanged) {
        onSizeChanged(m_fontSize);
    }
}

// Reports colour and width together, so the owner gets the whole border from one call even when
// only the width changed.
void AnnotationOptionsPanel::applyBorderWidth(int width) {
    m_borderWidth = width;
    m_borderStepper->setValue(width);
    m_borderWidthField->setText(QString::number(width));
    if (onBorderChanged) {
        onBorderChanged(m_selectedBorderColor, m_borderWidth);
    }
}

void AnnotationOptionsPanel::applyShapeWidth(int width) {
    m_shapeWidth = width;
    m_widthStepper->setValue(width);
    m_widthField->setText(QString::number(width));
    if (onWidthChanged) {
        onWidthChanged(m_shapeWidth);
    }
}

// Runs on every slider step, so the owner is told during the drag and not just at its end. The
// slider already shows the value; only the label needs updating.
void AnnotationOptionsPanel::applyOpacity(double opacity) {
    m_opacity = opacity;
    m_opacityLabel->setText(percentageText(opacity));
    if (onOpacityChanged) {
        onOpacityChanged(m_opacity);
    }
}

void AnnotationOptionsPanel::syncBackgroundControls() {
    const BackgroundMode mode = backgroundMode(m_selectedFillColor);
    // The radios form an exclusive group, where unchecking the checked button has no effect. The
    // one call with true moves the check, so the order of the three does not matter. None of them
    // sends idClicked, so this does not lead back into backgroundChosen().
    m_noneRadio->setChecked(mode == BackgroundMode::none);
    m_solidRadio->setChecked(mode == BackgroundMode::solid);
    m_glassRadio->setChecked(mode == BackgroundMode::glass);
    m_fillPill->setDotColor(m_selectedFillColor.value_or(QColor(Qt::transparent)));
    // The fill colour can be edited only for a solid background. With none the dot is transparent;
    // with glass it shows the backdrop.
    m_fillPill->setEnabled(mode == BackgroundMode::solid);
}

// Turns the chosen mode into a fill colour, from which syncBackgroundControls() works out the mode
// again.
void AnnotationOptionsPanel::backgroundChosen(BackgroundMode mode) {
    switch (mode) {
    case BackgroundMode::none:
        m_selectedFillColor.reset();
        break;
    case BackgroundMode::solid:
        // Brings back the last solid colour: with a red fill, None followed by Solid gives red
        // again.
        m_selectedFillColor = m_lastSolidFillColor;
        break;
    case BackgroundMode::glass:
        m_selectedFillColor = titleBackdropFill();
        break;
    }
    syncBackgroundControls();
    if (onFillColorChanged) {
        onFillColorChanged(m_selectedFillColor);
    }
}

void AnnotationOptionsPanel::pillClicked(ColorTarget target) {
    // Recorded before the picker opens, because colorPicked() has only this to tell which field a
    // colour is for.
    m_activeColorTarget = target;
    QWidget* anchor = nullptr;
    QColor start;
    ColorPanelAlpha alpha = ColorPanelAlpha::shown;
    switch (target) {
    case ColorTarget::text:
        anchor = m_textColorPill;
        start = m_selectedColor;
        break;
    case ColorTarget::fill:
        // Picking a fill implies a solid background. Switching first updates the radios and tells
        // the owner, and gives the picker a solid colour to start from.
        if (backgroundMode(m_selectedFillColor) != BackgroundMode::solid) {
            backgroundChosen(BackgroundMode::solid);
        }
        anchor = m_fillPill;
        start = m_selectedFillColor.value_or(m_lastSolidFillColor);
        break;
    case ColorTarget::border:
        anchor = m_borderPill;
        start = m_selectedBorderColor;
        break;
    case ColorTarget::shape:
        anchor = m_shapeColorPill;
        start = m_shapeColor;
        // For the shape colour the picker is asked to hide its alpha control; the other three
        // targets show it.
        alpha = ColorPanelAlpha::hidden;
        break;
    }
    const ColorSelectionMode mode =
        target == ColorTarget::text ? ColorSelectionMode::textColor : ColorSelectionMode::fillColor;
    m_colorPicker->show(anchor, start, mode, alpha);
}

// Stores the colour and updates the pill before calling back, so an owner that reads the panel's
// getters inside the callback finds the new value.
void AnnotationOptionsPanel::colorPicked(const QColor& color) {
    switch (m_activeColorTarget) {
    case ColorTarget::text:
        m_selectedColor = color;
        if (m_textColorPill) {
            m_textColorPill->setDotColor(color);
        }
        if (onColorChanged) {
            onColorChanged(color);
        }
        break;
    case ColorTarget::fill:
        // Remembered as well as applied, so the colour survives a later switch to None or Glass.
        m_lastSolidFillColor = color;
        m_selectedFillColor = color;
        if (m_fillPill) {
            syncBackgroundControls();
        }
        if (onFillColorChanged) {
            onFillColorChanged(m_selectedFillColor);
        }
        break;
    case ColorTarget::border:
        m_selectedBorderColor = color;
        // Tests the stored width, not the shown one: a width of 0.5 shows as 0 but is kept. With a
        // stored 0, picking blue reports blue with width 2 in a single call.
        if (m_borderWidth == 0 && m_borderStepper) {
            // A border colour with no border would show nothing: it comes with a width of 2.
            m_borderWidth = 2;
            m_borderStepper->setValue(2);
            m_borderWidthField->setText(QStringLiteral("2"));
        }
        if (m_borderPill) {
            m_borderPill->setDotColor(color);
        }
        if (onBorderChanged) {
            onBorderChanged(color, m_borderWidth);
        }
        break;
    case ColorTarget::shape:
        m_shapeColor = color;
        if (m_shapeColorPill) {
            m_shapeColorPill->setDotColor(color);
        }
        if (onShapeColorChanged) {
            onShapeColorChanged(color);
        }
        break;
    }
}
