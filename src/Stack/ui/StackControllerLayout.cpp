#include "Stack/ui/StackController.h"

#include "Stack/StackManager.h"

#include <algorithm>

void StackController::reloadClips() {}

void StackController::relayoutClips() {}

double StackController::xForTime(double seconds) const {
    return seconds * m_pixelsPerSecond;
}

double StackController::stackContentDuration() const {
    double longest = 0;
    for (const StackRow& row : m_stackManager->stack().rows) {
        double sum = 0;
        for (const StackItem& item : row.items) {
            sum += item.content.runningTime();
        }
        longest = std::max(longest, sum);
    }
    return longest;
}

double StackController::totalAllClipsDuration() const {
    double total = 0;
    for (const StackRow& row : m_stackManager->stack().rows) {
        for (const StackItem& item : row.items) {
            total += item.content.runningTime();
        }
    }
    return total;
}
