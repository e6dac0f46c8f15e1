/*
 * Builds, lays out and paints the panel in which a tag button's or label's name, shortcut, order,
 * behaviour, timing, colours and links are edited. The controls are made once and then shown or
 * hidden by kind: updateForKind() records the kind, hides the sections that do not apply and runs
 * layoutControls(), which uses the recorded kind to decide which rows take room. The same routine
 * also measures the height the panel needs. setLinkFace() can make a pop-up taller or shorter and
 * fits the panel to it. Key handling works on the list of controls that are not hidden.
 */
#include "TagWindows/ui/EditingPanelView.h"

#include "Controls/ui/CustomStyledTextField.h"
#include "Controls/ui/KeyboardShortcutRecorderField.h"
#include "Controls/ui/PlainTextLabel.h"
#include "TagWindows/LabelTargetResolver.h"
#include "TagWindows/ui/SegmentedControl.h"
#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEditorColumnWidth = EditingPanelView::kWidth / 2 - 12; // two columns of 60 with a gap of 4
constexpr int kEditorColumnGap = 4;
constexpr int kEditorSwatchHeight = 24;
constexpr double kEditorCornerRadius = 8;

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed pixel widths of
// the columns.
QFont editorFont(int size, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QLabel* editorHeading(const QString& text, QWidget* parent) {
    return makePlainTextLabel(text, 11, QFont::Medium, SystemColors::secondaryLabel(), parent);
}

QLabel* editorFieldLabel(const QString& text, QWidget* parent) {
    QLabel* label = makePlainTextLabel(text, 10, QFont::Normal, SystemColors::tertiaryLabel(), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

CustomStyledTextField* editorStyledField(const QString& placeholder, int pixelSize, QFont::Weight weight,
                                         QWidget* parent) {
    auto* field = new CustomStyledTextField(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(editorFont(pixelSize, weight));
    return field;
}

QPushButton* editorPullDown(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFont(editorFont(11, QFont::Normal));
    // The default focus policy of a push button depends on the style; this one takes focus by Tab
    // and by click everywhere.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Takes the larger of the two hints, so a control whose minimum exceeds its preferred height is
// not squeezed.
int editorHeightOf(const QWidget* widget) {
    return std::max(widget->sizeHint().height(), widget->minimumSizeHint().height());
}

} // namespace

// --- ColorSwatchButton ----------------------------------------------------------------------------

ColorSwatchButton::ColorSwatchButton(const QString& caption, QWidget* parent)
    : FocusableButton(parent) {
    setText(caption);
    setFont(editorFont(10, QFont::Medium));
    setCornerRadius(5);
    setFlat(true);
}

// Stores the colours and asks for a repaint. The caption colour is not stored: captionColor()
// derives it from the background while painting, so the two cannot drift apart.
void ColorSwatchButton::setSwatch(const QColor& background, const QColor& border) {
    m_background = background;
    m_border = border;
    update();
}

QColor ColorSwatchButton::captionColor() const {
    return ColorShades::grayscaleCaptionColor(m_background);
}

void ColorSwatchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels. The bottom gives up one
    // pixel more for the shadow: at height 24 the body runs from 0.5 to 22.5 and the shadow,
    // shifted down by 1, ends at 23.5. The shadow has to be painted first, as the body covers most
    // of it.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withAlpha(Qt::black, 0.1));
    painter.drawRoundedRect(body.translated(0, 1), cornerRadius(), cornerRadius());
    painter.setBrush(m_background);
    painter.setPen(QPen(m_border, 1));
    painter.drawRoundedRect(body, cornerRadius(), cornerRadius());
    painter.setPen(captionColor());
    painter.drawText(body, Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(SystemColors::withAlpha(SystemColors::accent(), 0.8), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius(), cornerRadius());
    }
}

// --- EditingPanelView -----------------------------------------------------------------------------

EditingPanelView::EditingPanelView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
    buildControls();
    for (QWidget* member : editorTabChain()) {
        member->installEventFilter(this);
    }
    // Comes after buildControls(), because the fitting height is added up from the controls' size
    // hints.
    resize(kWidth, fittingHeight());
}

// Makes each control a child of the panel, so Qt deletes them with it. updateForKind() has to come
// last: it walks the section lists and lays out the controls, so all those pointers must be set by
// then. The panel starts out in the form for a tag button.
void EditingPanelView::buildControls() {
    m_title = makePlainTextLabel(QStringLiteral("Tag Editor"), 11, QFont::Bold, SystemColors::label(), this);
    m_title->setAlignment(Qt::AlignCenter);
    m_detailsHeading = editorHeading(QStringLiteral("Tag Details"), this);
    m_labelTextField = editorStyledField(QStringLiteral("Tag name"), 11, QFont::Medium, this);
    m_shortcutLabel = editorFieldLabel(QStringLiteral("Shortcut"), this);
    m_shortcutRecorderField = new KeyboardShortcutRecorderField(this);
    m_shortcutRecorderField->setFont(editorFont(11, QFont::Normal));
    m_orderLabel = editorFieldLabel(QStringLiteral("Order"), this);
    m_orderTextField = editorStyledField(QStringLiteral("1"), 11, QFont::Normal, this);

    m_labelModeHeading = editorHeading(QStringLiteral("Label Mode"), this);
    m_labelAssignmentModePopup = new QComboBox(this);
    m_labelAssignmentModePopup->setFont(editorFont(11, QFont::Normal));
    m_labelAssignmentModePopup->setFocusPolicy(Qt::StrongFocus);
    // Rounded to whole seconds for the tool tip, where it takes the place of %1: a value of 29.6
    // would read as 30.
    const int window = int(std::lround(LabelTargetResolver::kLatestFinalizedWindowSeconds));
    // The order here fixes the index in the pop-up: "Everything running" is 0 and "Cut All Tags
    // Now" is 3.
    const std::pair<QString, QString> modes[] = {
        {QStringLiteral("Everything running"),
         QStringLiteral("Attaches to every open toggle and every tag still in its lag window. For state: "
                        "strength, zone.")},
        {QStringLiteral("Last tag I made"),
         QStringLiteral("Attaches to the newest tag, open or closed, for %1 seconds after it was made. For "
                        "outcomes: won, lost, chance.")
             .arg(window)},
        {QStringLiteral("Action Only"),
         QStringLiteral("Never attaches. Section headings and labels that only fire links.")},
        {QStringLiteral("Cut All Tags Now"),
         QStringLiteral("Attaches nothing. Ends every open tag at the current time.")},
    };
    for (const auto& [title, tip] : modes) {
        m_labelAssignmentModePopup->addItem(title);
        // The entry just added is the last one, hence count() - 1.
        m_labelAssignmentModePopup->setItemData(m_labelAssignmentModePopup->count() - 1, tip,
                                                Qt::ToolTipRole);
    }

    m_kindSegment = new SegmentedControl({QStringLiteral("Tag button"), QStringLiteral("Label")}, this);
    m_behaviorHeading = editorHeading(QStringLiteral("Behavior"), this);
    m_behaviorSegment =
        new SegmentedControl({QStringLiteral("Single-press"), QStringLiteral("Toggle")}, this);
    m_timingHeading = editorHeading(QStringLiteral("Timing (seconds)"), this);
    m_leadLabel = editorFieldLabel(QStringLiteral("Lead"), this);
    m_leadTimeTextField = editorStyledField(QStringLiteral("0"), 11, QFont::Normal, this);
    m_lagLabel = editorFieldLabel(QStringLiteral("Lag"), this);
    m_lagTimeTextField = editorStyledField(QStringLiteral("0"), 11, QFont::Normal, this);
    m_colorsHeading = editorHeading(QStringLiteral("Colors"), this);
    m_colorButton = new ColorSwatchButton(QStringLiteral("Fill"), this);
    m_textColorButton = new ColorSwatchButton(QStringLiteral("Text"), this);
    m_influencesLabel = editorHeading(QStringLiteral("Influences"), this);
    m_influencesPopup = editorPullDown(this);
    m_influencedByLabel = editorHeading(QStringLiteral("Influenced by"), this);
    m_influencedByPopup = editorPullDown(this);

    // Controls that are shown and hidden together. One added to a section must be listed here and
    // also placed in layoutControls() under the same kind.
    m_labelModeSection = {m_labelModeHeading, m_labelAssignmentModePopup};
    m_behaviorSection = {m_behaviorHeading, m_behaviorSegment};
    m_timingSection = {m_timingHeading, m_leadLabel, m_leadTimeTextField, m_lagLabel, m_lagTimeTextField};
    updateForKind(false);
}

// Labels have a label mode but no timing and no behaviour; tag buttons are the other way round.
// The kind is stored first because layoutControls() reads it. The panel's own height is not
// changed here; fittingHeight() gives the height for the new kind.
void EditingPanelView::updateForKind(bool isLabel) {
    m_isLabel = isLabel;
    for (QWidget* view : m_labelModeSection) {
        view->setHidden(!isLabel);
    }
    for (QWidget* view : m_timingSection) {
        view->setHidden(isLabel);
    }
    for (QWidget* view : m_behaviorSection) {
        view->setHidden(isLabel);
    }
    layoutControls(true);
}

int EditingPanelView::fittingHeight() const {
    // The cast is needed because layoutControls() is not const. With apply false it moves nothing
    // and only adds up the heights.
    return const_cast<EditingPanelView*>(this)->layoutControls(false);
}

// Lays the column out top to bottom; hidden sections take no room. Returns the height it needs.
int EditingPanelView::layoutControls(bool apply) {
    const int fullWidth = kWidth - 2 * kMargin;
    const int rightColumn = kMargin + kEditorColumnWidth + kEditorColumnGap;
    int y = kMargin;
    const auto place = [&](QWidget* view, int x, int top, int width, int height) {
        if (apply) {
            view->setGeometry(x, top, width, height);
        }
    };
    // The gap comes first, then the control: at y = 100 with a gap of 6 and a height of 14, the
    // control sits at 106 and y ends at 120, where the next row's gap begins.
    const auto row = [&](QWidget* view, int gap) {
        y += gap;
        const int height = editorHeightOf(view);
        place(view, kMargin, y, fullWidth, height);
        y += height;
    };
    // Both controls get the one height passed in, so the two columns stay level even if their own
    // hints differ.
    const auto columns = [&](QWidget* left, QWidget* right, int gap, int height) {
        y += gap;
        place(left, kMargin, y, kEditorColumnWidth, height);
        place(right, rightColumn, y, kEditorColumnWidth, height);
        y += height;
    };

    row(m_title, 0);
    row(m_kindSegment, 10);
    row(m_detailsHeading, 10);
    row(m_labelTextField, 4);
    columns(m_shortcutLabel, m_orderLabel, 4, editorHeightOf(m_shortcutLabel));
    columns(m_shortcutRecorderField, m_orderTextField, 2, editorHeightOf(m_orderTextField));
    // Has to agree with the sections hidden in updateForKind(): a hidden control given a row here
    // would leave a blank stretch, and a visible one without a row would keep an old place.
    if (m_isLabel) {
        row(m_labelModeHeading, 6);
        row(m_labelAssignmentModePopup, 4);
    } else {
        row(m_behaviorHeading, 6);
        row(m_behaviorSegment, 4);
        row(m_timingHeading, 6);
        columns(m_leadLabel, m_lagLabel, 0, editorHeightOf(m_leadLabel));
        columns(m_leadTimeTextField, m_lagTimeTextField, 2, editorHeightOf(m_leadTimeTextField));
    }
    row(m_colorsHeading, 6);
    columns(m_colorButton, m_textColorButton, 4, kEditorSwatchHeight);
    row(m_influencesLabel, 6);
    row(m_influencesPopup, 2);
    row(m_influencedByLabel, 6);
    row(m_influencedByPopup, 2);
    return y + kMargin;
}

namespace {
// Whether `text` fits on `popup` beside its menu arrow, measured as the button measures its size.
bool faceLineFits(const QPushButton* popup, const QString& text) {
    QStyleOptionButton option;
    option.initFrom(popup);
    option.features |= QStyleOptionButton::HasMenu;
    const QFontMetrics metrics = popup->fontMetrics();
    const int indicator = popup->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, popup);
    const QSize contents(metrics.horizontalAdvance(text) + indicator + 4, metrics.height());
    return popup->style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, popup).width() <=
           popup->width();
}
} // namespace

