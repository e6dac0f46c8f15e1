/*
 * Wraps a one-line text field in a painted plate that stays inert until a left press or incoming
 * focus starts an edit. beginEditing and resignSearchFocus are the two ends of an edit: they flip
 * m_isFocused, from which the colours and cursor follow, and put an event filter on the
 * application or take it off. eventFilter therefore has two roles: it watches the text field for
 * focus and Escape and, during an edit, watches presses across the application. One user action
 * can reach either end twice, so flags make the repeat harmless.
 */
#include "Controls/ui/EditBarSearchField.h"

#include "Controls/ui/SymbolImage.h"
#include "Controls/ui/WindowContentFocus.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

using SystemColors::white;

constexpr int kFieldCornerRadius = EditBarButton::kCornerRadius;
constexpr int kLeadingPadding = 6;
constexpr int kIconTextGap = 4;
constexpr int kTrailingPadding = 6;

} // namespace

EditBarSearchField::EditBarSearchField(QWidget* parent)
    : QWidget(parent)
    , m_textField(new QLineEdit(this)) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);

    QFont font = m_textField->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    m_textField->setFont(font);
    m_textField->setFrame(false);
    // The macOS focus ring is off; the plate's brighter fill marks the edit instead.
    m_textField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_textField->setTextMargins(0, 0, 0, 0);
    m_textField->setContentsMargins(0, 0, 0, 0);
    m_textField->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::Text, SystemColors::color(SystemColors::Name::controlText));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_textField->setPalette(palette);
    m_textField->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText, so clear() reports its own change
    // and nothing is reported twice.
    connect(m_textField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onTextChanged) {
            onTextChanged(text);
        }
    });
    setPlaceholder(QStringLiteral("Labels and notes"));
    setAccessibleDescription(QStringLiteral("Search labels and notes"));
    setEditable(false);
    updateAppearance();
    updateCursor();
}

// The field can be destroyed in the middle of an edit, while it still filters the application's
// events; the filter comes off before the object goes.
EditBarSearchField::~EditBarSearchField() {
    removeClickOutsideMonitor();
}

QString EditBarSearchField::text() const {
    return m_textField->text();
}

void EditBarSearchField::clear() {
    if (m_textField->text().isEmpty()) {
        return;
    }
    m_textField->setText(QString());
    if (onTextChanged) {
        onTextChanged(QString());
    }
}

void EditBarSearchField::setPlaceholder(const QString& text) {
    m_textField->setPlaceholderText(text);
    QPalette palette = m_textField->palette();
    QColor placeholder = SystemColors::secondaryLabel();
    // Scales a colour fetched afresh on each call, so repeated calls do not dim it further; an
    // alpha of 0.5 becomes 0.35. The rest of the palette is carried over, which keeps the text
    // colour set in the constructor.
    placeholder.setAlphaF(placeholder.alphaF() * 0.7f);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    m_textField->setPalette(palette);
}

QString EditBarSearchField::placeholder() const {
    return m_textField->placeholderText();
}

// An inert field neither takes focus nor selects; clicks on it reach the field itself.
void EditBarSearchField::setEditable(bool editable) {
    m_textField->setReadOnly(!editable);
    m_textField->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    // While inert, the text field lets the mouse through, so the first press lands in
    // mousePressEvent; once editable, it gets presses itself and can place the caret.
    m_textField->setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
}

void EditBarSearchField::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // only a left press starts editing; a right press is the parent's
        return;
    }
    event->accept();
    setEditable(true);
    // setFocus can raise FocusIn, which reaches beginEditing through the filter. The direct call
    // after it covers a text field that already had focus, where no event comes.
    m_textField->setFocus(Qt::MouseFocusReason);
    beginEditing();
}

void EditBarSearchField::beginEditing() {
    if (!m_isFocused) {
        m_isFocused = true;
        updateAppearance();
        updateCursor();
    }
    installClickOutsideMonitor();
}

// Keyboard focus is not moved here; cancelSearch and handleApplicationMousePress see to that. The
// early return matters because their focus changes can lead back here through FocusOut.
void EditBarSearchField::resignSearchFocus() {
    if (!m_isFocused) {
        return;
    }
    // The flag falls before the two updates because they read it to choose the look and the
    // cursor.
    m_isFocused = false;
    updateAppearance();
    updateCursor();
    setEditable(false);
    m_textField->deselect();
    removeClickOutsideMonitor();
}

// Clears first, so the host hears of the empty text while the field still counts as editing. If
// giving the focus away already ended the edit through FocusOut, the last call returns at once.
void EditBarSearchField::cancelSearch() {
    clear();
    if (window() != this) {
        WindowContentFocus::focusContent(this);
    } else {
        WindowContentFocus::clearFocus(this);
    }
    resignSearchFocus();
}

