/*
 * The constructor measures the titles, builds one fixed-size row per option and sizes the popover
 * around them; showAbove() then only has to position it. A row tracks hover and paints itself, and
 * a left click released inside it runs its callback, which leads to select(). That reports the raw
 * value first and closes the popover afterwards. Escape closes it without reporting anything.
 */
#include "Controls/ui/VariantPopover.h"

#include "Controls/PopoverPlacement.h"
#include "Controls/ui/SymbolImage.h"
#include "Platform/KeyCodes.h"
#include "Utilities/SystemColors.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include <cmath>

VariantPopover::VariantPopover(std::vector<Option> options, QString initialRawValue,
                               std::function<void(const QString&)> onSelect)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    , m_options(std::move(options))
    , m_initialRawValue(std::move(initialRawValue))
    , m_onSelect(std::move(onSelect)) {
    // Closing destroys the popover and its child rows, so a pointer kept elsewhere has to be
    // guarded.
    setAttribute(Qt::WA_DeleteOnClose);
    const QFont font = rowFont();
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const Option& option : m_options) {
        widest = std::max(widest, metrics.horizontalAdvance(option.title));
    }
    // Rounded up so the widest title is not cut by a fraction of a pixel. Every row gets this same
    // width, which is why the width of the last one can size the popover.
    const int titleColumnWidth = static_cast<int>(std::ceil(widest));
    int y = kContentInset;
    int rowWidth = 0;
    for (const Option& option : m_options) {
        auto* row =
            new VariantRowView(option, option.rawValue == m_initialRawValue, titleColumnWidth, font, this);
        const QString rawValue = option.rawValue;
        QPointer<VariantPopover> self(this);
        row->onClicked = [self, rawValue] {
            if (self) {
                self->select(rawValue);
            }
        };
        row->move(kContentInset, y);
        y += VariantRowView::kRowHeight + kRowSpacing;
        rowWidth = row->width();
        m_rows.push_back(row);
    }
    // Takes back the spacing added after the last row. Three rows leave y at 6 + 3 * 24 = 78, so
    // the rows take 78 - 2 - 6 = 70 and the popover is 82 high. With no options there is no
    // trailing spacing to remove, and only the insets remain.
    const int rowsHeight = m_options.empty() ? 0 : y - kRowSpacing - kContentInset;
    resize(rowWidth + 2 * kContentInset, rowsHeight + 2 * kContentInset);
}

QFont VariantPopover::rowFont() {
    QFont font;
    font.setPixelSize(12);
    return font;
}

void VariantPopover::showAbove(QWidget* anchor) {
    // Without an anchor the popover is still shown, but with its own palette and no computed
    // position.
    if (anchor) {
        setPalette(anchor->palette());
        const QRect globalAnchor(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        QScreen* screen = anchor->screen();
        setGeometry(PopoverPlacement::aboveOrBelow(size(), globalAnchor,
                                                   screen ? screen->availableGeometry() : QRect()));
    }
    show();
}

void VariantPopover::select(const QString& rawValue) {
    // The guard is taken before the handler runs, since members can't be touched afterwards if the
    // handler destroyed the popover.
    QPointer<VariantPopover> self(this);
    if (m_onSelect) {
        m_onSelect(rawValue);
    }
    // The handler may have replaced (and so closed) this popover already.
    if (self) {
        close();
    }
}

void VariantPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::color(SystemColors::Name::windowBackground));
}

void VariantPopover::keyPressEvent(QKeyEvent* event) {
    if (Platform::KeyCodes::macKeyCode(event->key(), event->modifiers()) == Platform::KeyCodes::kEscape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

VariantRowView::VariantRowView(VariantPopover::Option option, bool isSelected, int titleColumnWidth,
                               const QFont& font, QWidget* parent)
    : QWidget(parent)
    , m_option(std::move(option))
    , m_isSelected(isSelected)
    , m_titleColumnWidth(titleColumnWidth)
    , m_font(font) {
    setAttribute(Qt::WA_Hover);
    setFixedSize(2 * kHorizontalPadding + kIconColumnWidth + kIconGap + m_titleColumnWidth, kRowHeight);
}

QColor VariantRowView::backgroundColor() const {
    return SystemColors::menuRowFill(m_isSelected, m_isHovered);
}

QColor VariantRowView::foregroundColor() const {
    return m_isSelected ? SystemColors::accent() : SystemColors::color(SystemColors::Name::controlText);
}

void VariantRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(background, backgroundColor());
    // Centres the icon box vertically: (22 - 14) / 2 leaves 4 above and below.
    const QRectF iconRect(kHorizontalPadding, (height() - kIconHeight) / 2.0, kIconColumnWidth, kIconHeight);
    SymbolImage::paintTemplate(painter, m_option.image, iconRect, foregroundColor());
    painter.setFont(m_font);
    painter.setPen(foregroundColor());
    const double titleLeft = kHorizontalPadding + kIconColumnWidth + kIconGap;
    // What is left between the icon gap and the right padding is exactly the title column width
    // passed to the constructor.
    painter.drawText(QRectF(titleLeft, 0, width() - kHorizontalPadding - titleLeft, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_option.title);
}

void VariantRowView::enterEvent(QEnterEvent*) {
    m_isHovered = true;
    update();
}

void VariantRowView::leaveEvent(QEvent*) {
    m_isHovered = false;
    update();
}

void VariantRowView::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps it from propagating to the popover behind the row.
    event->accept();
}

void VariantRowView::mouseReleaseEvent(QMouseEvent* event) {
    // The release may arrive with the pointer elsewhere, because the pressed row keeps the mouse;
    // dragging off the row before letting go therefore cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClicked) {
        onClicked();
    }
}