// Writes the lines on the pop-up one below the other, each shortened on its own, or "none" for an
// empty list. More lines make a taller button, so the panel is fitted again afterwards.
void EditingPanelView::setLinkFace(QPushButton* popup, const QStringList& lines) {
    QStringList shown;
    for (const QString& line : lines) {
        QString text = line;
        for (int room = popup->fontMetrics().horizontalAdvance(line); !faceLineFits(popup, text) && room > 0;
             room -= 4) {
            text = popup->fontMetrics().elidedText(line, Qt::ElideRight, room);
        }
        shown << text;
    }
    popup->setText(shown.isEmpty() ? QStringLiteral("none") : shown.join(QLatin1Char('\n')));
    // The full text goes into the tool tip only if some line was shortened; otherwise an earlier
    // tip is cleared.
    popup->setToolTip(shown == lines ? QString() : lines.join(QLatin1Char('\n')));
    // A hidden panel keeps its size, and only its controls are placed.
    if (isHidden()) {
        layoutControls(true);
        return;
    }
    // The top edge stays; the panel grows or shrinks downwards.
    resize(width(), fittingHeight());
    // Needed besides resize(), which sends no resize event when the size stays the same although
    // the rows may have changed.
    layoutControls(true);
}

// The order of this list is the Tab order and follows the layout from top to bottom and left to
// right. Controls of the kind not shown drop out, so the list is made afresh on each call; a
// hidden panel gives an empty one.
std::vector<QWidget*> EditingPanelView::editorTabChain() const {
    const QWidget* const all[] = {m_kindSegment,       m_labelTextField,           m_shortcutRecorderField,
                                  m_orderTextField,    m_labelAssignmentModePopup, m_behaviorSegment,
                                  m_leadTimeTextField, m_lagTimeTextField,         m_colorButton,
                                  m_textColorButton,   m_influencesPopup,          m_influencedByPopup};
    std::vector<QWidget*> chain;
    for (const QWidget* member : all) {
        // Hidden here or through an ancestor: isHidden() of the member or of the panel.
        if (!member->isHidden() && !isHidden()) {
            chain.push_back(const_cast<QWidget*>(member));
        }
    }
    return chain;
}

