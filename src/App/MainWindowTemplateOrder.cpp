// The row order the window's tag window suggests: the order numbers of the selected template's
// buttons, by label. Merges of timeline rows and stack rows from two projects follow it.
#include "App/MainWindowController.h"

#include "TagWindows/TagWindowState.h"

#include <algorithm>

QHash<QString, int> MainWindowController::currentTemplateOrders() const {
    QHash<QString, int> orders;
    if (!m_tagWindow)
        return orders;
    const std::optional<TagWindowTemplate>& selected = m_tagWindow->windowState().selectedTemplate();
    if (!selected)
        return orders;
    for (const CustomTagButton& button : selected->tagWindow.allButtons())
        if (!orders.contains(button.label)) // the first button of a label keeps its order
            orders.insert(button.label, static_cast<int>(button.order));
    return orders;
}

QStringList MainWindowController::currentTemplateRowOrder() const {
    std::vector<std::pair<QString, int>> pairs;
    const QHash<QString, int> orders = currentTemplateOrders();
    for (auto it = orders.cbegin(); it != orders.cend(); ++it)
        pairs.emplace_back(it.key(), it.value());
    // Equal orders by label, compared by character value, so the map's order never shows.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second)
            return a.second < b.second;
        return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
    });
    QStringList labels;
    for (const auto& pair : pairs)
        labels << pair.first;
    return labels;
}
