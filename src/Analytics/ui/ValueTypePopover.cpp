/*
 * Turns a value type and two flags into a short list of choices, draws them as rows in a popup
 * window and reports the clicked one. Showing builds a new window each time from the option list
 * fixed at construction; a row click travels by index through choose to onCommit, and the window
 * closes afterwards. The window deletes itself once closed, so the popover object holds it only
 * through a weak pointer and can be shown again.
 */
#include "Analytics/ui/ValueTypePopover.h"

#include "Controls/PopoverPlacement.h"
#include "Controls/ui/SymbolImage.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kCheckColumnWidth = 16;
constexpr double kCheckGap = 6;
constexpr double kHorizontalPadding = 8;
constexpr int kRowHeight = 22;

QFont rowFont() {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

// One choice of the popover: a check column, the title, a rounded highlight.
class ValueTypeRowView : public QWidget {
public:
    // The width is fixed from the title column shared by the rows, so highlights line up whatever
    // the title. A column of 60.3 gives 2 * 8 + 16 + 6 + 60.3 = 98.3, rounded up to 99 so the text
    // isn't cut.
    ValueTypeRowView(const QString& title, bool isCurrent, double titleColumnWidth,
                     std::function<void()> onClick, QWidget* parent)
        : QWidget(parent)
        , m_title(title)
        , m_isCurrent(isCurrent)
        , m_onClick(std::move(onClick)) {
        setFixedSize(
            int(std::ceil(2 * kHorizontalPadding + kCheckColumnWidth + kCheckGap + titleColumnWidth)),
            kRowHeight);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        // The current row keeps its accent fill under the mouse; the hover fill is for the other
        // rows.
        if (m_isCurrent) {
            painter.fillPath(shape, SystemColors::withAlpha(SystemColors::accent(), 0.18));
        } else if (underMouse()) {
            painter.fillPath(shape, SystemColors::withAlpha(SystemColors::label(), 0.1));
        }
        // With a row height of 22 the 16-point check box starts at y = 3 and spans x = 8 to 24,
        // which puts the title at 30.
        const QRectF check(kHorizontalPadding, (height() - kCheckColumnWidth) / 2, kCheckColumnWidth,
                           kCheckColumnWidth);
        if (m_isCurrent) {
            SymbolImage::paint(painter, QStringLiteral("checkmark"), check, SystemColors::accent());
        }
        painter.setFont(rowFont());
        painter.setPen(m_isCurrent ? SystemColors::accent()
                                   : SystemColors::color(SystemColors::Name::controlText));
        const double left = check.right() + kCheckGap;
        painter.drawText(QRectF(left, 0, width() - left - kHorizontalPadding, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    // Acts on release and only inside the row, so a press can still be abandoned by dragging off
    // it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick) {
            m_onClick();
        }
    }

private:
    QString m_title;
    bool m_isCurrent;
    std::function<void()> m_onClick;
};

// The transient window: closes on Escape (which goes no further) and when the user clicks elsewhere.
class PopoverWindow : public QWidget {
public:
    explicit PopoverWindow(QWidget* parent)
        : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
        setAttribute(Qt::WA_DeleteOnClose);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, AppColors::elevated());
        setPalette(palette);
        setAutoFillBackground(true);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        // Other keys belong to the window behind.
        if (QWidget* owner = parentWidget() ? parentWidget()->window()->focusWidget() : nullptr) {
            // A popup takes the keyboard, so the key is copied and sent on to the focus widget of
            // the parent's window. Without a parent or a focus widget it is dropped.
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text());
            QCoreApplication::sendEvent(owner, &copy);
        }
    }
};

} // namespace

ValueTypePopover::ValueTypePopover(ReportValueType resolved, bool isOverridden, bool allowsDefault,
                                   std::function<void(std::optional<ReportValueType>)> onCommit,
                                   QObject* parent)
    : QObject(parent)
    , onCommit(std::move(onCommit)) {
    // Exactly one option ends up current for a resolved count or duration. With duration resolved,
    // no override and a default allowed, only "Use Default" is marked; with an override it is
    // "Time".
    const bool defaultIsCurrent = !isOverridden && allowsDefault;
    m_options.push_back({QStringLiteral("Count"), ReportValueType::count,
                         !defaultIsCurrent && resolved == ReportValueType::count});
    m_options.push_back({QStringLiteral("Time"), ReportValueType::duration,
                         !defaultIsCurrent && resolved == ReportValueType::duration});
    if (allowsDefault) {
        m_options.push_back({QStringLiteral("Use Default"), std::nullopt, defaultIsCurrent});
    }
}

// The weak pointer doesn't own the window, so it has to be closed here or it would stay on screen.
ValueTypePopover::~ValueTypePopover() {
    close();
}

QWidget* ValueTypePopover::buildContent() {
    auto* window = new PopoverWindow(nullptr);
    auto* stack = new QVBoxLayout(window);
    stack->setSpacing(2);
    stack->setContentsMargins(6, 6, 6, 6);
    double titleWidth = 0;
    const QFontMetricsF metrics(rowFont());
    for (const Option& option : m_options) {
        titleWidth = std::max(titleWidth, metrics.horizontalAdvance(option.title));
    }
    // The rows can outlive this object, because a closed window is deleted later from the event
    // loop; the guarded pointer turns a late click into nothing.
    QPointer<ValueTypePopover> self(this);
    for (size_t i = 0; i < m_options.size(); ++i) {
        stack->addWidget(new ValueTypeRowView(
                             m_options[i].title, m_options[i].isCurrent, titleWidth,
                             [self, i] {
                                 if (self) {
                                     self->choose(i);
                                 }
                             },
                             window),
                         0, Qt::AlignLeft);
    }
    return window;
}

void ValueTypePopover::show(const QRect& rect, QWidget* view) {
    close();
    QWidget* window = buildContent();
    if (view) {
        // The flags are passed again because setParent without them would make the popup an
        // ordinary child inside the view.
        window->setParent(view, window->windowFlags());
    }
    // The size must be settled before the placement below reads it.
    window->adjustSize();
    QRect anchor = rect;
    // Without a view, the rectangle counts as global coordinates and this large area stands in for
    // the screen.
    QRect screen(0, 0, 1 << 20, 1 << 20);
    if (view) {
        anchor = QRect(view->mapToGlobal(rect.topLeft()), rect.size());
        if (const QScreen* shown = view->screen()) {
            screen = shown->availableGeometry();
        }
    }
    window->move(PopoverPlacement::aboveOrBelow(window->size(), anchor, screen).topLeft());
    m_popover = window;
    window->show();
}

void ValueTypePopover::close() {
    if (m_popover) {
        QWidget* window = m_popover;
        // Cleared before closing, so a nested call finds nothing left to close.
        m_popover.clear();
        window->close();
    }
}

bool ValueTypePopover::isShown() const {
    // A window the user dismissed may still await deletion, so a set pointer alone doesn't mean it
    // is visible.
    return m_popover && m_popover->isVisible();
}

void ValueTypePopover::choose(size_t index) {
    if (index >= m_options.size()) {
        return;
    }
    const std::optional<ReportValueType> value = m_options[index].value;
    // The callback may destroy this object, so closing afterwards depends on the guard.
    QPointer<ValueTypePopover> self(this);
    if (onCommit) {
        onCommit(value);
    }
    if (self) {
        close();
    }
}