// Returns false when the control is not in the chain, and the key then goes on to the usual
// handling.
bool EditingPanelView::handleTab(QWidget* from, bool backwards) {
    const std::vector<QWidget*> chain = editorTabChain();
    const auto found = std::find(chain.begin(), chain.end(), from);
    if (found == chain.end()) {
        return false;
    }
    const auto count = std::ptrdiff_t(chain.size());
    const std::ptrdiff_t index = found - chain.begin();
    // Wraps at both ends. With 11 controls, going back from index 0 gives -1 % 11 = -1, and adding
    // 11 leads to 10, the last one; going forward from 10 gives 0. The added count is needed
    // because % keeps the minus sign in C++.
    const std::ptrdiff_t next = ((backwards ? index - 1 : index + 1) % count + count) % count;
    chain[size_t(next)]->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

// Returns true only if a control was pressed or opened, which tells eventFilter() to swallow the
// key. Comparing the pointers first is what makes the casts from QObject valid.
bool EditingPanelView::pressFocusedControl(QObject* focused) {
    if (focused == m_colorButton || focused == m_textColorButton) {
        static_cast<QPushButton*>(focused)->click();
        return true;
    }
    if (focused == m_labelAssignmentModePopup) {
        m_labelAssignmentModePopup->showPopup();
        return true;
    }
    if (focused == m_influencesPopup || focused == m_influencedByPopup) {
        static_cast<QPushButton*>(focused)->showMenu();
        return true;
    }
    return false;
}

// Tab and Shift-Tab go round the visible controls; Return and Enter press a focused colour button
// or open a focused pop-up, and reach text fields unchanged.
bool EditingPanelView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || isHidden()) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        // Shift-Tab can arrive as Key_Backtab or as Key_Tab with Shift held, so both count as
        // backwards.
        const bool backwards = key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
        if (handleTab(widget, backwards)) {
            return true;
        }
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && pressFocusedControl(watched)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Qt offers a mouse event that a widget ignores to its parent. Accepting press, move and release
// keeps those on the panel's bare parts from acting on whatever lies behind it.
void EditingPanelView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void EditingPanelView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void EditingPanelView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

// A right click stops here for the same reason, so the parent is not asked for a context menu.
void EditingPanelView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

void EditingPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls(true);
}

void EditingPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the one-pixel outline is drawn sharp and not cut off at the
    // widget's edge.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(SystemColors::withAlpha(SystemColors::separator(), 0.5), 1));
    painter.setBrush(ColorShades::darkColor(SystemColors::color(SystemColors::Name::controlBackground)));
    painter.drawRoundedRect(body, kEditorCornerRadius, kEditorCornerRadius);
}
