#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

// The translucent picture of dragged timeline instances. `timeline` puts the pieces on one line at
// their relative times (slide and copy-to-row drags); `stacked` packs them one line per row as the
// stack will hold them (drags to the stack). Pieces left out are summed up in "+N" count boxes.
// Box rectangles use the ghost's own coordinates: origin at the lower left, y growing upwards, in
// points. An immutable value built for one drag; main thread (it measures and draws text).
struct TrackTagGhost {
    enum class Layout { timeline, stacked };

    struct Piece {
        QString text;
        QString rowLabel;
        QColor rowColor;
        double start = 0;    // seconds on the global timeline
        double duration = 0; // 0 or less for a moment

        friend bool operator==(const Piece&, const Piece&) = default;
    };

    struct Box {
        QRectF rect;
        QString text;
        QColor rowColor;
        bool isCount = false;

        friend bool operator==(const Box&, const Box&) = default;
    };

    static constexpr double boxHeight = 20;
    static constexpr double minRangeWidth = 4;
    static constexpr double instantWidth = 8;
    static constexpr double cornerRadius = 4;
    static constexpr double borderWidth = 1;
    static constexpr double fallbackBudget = 560;
    static constexpr double countGap = 2; // the stack pane's clip spacing
    static constexpr double imageInset = 5;
    static constexpr double shadowRadius = 2;
    static constexpr double opacity = 0.85;
    static const QColor& countColor();

    Layout layout = Layout::timeline;
    std::vector<Piece> pieces;
    double pointsPerSecond = 0;
    double availableWidth = 0; // known to the caller; layout and drawing do not read it
    int hiddenCount = 0;
    QHash<QString, int> hiddenByRow;

    std::vector<Box> boxes() const;
    QSizeF size() const;
    // The ghost with an `imageInset` margin, at `devicePixelRatio` pixels per point; a blank 1 × 1
    // point image when there is nothing to show.
    QImage image(double devicePixelRatio = 1) const;

    static std::vector<Piece> fittedInTime(std::vector<Piece> pieces, double pointsPerSecond, double budget);
    struct RowFit {
        std::vector<Piece> shown;
        QHash<QString, int> hidden;
    };
    static RowFit fittedPerRow(const std::vector<Piece>& pieces, double pointsPerSecond, double budget);

    static QFont captionFont();
    // A caption's width in the caption font, rounded up to a whole point.
    static double textWidth(const QString& text);
    // The fill of a box: the count colour, or the row colour deepened.
    static QColor fillColor(const Box& box);
    // Captions are never shortened: one that does not fit the box less 2 points is not shown.
    static bool captionFits(const QString& text, double boxWidth);

private:
    double width(const Piece& piece) const;
    std::vector<Box> stackedBoxes() const;
    Box countBox(int count, double x, double y) const;
};
