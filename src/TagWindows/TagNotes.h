#pragma once

#include "Platform/MediaTime.h"
#include "TagWindows/CustomTagTypes.h"

#include <QString>

// The generated notes of a tag made in Tag mode, segments joined by " | ":
// "Button: Shot | Lead: 5.0s, Lag: 3.0s | Shortcut: S | Color: 0.200,0.400,0.800,1.000 | Timestamp: 42.30s".
// Numbers never follow the user's locale.
namespace TagNotes {

QString build(const CustomTagButton& button, Platform::MediaTime time);
// The shortest text that reads back as the same double, with at least one digit after the point
// (5 → "5.0", 0.25 → "0.25").
QString shortestDecimal(double value);

} // namespace TagNotes
