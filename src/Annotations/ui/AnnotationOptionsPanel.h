#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class ColorPillButton;
class NativeColorPicker;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class ValueStepper;

// text, highlight, spotlight, shape: declared with the drawing overlay (AnnotationOverlayView.h).
enum class AnnotationOptionsKind;

// The small inspector the drawing overlay shows beside a selected annotation: font, colours,
// background and border of a text annotation, or colour, width and opacity of a highlight,
// spotlight or shape. It shows the values its owner hands it (configure…, which report nothing)
// and reports every user change at once through the on… callbacks; it changes no annotation and
// keeps no settings. Colours are picked in the shared colour panel (NativeColorPicker), which
// reports to the colour field clicked last. Main thread only.
class AnnotationOptionsPanel : public QWidget {
    Q_OBJECT
public:
    enum class BackgroundMode { none, solid, glass };
    enum class ColorTarget { text, fill, border, shape };

    explicit AnnotationOptionsPanel(AnnotationOptionsKind kind, QWidget* parent = nullptr);
    ~AnnotationOptionsPanel() override;

    // The "Glass" background: black at alpha 0.35; also the backdrop of new title cards.
    static QColor titleBackdropFill();
    // The families offered, in order.
    static const QStringList& fontFamilies();
    // The entry of fontFamilies() for a family name: equal ignoring case, else containing or
    // contained in it ignoring case, else the first.
    static int familyIndex(const QString& familyName);
    // The value as a whole percentage ("46%" for 0.456).
    static QString percentageText(double value);
    static BackgroundMode backgroundMode(const std::optional<QColor>& fill);

    AnnotationOptionsKind kind() const { return m_kind; }

    // --- what the owner shows (no callback fires) ----------------------------------------------
    void configure(const std::optional<QFont>& font, const QColor& color,
                   const std::optional<QColor>& fillColor, const QColor& borderColor, double borderWidth,
                   Qt::Alignment alignment, bool isTitleCard);
    void configureShape(const QColor& color, double width, double opacity);

    // --- current values ------------------------------------------------------------------------
    QFont selectedFont() const { return m_selectedFont; }
    double fontSize() const { return m_fontSize; }
    bool isBold() const { return m_isBold; }
    bool isItalic() const { return m_isItalic; }
    QColor selectedColor() const { return m_selectedColor; }
    std::optional<QColor> selectedFillColor() const { return m_selectedFillColor; }
    QColor lastSolidFillColor() const { return m_lastSolidFillColor; }
    QColor selectedBorderColor() const { return m_selectedBorderColor; }
    double borderWidth() const { return m_borderWidth; }
    QColor shapeColor() const { return m_shapeColor; }
    double shapeWidth() const { return m_shapeWidth; }
    double opacity() const { return m_opacity; }
    ColorTarget activeColorTarget() const { return m_activeColorTarget; }

    // --- callbacks -----------------------------------------------------------------------------
    std::function<void(const QFont&)> onFontChanged;
    std::function<void(double size)> onSizeChanged;
    std::function<void(const QColor&)> onColorChanged;
    std::function<void(const std::optional<QColor>& fill)> onFillColorChanged; // none: no background
    std::function<void(const QColor& color, double width)> onBorderChanged;
    std::function<void(Qt::Alignment)> onAlignmentChanged;
    std::function<void(const QColor&)> onShapeColorChanged;
    std::function<void(double width)> onWidthChanged;
    std::function<void(double opacity)> onOpacityChanged;

