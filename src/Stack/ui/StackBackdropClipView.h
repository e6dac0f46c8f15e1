#pragma once

#include <QColor>
#include <QRect>
#include <QScrollArea>

#include <functional>
#include <utility>
#include <vector>

// The scroll area of the stack pane's rows. Behind the document view it paints each row's colour
// band across the whole visible width, with the row hairline at the band's bottom, so the row
// colours continue right of the last clip and beyond the document's width. Main thread.
class StackBackdropClipView : public QScrollArea {
public:
    explicit StackBackdropClipView(QWidget* parent = nullptr);

    // The bands to paint: rectangles in document-view coordinates and their colours.
    std::function<std::vector<std::pair<QRect, QColor>>()> stripesProvider;

    // The hairline at the bottom of each band.
    static QColor stripeLineColor();

protected:
    void paintEvent(QPaintEvent* event) override;
};
