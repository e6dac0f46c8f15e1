#pragma once

#include "TagWindows/CustomTagTypes.h"
#include "Tagging/VideoTag.h"
#include "Track/TrackBoxLayout.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

// One tag's box on a timeline row: a rounded box in a deeper shade of the row colour, its number in
// the row and the names of its labels. Boxes are painted by their row, never widgets: a row of a
// thousand tags costs one paint, and the row keeps a value per box. Main thread.
class InstanceBoxView {
public:
    static constexpr double trimEdgeHitZone = TrackBoxLayout::kTrimEdgeZone;
    static constexpr double cornerRadius = 4;

    InstanceBoxView(const VideoTag& tag, const CustomTagButton& button, bool isPreview);

    const VideoTag& getTag() const { return m_tag; }
    // Another tag, or the same tag changed; the look is kept.
    void updateTag(const VideoTag& tag);
    void setSequenceNumber(int number);
    void setLabelSnapshots(const QStringList& labels);
    int sequenceNumber() const { return m_sequenceNumber; }
    QString displayText() const;
    QString toolTip() const;

    bool isSelected = false;
    bool isEditable = false;
    bool isPreview() const { return m_isPreview; }
    // Set by the label search; a dimmed box is painted at a quarter opacity.
    bool isDimmedBySearch = false;

    // In the row's coordinates.
    QRectF frame;
    // Where a later box of the row starts over this one, in the row's coordinates: the later box is
    // painted on top, so the caption keeps to the part before it and stays readable.
    std::optional<double> coveredFrom;

    struct Look {
        QColor fill;
        QColor border;
        double shadowOpacity = 0;
        double shadowRadius = 0;
        QColor caption; // the label colour, or a dark text where that would not read on the fill
    };
    Look look() const;
    // Paints the box as vectors wherever the painter's transform puts it. Rows paint through
    // TrackBoxRaster, which reuses images of the same drawing.
    void paint(QPainter& painter) const;
    // The shadow, fill and border of a box with that look at `frame`, without the caption.
    static void paintBody(QPainter& painter, const QRectF& frame, const Look& look);
    // Where the caption goes: the box's uncovered part less a pixel each side; nothing is drawn
    // narrower than 4.
    QRectF captionRect() const;
    static constexpr double minimumCaptionWidth = 4;
    // The caption's text and width, measured on first use.
    const QString& caption() const;
    double captionWidth() const;
    // The caption's baseline origin for a caption rectangle, centred both ways.
    QPointF captionBaseline(const QRectF& captionRect) const;
    static const QFont& captionFont();
    // The trim edge under a point in the box's own coordinates; none for a moment.
    std::optional<TrackTrimEdge> trimEdge(QPointF point) const;

private:
    VideoTag m_tag;
    QString m_rowLabel;
    QColor m_rowColor;
    bool m_isPreview = false;
    int m_sequenceNumber = 1;
    QStringList m_labelSnapshots;
    // The caption and its width, kept between paints: measuring text is a costly part of a box.
    mutable QString m_caption;
    mutable double m_captionWidth = 0;
    mutable bool m_captionReady = false;
};
