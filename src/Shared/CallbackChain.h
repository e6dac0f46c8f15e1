#pragma once

#include <functional>
#include <type_traits>
#include <utility>

// Adds `next` to a single-function callback slot without dropping what it held: the earlier function
// runs first, then `next`. Lets two owners listen through one slot (the timeline and the window both
// follow the tag store's edits).
template <typename... Args>
void appendCallback(std::function<void(Args...)>& slot,
                    std::type_identity_t<std::function<void(Args...)>> next) {
    if (!next) {
        return;
    }
    if (!slot) {
        slot = std::move(next);
        return;
    }
    slot = [previous = std::move(slot), next = std::move(next)](Args... args) {
        previous(args...);
        next(args...);
    };
}
