#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QPointF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <utility>
#include <vector>

// The edits of a tag window's layout that build mode makes and undoes, as plain functions of the
// window value. Main thread (like every model edit), but they need nothing else.
namespace LayoutEdits {

// The name of the row made for buttons added to a window without rows.
QString newRowName();

// Appends the buttons to the end of the first row; to a window without rows, a new row "New Row"
// holding them (the hotkey map is then rebuilt).
void appendButtons(CustomTagWindow& window, const std::vector<CustomTagButton>& buttons);

enum class LinkList { activates, deactivates, requirements, exclusive };

// A link another button held towards a deleted one.
struct RemovedLink {
    QUuid holder;
    LinkList list = LinkList::activates;
    QUuid target;
    friend bool operator==(const RemovedLink&, const RemovedLink&) = default;
};

// What a deletion removed: the buttons whole with the index of their row, in window order, and the
// links the remaining buttons held towards them.
struct Deletion {
    std::vector<std::pair<CustomTagButton, int>> buttons;
    std::vector<RemovedLink> links;
    bool isEmpty() const { return buttons.empty(); }
};

// Removes the buttons with these ids and every link the others hold towards them (so nothing dangles),
// then rebuilds the hotkey map. Rows stay, also when they become empty.
Deletion deleteButtons(CustomTagWindow& window, const QSet<QUuid>& ids);
// Puts the buttons back, each at the end of its former row (rows "Row n" are appended while the
// index does not exist), re-adds the removed links between buttons that exist, and rebuilds the
// hotkey map.
void restoreDeletion(CustomTagWindow& window, const Deletion& deletion);

// Removes buttons that an undone paste, copy or creation had added, with every link towards them.
void removeButtons(CustomTagWindow& window, const QSet<QUuid>& ids);

// Each new button's exclusive partners get the link back (an exclusive link is always stored on both
// buttons); partners that do not exist are dropped from the new button's list.
void mirrorExclusiveLinks(CustomTagWindow& window, const std::vector<QUuid>& newIds);

// Takes `shortcut` (compared as ButtonNames does) away from every button but `keeper`; returns those
// buttons as they were.
std::vector<CustomTagButton> takeShortcutFromOthers(CustomTagWindow& window, const QUuid& keeper,
                                                    const QString& shortcut);

// A new button with the values of a pasted one: a fresh id, `label`, no shortcut, the source's times,
// colour, enabled flag, kind, modes and size; everything else as a new button has it.
CustomTagButton pastedButton(const CustomTagButton& source, const QString& label);
// A drag copy: as a pasted button, and also the source's link lists, size, style, visibility, group
// and shortcut priority, at `position`.
CustomTagButton draggedCopy(const CustomTagButton& source, const QString& label, const QPointF& position);

} // namespace LayoutEdits
