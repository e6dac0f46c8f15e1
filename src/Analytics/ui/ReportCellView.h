#pragma once

#include "Analytics/ReportValueType.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class ClosureMenuItem;
class QMenu;
class QPainter;
struct ReportDimension;

// One cell of either report grid as the grid paints it and as it answers the mouse. The grids draw
// every cell themselves (one widget per grid); this record says what a cell shows and which gestures
// it takes, the part each maker decides.
struct ReportCellContainer {
    QColor fillColor;
    QString text;
    bool semibold = false;
    QColor textColor;
    // Plain text.
    QString toolTip;
    // The sort chevron of a rendered table's header: up when ascending.
    std::optional<bool> sortAscending;
    // A single click released inside the cell counts; the fill lightens under the pointer and the
    // cursor is a pointing hand.
    bool clickable = false;
    // A press that moves more than 4 points starts a drag (open-hand cursor when not clickable).
    bool draggable = false;
    // A double click asks for an inline rename.
    bool renamable = false;
    // A remove button shows at the trailing edge while the pointer is over the cell.
    bool removable = false;
};

// How report cells are painted: a flat fill, one centred label truncated at its end with 4 points at
// each side, an optional sort chevron and the hover remove button.
namespace ReportCellPainting {

inline constexpr double kLabelInset = 4;
inline constexpr double kRemoveButtonSize = 14;
inline constexpr double kDragThreshold = 4;

// The 12-point label font, semibold for corners and headers.
QFont labelFont(bool semibold);
// The fill blended a fifth of the way toward white, the look of a clickable cell under the pointer.
QColor hoverFill(const QColor& fill);
// The remove button: 14 × 14, 2 points in from the trailing edge, centred vertically.
QRectF removeButtonRect(const QRectF& cell);
QRectF sortIndicatorRect(const QRectF& cell);

void paint(QPainter& painter, const QRectF& rect, const ReportCellContainer& cell, bool hovering);

// A header's text: its name, then " #" for a count or a space and a stopwatch for a time of its own.
QString headerText(const ReportDimension& dimension);

// Whether two value-type choices are the same (none, the default, equals only none).
bool sameValueType(const std::optional<ReportValueType>& a, const std::optional<ReportValueType>& b);

// Appends a menu item that runs `handler`; an ampersand in the title (names come from files) is shown,
// never taken as a mnemonic.
ClosureMenuItem* addMenuItem(QMenu& menu, const QString& title, bool checked, std::function<void()> handler);

} // namespace ReportCellPainting
