#pragma once

#include <QMetaType>

// Which bottom pane the player sits above: the timeline (left column wider) or the stack timeline
// (right column wider). Carried as the "dominance" value of the layout's dominance notification.
enum class LayoutDominance {
    trackDominant,
    stackDominant,
};

Q_DECLARE_METATYPE(LayoutDominance)
