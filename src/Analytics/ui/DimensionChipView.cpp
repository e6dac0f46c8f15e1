/*
 * Draws a dimension as a rounded pill and starts a drag carrying that dimension when the left
 * button goes down. The full name stays in the stored dimension, while the label holds a version
 * shortened to the current width. Each resize therefore cuts from the full name again, and a pill
 * that grows gets its letters back.
 */
#include "Analytics/ui/DimensionChipView.h"

#include "Analytics/ReportDimensionPasteboard.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kInset = 8;
constexpr double kCornerRadius = 9;

} // namespace

DimensionChipView::DimensionChipView(const ReportDimension& dimension, const std::optional<QColor>& color,
                                     QWidget* parent)
    : QWidget(parent)
    , m_dimension(dimension)
    , m_fill(color ? SystemColors::withAlpha(*color, 0.3) : AppColors::chrome())
    , m_label(new QLabel(dimension.name, this)) {
    m_label->setTextFormat(Qt::PlainText);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    m_label->setFont(font);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, SystemColors::label());
    m_label->setPalette(palette);
    m_label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    setFixedHeight(kHeight);
    setMaximumWidth(kMaxWidth);
    setToolTip(QStringLiteral("Drag onto the table: left edge adds a row, top edge a column"));
    setCursor(Qt::OpenHandCursor);
    // Gives the pill its natural size even where no layout manages it.
    resize(sizeHint());
}

// Measures the full name, not the label's possibly shortened text. A name 60 wide gives 60 + 16 +
// 1 = 77, and one 200 wide is held at 140.
QSize DimensionChipView::sizeHint() const {
    const int text = m_label->fontMetrics().horizontalAdvance(m_dimension.name);
    return {std::min(kMaxWidth, text + 2 * kInset + 1), kHeight};
}

void DimensionChipView::resizeEvent(QResizeEvent*) {
    // A pill narrower than its two insets gives the label no width instead of a negative one.
    const int width = std::max(0, this->width() - 2 * kInset);
    m_label->setText(m_label->fontMetrics().elidedText(m_dimension.name, Qt::ElideRight, width));
    m_label->setGeometry(kInset, 0, width, height());
}

void DimensionChipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, m_fill);
}

void DimensionChipView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, hence the release.
    drag->setMimeData(
        ReportDimensionPasteboard::write(m_dimension, std::nullopt, std::nullopt, std::nullopt).release());
    drag->setPixmap(grab());
    // Keeps the picture under the pointer at the point where the pill was pressed.
    drag->setHotSpot(event->position().toPoint());
    if (dragRunner) {
        dragRunner(drag);
        // On this path the drag is disposed of here, since the runner need not call exec.
        drag->deleteLater();
        return;
    }
    // Copy only; the private formats mean nothing to other programs.
    drag->exec(Qt::CopyAction);
}
