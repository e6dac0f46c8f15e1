#include "TagWindows/TagSelectionManager.h"

void TagSelectionManager::report() {
    if (onSelectionChanged) {
        onSelectionChanged(m_selectedButtonIds);
    }
}

void TagSelectionManager::selectSingle(const QUuid& id) {
    const bool changed = m_selectedButtonIds.size() != 1 || !m_selectedButtonIds.contains(id);
    m_selectedButtonIds = {id};
    if (changed) {
        report();
    }
}

void TagSelectionManager::toggleSelection(const QUuid& id) {
    if (!m_selectedButtonIds.remove(id)) {
        m_selectedButtonIds.insert(id);
    }
    report();
}

void TagSelectionManager::setSelection(const QSet<QUuid>& ids) {
    const bool changed = m_selectedButtonIds != ids;
    m_selectedButtonIds = ids;
    if (changed) {
        report();
    }
}

void TagSelectionManager::clearSelection() {
    const bool changed = !m_selectedButtonIds.isEmpty();
    m_selectedButtonIds.clear();
    if (changed) {
        report();
    }
}
