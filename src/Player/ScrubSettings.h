#pragma once

#include <QString>

// Which trackpad swipes scrub the video. Stored under "zentu.scrubAxisMode" by the play/pause button's
// menu; read on every use by the trackpad handler.
enum class ScrubAxisMode { horizontalOnly, bothAxes };

namespace ScrubSettings {
inline const QString kAxisModeKey = QStringLiteral("zentu.scrubAxisMode");

QString rawValue(ScrubAxisMode mode);
// A missing or unknown stored value counts as bothAxes.
ScrubAxisMode axisMode();
// Stores `raw` when it names a mode; other texts are ignored. True when stored.
bool setAxisMode(const QString& raw);
} // namespace ScrubSettings
