/*
 * Converts the scrub axis mode to and from the text kept in the user defaults, with rawValue as
 * the one source of the spellings for reading and writing alike.
 */
#include "Player/ScrubSettings.h"

#include "Platform/UserDefaults.h"

namespace ScrubSettings {

QString rawValue(ScrubAxisMode mode) {
    return mode == ScrubAxisMode::horizontalOnly ? QStringLiteral("horizontalOnly")
                                                 : QStringLiteral("bothAxes");
}

ScrubAxisMode axisMode() {
    const auto stored = Platform::UserDefaults::standard().string(kAxisModeKey);
    return stored == rawValue(ScrubAxisMode::horizontalOnly) ? ScrubAxisMode::horizontalOnly
                                                             : ScrubAxisMode::bothAxes;
}

bool setAxisMode(const QString& raw) {
    // The match is exact: "horizontalonly" is refused and the stored mode stays.
    if (raw != rawValue(ScrubAxisMode::horizontalOnly) && raw != rawValue(ScrubAxisMode::bothAxes)) {
        return false;
    }
    Platform::UserDefaults::standard().set(kAxisModeKey, raw);
    return true;
}

} // namespace ScrubSettings
