/*
 * Paints single cells for the report grids and supplies the text and menu pieces that go with
 * them. Nothing is stored here: a cell's look follows from its record, its rectangle and whether
 * the pointer is over it. The two rectangle functions place the symbols that the paint function
 * draws.
 */
#include "Analytics/ui/ReportCellView.h"

#include "Analytics/ReportDimension.h"
#include "Controls/ui/ClosureMenuItem.h"
#include "Controls/ui/SymbolImage.h"
#include "Utilities/SystemColors.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

namespace ReportCellPainting {

QFont labelFont(bool semibold) {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}

// Moves each channel a fifth of the way to 1, so 0.5 becomes 0.6 and 1 stays. Alpha is kept. The
// colour is converted first because it may be held in another colour model.
QColor hoverFill(const QColor& fill) {
    const QColor rgb = fill.toRgb();
    const auto toward = [](float channel) { return channel + (1.0f - channel) * 0.2f; };
    return QColor::fromRgbF(toward(rgb.redF()), toward(rgb.greenF()), toward(rgb.blueF()), rgb.alphaF());
}

// For a cell ending at x = 100, the button spans 84 to 98.
QRectF removeButtonRect(const QRectF& cell) {
    return QRectF(cell.right() - 2 - kRemoveButtonSize, cell.center().y() - kRemoveButtonSize / 2,
                  kRemoveButtonSize, kRemoveButtonSize);
}

// For a cell ending at x = 100, the chevron spans 88 to 97.
QRectF sortIndicatorRect(const QRectF& cell) {
    constexpr double size = 9;
    return QRectF(cell.right() - 3 - size, cell.center().y() - size / 2, size, size);
}

// Later steps draw over earlier ones: fill, text, chevron, remove button. The painter's font and
// pen stay changed after a cell with text.
void paint(QPainter& painter, const QRectF& rect, const ReportCellContainer& cell, bool hovering) {
    painter.fillRect(rect, hovering && cell.clickable ? hoverFill(cell.fillColor) : cell.fillColor);
    if (!cell.text.isEmpty()) {
        const QFont font = labelFont(cell.semibold);
        const QRectF label = rect.adjusted(kLabelInset, 0, -kLabelInset, 0);
        const QString shown = QFontMetricsF(font).elidedText(cell.text, Qt::ElideRight, label.width());
        painter.setFont(font);
        painter.setPen(cell.textColor);
        painter.drawText(label, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    // Tests whether a direction is set at all; a descending sort holds false and still gets its
    // chevron.
    if (cell.sortAscending) {
        SymbolImage::paint(
            painter, *cell.sortAscending ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
            sortIndicatorRect(rect), SystemColors::secondaryLabel());
    }
    if (cell.removable && hovering) {
        SymbolImage::paint(painter, QStringLiteral("xmark.circle.fill"), removeButtonRect(rect),
                           SystemColors::white(0.65));
    }
}

QString headerText(const ReportDimension& dimension) {
    if (!dimension.valueType) {
        return dimension.name;
    }
    return dimension.name + (*dimension.valueType == ReportValueType::count ? QStringLiteral(" #")
                                                                            : QStringLiteral(" \u23F1"));
}

bool sameValueType(const std::optional<ReportValueType>& a, const std::optional<ReportValueType>& b) {
    // Compared as plain codes: -1 for none.
    const auto code = [](const std::optional<ReportValueType>& type) {
        // No type becomes -1, so two empty choices compare equal.
        return type.has_value() ? int(ReportValueType::Value(type.value())) : -1;
    };
    return code(a) == code(b);
}

// The menu owns the returned item. Qt reads a single ampersand as a shortcut mark, so "R&D" is
// passed as "R&&D" and shows as typed.
ClosureMenuItem* addMenuItem(QMenu& menu, const QString& title, bool checked, std::function<void()> handler) {
    QString shown = title;
    shown.replace(u'&', QStringLiteral("&&"));
    auto* item = new ClosureMenuItem(shown, checked ? Qt::Checked : Qt::Unchecked, std::move(handler), &menu);
    menu.addAction(item);
    return item;
}

} // namespace ReportCellPainting