    // --- the controls (null for kinds that do not show them) -----------------------------------
    QComboBox* fontPopUp() const { return m_fontPopUp; }
    QLineEdit* sizeField() const { return m_sizeField; }
    ValueStepper* sizeStepper() const { return m_sizeStepper; }
    QToolButton* boldButton() const { return m_boldButton; }
    QToolButton* italicButton() const { return m_italicButton; }
    QButtonGroup* alignmentGroup() const { return m_alignmentGroup; }
    ColorPillButton* textColorPill() const { return m_textColorPill; }
    QRadioButton* noneRadio() const { return m_noneRadio; }
    QRadioButton* solidRadio() const { return m_solidRadio; }
    QRadioButton* glassRadio() const { return m_glassRadio; }
    ColorPillButton* fillPill() const { return m_fillPill; }
    ColorPillButton* borderPill() const { return m_borderPill; }
    QLineEdit* borderWidthField() const { return m_borderWidthField; }
    ValueStepper* borderStepper() const { return m_borderStepper; }
    ColorPillButton* shapeColorPill() const { return m_shapeColorPill; }
    QSlider* opacitySlider() const { return m_opacitySlider; }
    QLabel* opacityLabel() const { return m_opacityLabel; }
    QLineEdit* widthField() const { return m_widthField; }
    ValueStepper* widthStepper() const { return m_widthStepper; }
    // The width of the row labels' column.
    int labelColumnWidth() const { return m_labelColumnWidth; }

private:
    struct NumericPair {
        QLineEdit* field = nullptr;
        ValueStepper* stepper = nullptr;
    };

    void buildRows();
    void buildTextRows();
    void buildShapeRows();
    QWidget* addRow(const QString& label, const std::vector<QWidget*>& controls, int spacing,
                    QWidget* stretching = nullptr);
    void addSeparator();
    NumericPair makeNumeric(int minimum, int maximum, int increment, int value);
    ColorPillButton* makePill(const QString& toolTip, ColorTarget target);
    QToolButton* makeSegment(const QString& text, const QString& toolTip);

    void rebuildFont();
    void applySize(int size);
    void applyBorderWidth(int width);
    void applyShapeWidth(int width);
    void applyOpacity(double opacity);
    void syncBackgroundControls();
    void backgroundChosen(BackgroundMode mode);
    void pillClicked(ColorTarget target);
    void colorPicked(const QColor& color);

    const AnnotationOptionsKind m_kind;
    ColorTarget m_activeColorTarget = ColorTarget::text;
    QFont m_selectedFont;
    QColor m_selectedColor = Qt::white;
    std::optional<QColor> m_selectedFillColor = QColor(Qt::white);
    QColor m_lastSolidFillColor = Qt::white;
    QColor m_selectedBorderColor = Qt::black;
    double m_borderWidth = 0;
    double m_fontSize = 24;
    bool m_isBold = true;
    bool m_isItalic = true;
    QColor m_shapeColor = Qt::red;
    double m_shapeWidth = 4;
    double m_opacity = 0.3;

    QVBoxLayout* m_rows = nullptr;
    int m_labelColumnWidth = 0;
    NativeColorPicker* m_colorPicker = nullptr;
    QComboBox* m_fontPopUp = nullptr;
    QLineEdit* m_sizeField = nullptr;
    ValueStepper* m_sizeStepper = nullptr;
    QWidget* m_styleControl = nullptr; // holds the bold and italic segments
    QToolButton* m_boldButton = nullptr;
    QToolButton* m_italicButton = nullptr;
    QButtonGroup* m_alignmentGroup = nullptr;
    ColorPillButton* m_textColorPill = nullptr;
    QRadioButton* m_noneRadio = nullptr;
    QRadioButton* m_solidRadio = nullptr;
    QRadioButton* m_glassRadio = nullptr;
    ColorPillButton* m_fillPill = nullptr;
    ColorPillButton* m_borderPill = nullptr;
    QLineEdit* m_borderWidthField = nullptr;
    ValueStepper* m_borderStepper = nullptr;
    ColorPillButton* m_shapeColorPill = nullptr;
    QSlider* m_opacitySlider = nullptr;
    QLabel* m_opacityLabel = nullptr;
    QLineEdit* m_widthField = nullptr;
    ValueStepper* m_widthStepper = nullptr;
};
