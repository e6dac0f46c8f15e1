#pragma once

#include <functional>

// The one place live-mode seconds are read from their providers (the live edge, the preview delay,
// the picture drift, the review offset). A provider promises finite seconds; a reading that is not
// finite (NaN, infinity) counts as 0, so a broken provider reads as "nothing written yet": the
// duration stays unset, the badge shows 0:00 and the magnet stays off.
namespace LiveReadings {

// How close to the live edge a seek must land to return to live, in seconds.
inline constexpr double kMagnetSeconds = 2.0;

// `seconds`, or 0 when it is not finite.
double finiteOrZero(double seconds);
// The provider's seconds through finiteOrZero; 0 without a provider.
double read(const std::function<double()>& provider);
// A target of `targetSeconds` returns to live at edge `edgeSeconds`: at or after edge - 2.0 s.
bool hitsMagnet(double targetSeconds, double edgeSeconds);
// The recording time of a tag made while the live preview is shown: edge minus the preview delay,
// never below 0.
double pinnedTagSeconds(double edgeSeconds, double previewDelaySeconds);

} // namespace LiveReadings