void EditBarSearchField::updateAppearance() {
    // An edit outranks hover, so the plate does not dim when the pointer leaves while the user
    // types.
    if (m_isFocused) {
        m_background.setTarget(white(0.16));
        m_iconColor = white(1);
    } else if (m_isHovered) {
        m_background.setTarget(white(0.12));
        m_iconColor = white(1);
    } else {
        m_background.setTarget(white(0.08));
        m_iconColor = white(0.8);
    }
    update();
}

void EditBarSearchField::updateCursor() {
    const Qt::CursorShape shape = m_isFocused ? Qt::IBeamCursor : Qt::ArrowCursor;
    setCursor(shape);
    // The text field carries a cursor of its own, so setting one on the plate alone would not
    // change it there.
    m_textField->setCursor(shape);
}

void EditBarSearchField::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_isHovered = true;
    updateAppearance();
}

void EditBarSearchField::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_isHovered = false;
    updateAppearance();
}

void EditBarSearchField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The text starts at 6 + 18 + 4 = 28; at the nominal width of 140 it gets 140 - 28 - 6 = 106
    // px. Below 34 px its width stops at 0 instead of going negative.
    const int left = kLeadingPadding + kIconSize + kIconTextGap;
    const int fieldHeight = std::min(m_textField->sizeHint().height(), height());
    m_textField->setGeometry(left, (height() - fieldHeight) / 2,
                             std::max(0, width() - left - kTrailingPadding), fieldHeight);
}

void EditBarSearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kFieldCornerRadius, kFieldCornerRadius);
    painter.fillPath(shape, m_background.shown());
    const QRectF icon(kLeadingPadding, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    SymbolImage::paint(painter, QStringLiteral("magnifyingglass"), icon, m_iconColor);
}

void EditBarSearchField::installClickOutsideMonitor() {
    if (m_clickOutsideMonitorInstalled) {
        return;
    }
    // An application filter sees a press before the widget it is meant for. It also makes the text
    // field's events pass eventFilter twice, once from here and once from the filter on the field
    // itself.
    qApp->installEventFilter(this);
    m_clickOutsideMonitorInstalled = true;
}

void EditBarSearchField::removeClickOutsideMonitor() {
    if (!m_clickOutsideMonitorInstalled) {
        return;
    }
    qApp->removeEventFilter(this);
    m_clickOutsideMonitorInstalled = false;
}

bool EditBarSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_textField) {
        switch (event->type()) {
        case QEvent::FocusIn:
            beginEditing();
            break;
        case QEvent::FocusOut: {
            // Another window taking activation does not end the edit; anything else does.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A popup is spared as well, so the text field's own context menu can open without
            // turning the field read-only under it.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                resignSearchFocus();
            }
            break;
        }
        case QEvent::ShortcutOverride:
            // Unless the override is accepted, a shortcut bound to Escape would take the key and
            // the KeyPress case would not see it.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                event->accept(); // Escape belongs to the field while it edits
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                cancelSearch();
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Presses are also delivered to objects that are not widgets, such as a QWindow; this check
    // drops them and makes the cast in handleApplicationMousePress valid.
    if (m_clickOutsideMonitorInstalled && event->type() == QEvent::MouseButtonPress &&
        watched->isWidgetType()) {
        handleApplicationMousePress(watched, static_cast<QMouseEvent*>(event));
    }
    return QWidget::eventFilter(watched, event); // the click always goes on to its target
}

void EditBarSearchField::handleApplicationMousePress(QObject* receiver, QMouseEvent* event) {
    QWidget* hit = static_cast<QWidget*>(receiver);
    // Only clicks in the field's own window count; another window leaves the edit as it is.
    if (event->button() != Qt::LeftButton || hit->window() != window()) {
        return;
    }
    // The event's local position is relative to the widget that was hit, so the global one is
    // mapped into this field.
    if (rect().contains(mapFromGlobal(event->globalPosition()).toPoint())) {
        return;
    }
    // This also takes the monitor off, so a press that is passed on from a child to its parents is
    // not handled again.
    resignSearchFocus();
    for (QWidget* view = hit; view; view = view->parentWidget()) {
        if (qobject_cast<EditBarSearchField*>(view)) {
            return; // another search field takes focus for itself
        }
    }
    // Next turn: leave the clicked window with no focused view, unless the click itself gave focus
    // to what was clicked (a text field elsewhere keeps the caret it was clicked into).
    QTimer::singleShot(0, this, [clicked = QPointer<QWidget>(hit), field = QPointer<QLineEdit>(m_textField)] {
        if (!clicked) {
            return;
        }
        QWidget* focused = clicked->window()->focusWidget();
        // The search field itself must be ruled out first: after a click on the empty bar around
        // it, it may still be the focus widget, and the bar is its ancestor, so the last test
        // alone would take that for focus gained by the click. The ancestor tests cover compound
        // controls, where focus sits on a parent or child of the widget that was hit.
        const bool clickTookFocus =
            focused && focused != field &&
            (focused == clicked || focused->isAncestorOf(clicked) || clicked->isAncestorOf(focused));
        if (!clickTookFocus) {
            WindowContentFocus::clearFocus(clicked);
        }
    });
}
