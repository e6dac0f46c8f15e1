#include "TagWindows/TagSelectionManager.h"

#include <algorithm>

void TagSelectionManager::report() {
    if (onSelectionChanged) {
        onSelectionChanged(m_selectedButtonIds);
    }
}

void TagSelectionManager::selectSingle(const QUuid& id) {
    const bool changed = m_selectedButtonIds.size() != 1 || !m_selectedButtonIds.contains(id);
    m_selectedButtonIds = {id};
    m_selectionOrder = {id};
    if (changed) {
        report();
    }
}

void TagSelectionManager::toggleSelection(const QUuid& id) {
    if (m_selectedButtonIds.remove(id)) {
        m_selectionOrder.erase(std::remove(m_selectionOrder.begin(), m_selectionOrder.end(), id),
                               m_selectionOrder.end());
    } else {
        m_selectedButtonIds.insert(id);
        m_selectionOrder.push_back(id);
    }
    report();
}

void TagSelectionManager::setSelection(const QSet<QUuid>& ids) {
    const bool changed = m_selectedButtonIds != ids;
    std::vector<QUuid> order;
    for (const QUuid& id : m_selectionOrder) {
        if (ids.contains(id)) {
            order.push_back(id);
        }
    }
    for (const QUuid& id : ids) {
        if (!m_selectedButtonIds.contains(id)) {
            order.push_back(id);
        }
    }
    m_selectionOrder = std::move(order);
    m_selectedButtonIds = ids;
    if (changed) {
        report();
    }
}

void TagSelectionManager::clearSelection() {
    const bool changed = !m_selectedButtonIds.isEmpty();
    m_selectedButtonIds.clear();
    m_selectionOrder.clear();
    if (changed) {
        report();
    }
}
