#pragma once

#include "Track/TrackDragChord.h"

#include <QString>
#include <QStringList>
#include <Qt>

#include <optional>

struct VideoTag;

// The texts and modifier rules of one tag's box on the timeline. Pure functions.
namespace InstanceBoxText {

// "m:ss.t" below an hour, else "h:mm:ss.t"; seconds and tenths cut, not rounded. Needs a finite time.
QString formatTimeWithTenths(double seconds);
// The ruler's timer: "mm:ss" below an hour, else "h:mm:ss"; "00:00" for negative or non-finite times.
QString formatSmartTime(double seconds);
// "3", or "3 | Shot, On Target" with labels.
QString displayText(int sequenceNumber, const QStringList& labelNames);
// The row's label, the tag's time and duration ("Instant" for a moment) and its notes, one per line.
// A time that is not finite reads "--".
QString tooltip(const QString& rowLabel, const VideoTag& tag);
QStringList labelNames(const VideoTag& tag);

// The drag a chord of held keys asks for: exactly Ctrl (to the stack), Ctrl+Alt (copy to a row) or
// Ctrl+Alt+Shift (slide in time); the keypad and group-switch flags do not count.
std::optional<TrackDragChord> chord(Qt::KeyboardModifiers modifiers);

} // namespace InstanceBoxText
