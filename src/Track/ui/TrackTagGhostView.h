#pragma once

#include "Track/TrackTagGhost.h"

#include <QWidget>

// The ghost of a timeline drag as a live widget over the timeline: one caption label per box on a
// rounded, bordered fill, the whole at the ghost's opacity. Sized to the ghost (no inset). Main thread.
class TrackTagGhostView : public QWidget {
public:
    explicit TrackTagGhostView(const TrackTagGhost& ghost, QWidget* parent = nullptr);

    const std::vector<TrackTagGhost::Box>& boxes() const { return m_boxes; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TrackTagGhost::Box> m_boxes;
    double m_height = 0;
};
