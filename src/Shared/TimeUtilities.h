#pragma once

#include "Platform/MediaTime.h"

#include <QString>

namespace TimeUtilities {
// "mm:ss" below an hour, else "hh:mm:ss" (hours not limited to two digits), from the whole seconds
// truncated toward zero. A time that is not numeric (invalid, indefinite) or before zero shows as
// "00:00".
QString formatTimecode(const Platform::MediaTime& time);
} // namespace TimeUtilities
