#include "Stack/ui/StackController.h"

#include "Stack/StackManager.h"

void StackController::handleStackModelChanged() {
    if (m_isTrimDragging || m_suppressFullReload) {
        return;
    }
    if (m_preferReconcile) {
        reconcileClipViews();
    } else {
        reloadClips();
    }
}

void StackController::performStructuralChange(const std::function<void()>& body) {
    const bool previous = m_preferReconcile;
    m_preferReconcile = true;
    body();
    m_preferReconcile = previous;
}

void StackController::applyTrimMutation(const QUuid& itemId, const std::function<void()>& body) {
    (void)itemId;
    m_suppressFullReload = true;
    body();
    m_suppressFullReload = false;
}

void StackController::reconcileClipViews() {
    reloadClips();
}
