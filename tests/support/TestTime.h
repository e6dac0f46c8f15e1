#pragma once

#include "Platform/MediaTime.h"

namespace TestSupport {

// A time in seconds at the default time scale; reads better than the factory in tables of cases.
inline Platform::MediaTime seconds(double s) {
    return Platform::MediaTime::fromSeconds(s);
}

} // namespace TestSupport
