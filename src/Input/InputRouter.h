#pragma once

#include "Player/VideoControlActions.h"

class KeyRoutingTargets;

// A window controller that receives routed keyboard and trackpad commands. The input handlers hold
// it by a plain pointer: it owns them and outlives them. Main thread.
class InputRouter {
public:
    virtual ~InputRouter() = default;

    // The player that keys and gestures drive at this moment, or null when none should act.
    virtual VideoControlActions* activePlayerForInput() = 0;

    // The key consumers of a project window. A router without them (the compare view) lets every key
    // pass.
    virtual KeyRoutingTargets* keyRoutingTargets() { return nullptr; }
};
