#pragma once

#include "Analytics/SheetRect.h"
#include "Analytics/ui/ReportCellView.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// A sheet of report cells painted by one widget: rows 28 points high and columns of the subclass's
// widths, 1 point apart. Only the cells in the exposed area are asked for and painted, and the slot
// under a point is found by arithmetic, so the cost of a paint or a hit test does not grow with the
// sheet. The base turns the mouse into cell gestures (click, drag past 4 points, double-click rename,
// right click, hover remove button), shows tooltips and hosts the one inline rename field. Main
// thread.
class ReportSheetView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 28;
    static constexpr double kSpacing = 1;

    struct Slot {
        qint64 row = 0;
        qint64 column = 0;
        friend bool operator==(const Slot&, const Slot&) = default;
    };

    explicit ReportSheetView(QWidget* parent = nullptr);
    ~ReportSheetView() override;

    virtual qint64 sheetRowCount() const = 0;
    virtual qint64 sheetColumnCount() const = 0;
    virtual double columnLeft(qint64 column) const = 0;
    virtual double columnWidth(qint64 column) const = 0;

    // The rectangle of a slot in this view's coordinates.
    QRectF slotRect(qint64 row, qint64 column) const;
    // The slot whose rectangle holds the point (none in the gaps between slots or off the sheet).
    std::optional<Slot> slotAt(const QPointF& point) const;
    // The rectangle covering a block of slots, cut at the sheet's last row and column; none when
    // nothing of it lies on the sheet.
    std::optional<QRectF> pixelRect(const SheetRect& rect) const;
    // The sheet's size in points.
    QSize sheetPixelSize() const;
    // The part of the sheet that holds something, in points; the whole sheet unless a subclass
    // knows better. An export draws only this.
    virtual QRect occupiedRect() const { return QRect(QPoint(), sheetPixelSize()); }

    // Starts the inline editor over the slot with `initial` selected; it commits the trimmed text on
    // Return or when it loses focus and discards it on Escape or when the sheet is rebuilt. Does
    // nothing while an editor is open.
    void beginInlineRename(const Slot& slot, const QString& initial,
                           std::function<void(const QString&)> onCommit);
    void endInlineRename(bool commit);
    QLineEdit* renameField() const { return m_renameField; }
    const std::optional<Slot>& hoveredSlot() const { return m_hovered; }

    QSize sizeHint() const override { return sheetPixelSize(); }

    // Paints the cells within `exposed` and the overlays with `painter`, which may draw anywhere (the
    // export draws the sheet straight into its picture).
    void paintSheet(QPainter& painter, const QRect& exposed);

protected:
    // What the slot shows; none for a blank position (nothing painted, no gestures).
    virtual std::optional<ReportCellContainer> cellAt(qint64 row, qint64 column) const = 0;
    virtual void cellClicked(const Slot&, Qt::KeyboardModifiers) {}
    virtual void cellDragRequested(const Slot&, const QPoint& /*pressPosition*/) {}
    virtual void cellRenameRequested(const Slot&) {}
    virtual void cellRemoveClicked(const Slot&) {}
    virtual void cellContextRequested(const Slot&, const QPoint& /*globalPosition*/) {}
    // Selection outlines and drop feedback, above the cells.
    virtual void paintOverlays(QPainter&) {}
    // The column holding x, or the one whose gap follows it, clamped to the sheet.
    virtual qint64 columnNear(double x) const = 0;

    // The outline of a selection around a block: grown by 2 points and kept inside the view.
    QRectF outlineFrame(const QRectF& rect) const;
    // Accent-coloured outlines: a 2-point border with corners of 3 over a faint accent fill.
    static void paintOutlines(QPainter& painter, const std::vector<QRectF>& frames);

    // Sizes the widget to the sheet after the sheet's shape changed.
    void updateSheetSize();
    void updateSlot(const Slot& slot);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Press {
        Slot slot;
        QPoint position;
        int clickCount = 1;
        bool onRemoveButton = false;
        bool dragPending = false;
    };
    void beginPress(QMouseEvent* event, int clickCount);
    void setHovered(const std::optional<Slot>& slot);
    void updateCursor();

    std::optional<Press> m_press;
    std::optional<Slot> m_hovered;
    QPointer<QLineEdit> m_renameField;
    std::function<void(const QString&)> m_renameCommit;
};
