#include "Stack/ui/StackController.h"

#include "Stack/StackManager.h"

StackController::StackController(StackContainerView* containerView,
                                 std::shared_ptr<StackManager> stackManager, TagManager* tagManager)
    : m_containerView(containerView)
    , m_stackManager(std::move(stackManager))
    , m_tagManager(tagManager) {
    // The stack timeline may be zoomed out below its fitted width.
    m_zoomController.minZoom = 0.1;
    setupZoom();
    installContainerCallbacks();
    installRowCallbacks();
}

StackController::~StackController() = default;

void StackController::installContainerCallbacks() {}

void StackController::performNoteEdit(const QUuid& itemId, const std::optional<QString>& note) {
    m_stackManager->setNote(itemId, note);
}

void StackController::performRename(const QUuid& rowId, const QString& newName) {
    m_stackManager->renameRow(rowId, newName);
}

void StackController::removeRow(const QUuid& rowId) {
    m_stackManager->removeRow(rowId);
}

bool StackController::showsClipNotes() const {
    return m_stackManager->stack().showsClipNotes;
}

void StackController::setShowsClipNotes(bool shows) {
    m_stackManager->setShowsClipNotes(shows);
}

void StackController::reorderRowsToMatch(const QStringList& rowNames) {
    m_stackManager->reorderRows(rowNames);
}
