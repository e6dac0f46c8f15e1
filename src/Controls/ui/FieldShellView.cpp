/*
 * Draws a rounded frame around a content widget and an optional trailing accessory and positions
 * both inside it. Construction adopts the two widgets and lays them out, and each resize does the
 * layout again. Focus and error are stored as flags whose setters request a repaint, and painting
 * derives the border's colour and width from them.
 */
#include "Controls/ui/FieldShellView.h"

#include "Utilities/SystemColors.h"
#include "Utilities/ui/ZentuBrand.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kContentInset = 14;
constexpr int kAccessoryInset = 12;
constexpr double kShellCornerRadius = 10;

} // namespace

FieldShellView::FieldShellView(QWidget* content, QWidget* trailingAccessory, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_accessory(trailingAccessory) {
    // The content must not be null, while the accessory may be. Reparenting hides a widget, so
    // each part is shown again explicitly.
    content->setParent(this);
    content->show();
    if (trailingAccessory) {
        trailingAccessory->setParent(this);
        trailingAccessory->show();
    }
    layoutParts();
}

// The content is deleted with the shell, after this destructor: its focus-out then must not reach
// a shell that is already half gone.
FieldShellView::~FieldShellView() {
    if (m_content)
        m_content->removeEventFilter(this);
}

// Calling this again does no harm, since Qt keeps one entry per filter object. The owner can still
// call setFocused(); the next focus event of the content overrides it.
void FieldShellView::followContentFocus() {
    if (m_content)
        m_content->installEventFilter(this);
}

bool FieldShellView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        setFocused(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

void FieldShellView::setFocused(bool focused) {
    m_isFocused = focused;
    update();
}

void FieldShellView::setError(bool error) {
    m_isError = error;
    update();
}

QColor FieldShellView::borderColor() const {
    // Error is tested before focus, so a field with both is red and returns to the accent once the
    // error is cleared.
    if (m_isError) {
        return SystemColors::red();
    }
    if (m_isFocused) {
        QColor accent = ZentuBrand::accent();
        accent.setAlphaF(0.85f);
        return accent;
    }
    return QColor::fromRgbF(1, 1, 1, 0.1f);
}

double FieldShellView::borderWidth() const {
    return (m_isError || m_isFocused) ? 1.5 : 1.0;
}

void FieldShellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), kShellCornerRadius, kShellCornerRadius);
    painter.fillPath(background, QColor::fromRgbF(0, 0, 0, 0.22f));
    QPainterPath border;
    border.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kShellCornerRadius,
                          kShellCornerRadius);
    painter.setPen(QPen(borderColor(), borderWidth()));
    painter.drawPath(border);
}

void FieldShellView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void FieldShellView::layoutParts() {
    const auto centredTop = [this](int itemHeight) { return (height() - itemHeight) / 2; };
    int contentRight = width() - kContentInset;
    if (m_accessory) {
        // A minimum size set on the accessory wins over a smaller size hint.
        const QSize size = m_accessory->sizeHint().expandedTo(m_accessory->minimumSize());
        m_accessory->setGeometry(width() - kAccessoryInset - size.width(), centredTop(size.height()),
                                 size.width(), size.height());
        // In a shell 300 wide, an accessory 20 wide sits at x = 268 and the content ends at 256,
        // which makes it 242 wide from x = 14. Without an accessory it ends at 286 and is 272
        // wide.
        contentRight = m_accessory->x() - kAccessoryInset;
    }
    if (m_content) {
        // The content keeps its preferred height unless the shell is lower: a hint of 36 in a
        // shell 30 high gives 30.
        const int contentHeight = std::min(m_content->sizeHint().height(), std::max(height(), 0));
        m_content->setGeometry(kContentInset, centredTop(contentHeight),
                               std::max(0, contentRight - kContentInset), contentHeight);
    }
}
