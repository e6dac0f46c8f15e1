#pragma once

#include <QSet>
#include <QUuid>

#include <functional>
#include <vector>

// The buttons selected in Build mode, as a set of button ids with the order in which they were
// selected; tells its owner after every change. Main thread only.
class TagSelectionManager {
public:
    void selectSingle(const QUuid& id);
    void toggleSelection(const QUuid& id);
    void setSelection(const QSet<QUuid>& ids);
    void clearSelection();

    const QSet<QUuid>& selectedButtons() const { return m_selectedButtonIds; }
    bool isSelected(const QUuid& id) const { return m_selectedButtonIds.contains(id); }
    int selectionCount() const { return int(m_selectedButtonIds.size()); }
    bool hasSelection() const { return !m_selectedButtonIds.isEmpty(); }
    // The selected ids, earliest selected first; setSelection keeps the order of the ids that stay
    // and appends the new ones.
    const std::vector<QUuid>& selectionOrder() const { return m_selectionOrder; }

    // Called with the new set after each operation that changed it (toggle always reports).
    std::function<void(const QSet<QUuid>&)> onSelectionChanged;

private:
    void report();

    QSet<QUuid> m_selectedButtonIds;
    std::vector<QUuid> m_selectionOrder;
};
