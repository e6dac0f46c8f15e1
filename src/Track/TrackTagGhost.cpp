#include "Track/TrackTagGhost.h"

#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

double pieceWidth(const TrackTagGhost::Piece& piece, double pointsPerSecond) {
    if (piece.duration > 0) {
        return std::max(piece.duration * pointsPerSecond, TrackTagGhost::minRangeWidth);
    }
    return TrackTagGhost::instantWidth;
}

// Qt draws with y growing downwards: flip a box of the ghost's own coordinates.
QRectF flipped(const QRectF& rect, double height) {
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

} // namespace

const QColor& TrackTagGhost::countColor() {
    static const QColor color = QColor::fromRgbF(0.42f, 0.44f, 0.48f, 1.0f);
    return color;
}

QFont TrackTagGhost::captionFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    return font;
}

double TrackTagGhost::textWidth(const QString& text) {
    return std::ceil(QFontMetricsF(captionFont()).horizontalAdvance(text));
}

QColor TrackTagGhost::fillColor(const Box& box) {
    return box.isCount ? countColor() : ColorShades::designedDeeper(box.rowColor, 1);
}

bool TrackTagGhost::captionFits(const QString& text, double boxWidth) {
    return textWidth(text) <= boxWidth - 2;
}

double TrackTagGhost::width(const Piece& piece) const {
    return pieceWidth(piece, pointsPerSecond);
}

TrackTagGhost::Box TrackTagGhost::countBox(int count, double x, double y) const {
    const QString caption = QStringLiteral("+%1").arg(count);
    return Box{QRectF(x, y, textWidth(caption) + 14, boxHeight), caption, countColor(), true};
}

std::vector<TrackTagGhost::Box> TrackTagGhost::boxes() const {
    if (pieces.empty()) {
        return {};
    }
    if (layout == Layout::stacked) {
        return stackedBoxes();
    }
    double first = pieces.front().start;
    for (const Piece& piece : pieces) {
        first = std::min(first, piece.start);
    }
    std::vector<Box> result;
    double right = 0;
    for (const Piece& piece : pieces) {
        const QRectF rect((piece.start - first) * pointsPerSecond, 0, width(piece), boxHeight);
        right = std::max(right, rect.right());
        result.push_back({rect, piece.text, piece.rowColor, false});
    }
    if (hiddenCount >= 1) {
        result.push_back(countBox(hiddenCount, right + countGap, 0));
    }
    return result;
}

std::vector<TrackTagGhost::Box> TrackTagGhost::stackedBoxes() const {
    QStringList rows;
    QHash<QString, std::vector<const Piece*>> byRow;
    for (const Piece& piece : pieces) {
        if (!byRow.contains(piece.rowLabel)) {
            rows << piece.rowLabel;
        }
        byRow[piece.rowLabel].push_back(&piece);
    }
    const double step = boxHeight + countGap;
    const auto rowY = [&](qsizetype row) { return step * double(rows.size() - 1 - row); };
    std::vector<Box> result;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        double x = 0;
        for (const Piece* piece : byRow.value(rows[r])) {
            result.push_back(
                {QRectF(x, rowY(r), width(*piece), boxHeight), piece->text, piece->rowColor, false});
            x = result.back().rect.right() + countGap;
        }
    }
    const size_t pieceBoxes = result.size();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const int hidden = hiddenByRow.value(rows[r], 0);
        if (hidden < 1) {
            continue;
        }
        double right = 0;
        for (size_t i = 0; i < pieceBoxes; ++i) {
            if (result[i].rect.y() == rowY(r)) {
                right = std::max(right, result[i].rect.right());
            }
        }
        result.push_back(countBox(hidden, right + countGap, rowY(r)));
    }
    return result;
}

QSizeF TrackTagGhost::size() const {
    double width = 0;
    double height = 0;
    for (const Box& box : boxes()) {
        width = std::max(width, box.rect.right());
        height = std::max(height, box.rect.bottom()); // bottom() is y + height: the top edge here
    }
    return {width, height};
}

QImage TrackTagGhost::image(double devicePixelRatio) const {
    const std::vector<Box> all = boxes();
    const QSizeF extent = size();
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    if (!(extent.width() > 0) || !(extent.height() > 0)) {
        QImage blank(QSize(1, 1) * ratio, QImage::Format_ARGB32_Premultiplied);
        blank.setDevicePixelRatio(ratio);
        blank.fill(Qt::transparent);
        return blank;
    }
    const QSizeF points(extent.width() + 2 * imageInset, extent.height() + 2 * imageInset);
    QImage image((points * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.setFont(captionFont());
    for (const Box& box : all) {
        const QRectF rect = flipped(box.rect, extent.height()).translated(imageInset, imageInset);
        QPainterPath path;
        path.addRoundedRect(rect, cornerRadius, cornerRadius);
        // A soft shadow one point below, from the fill only.
        QColor shadow(Qt::darkGray);
        shadow.setAlphaF(0.3f);
        for (int spread = 1; spread <= int(shadowRadius); ++spread) {
            QPainterPath blur;
            blur.addRoundedRect(rect.translated(0, 1).adjusted(-spread, -spread, spread, spread),
                                cornerRadius + spread, cornerRadius + spread);
            QColor layer = shadow;
            layer.setAlphaF(shadow.alphaF() / float(spread * 2));
            painter.fillPath(blur, layer);
        }
        painter.fillPath(path, fillColor(box));
        painter.setPen(QPen(Qt::white, borderWidth));
        painter.drawPath(path);
        if (captionFits(box.text, rect.width())) {
            painter.save();
            painter.setClipRect(rect);
            painter.setPen(SystemColors::label());
            painter.drawText(rect, Qt::AlignCenter, box.text);
            painter.restore();
        }
    }
    return image;
}

std::vector<TrackTagGhost::Piece> TrackTagGhost::fittedInTime(std::vector<Piece> pieces,
                                                              double pointsPerSecond, double budget) {
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.start < b.start; });
    if (pieces.empty()) {
        return pieces;
    }
    std::vector<Piece> kept{pieces.front()};
    const double first = pieces.front().start;
    for (size_t i = 1; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if ((piece.start - first) * pointsPerSecond + pieceWidth(piece, pointsPerSecond) <= budget) {
            kept.push_back(piece);
        }
    }
    return kept;
}

TrackTagGhost::RowFit TrackTagGhost::fittedPerRow(const std::vector<Piece>& pieces, double pointsPerSecond,
                                                  double budget) {
    RowFit fit;
    QHash<QString, double> used;
    for (const Piece& piece : pieces) {
        const auto it = used.constFind(piece.rowLabel);
        const double w = pieceWidth(piece, pointsPerSecond);
        if (it == used.cend()) {
            used.insert(piece.rowLabel, w); // the first piece of a row always shows
            fit.shown.push_back(piece);
            continue;
        }
        const double right = it.value() + countGap + w;
        if (right > budget) {
            fit.hidden[piece.rowLabel] += 1;
            continue;
        }
        used[piece.rowLabel] = right;
        fit.shown.push_back(piece);
    }
    return fit;
}
