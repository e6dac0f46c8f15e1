/*
 * Edits a tag window's buttons in place and builds copies of buttons for pasting and dragging.
 * Removing a button also strips its id from the link lists of the buttons that stay.
 * `deleteButtons` returns a record of what it took out, which `restoreDeletion` uses to put
 * buttons and links back. `mirrorExclusiveLinks` looks buttons up in the window, so new buttons
 * must be inserted before it is called.
 */
#include "TagWindows/LayoutEdits.h"

#include "TagWindows/ButtonNames.h"

#include <algorithm>

namespace LayoutEdits {
namespace {

// Returns a reference into `button`, so changes to the list change the button itself.
std::vector<QUuid>& linkListOf(CustomTagButton& button, LinkList list) {
    switch (list) {
    case LinkList::activates:
        return button.activatesButtons;
    case LinkList::deactivates:
        return button.deactivatesButtons;
    case LinkList::requirements:
        return button.requiresButtons;
    case LinkList::exclusive:
        break;
    }
    return button.exclusiveWith;
}

// A new kind of link list must be added here and in `linkListOf`, or deletions will leave its
// links behind.
constexpr LinkList kAllLinkLists[] = {LinkList::activates, LinkList::deactivates, LinkList::requirements,
                                      LinkList::exclusive};

bool listContains(const std::vector<QUuid>& list, const QUuid& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Strips every id of `ids` from the lists of the buttons that remain, reporting each removal.
void stripLinksTo(CustomTagWindow& window, const QSet<QUuid>& ids, std::vector<RemovedLink>* removed) {
    for (CustomTagRow& row : window.rows) {
        for (CustomTagButton& button : row.buttons) {
            for (const LinkList list : kAllLinkLists) {
                std::vector<QUuid>& targets = linkListOf(button, list);
                const auto end = std::remove_if(targets.begin(), targets.end(), [&](const QUuid& target) {
                    // The predicate also does the recording. `remove_if` calls it exactly once per
                    // entry, so each removed link is reported once. `removed` is null when the
                    // caller needs no record.
                    if (!ids.contains(target)) {
                        return false;
                    }
                    if (removed) {
                        removed->push_back({button.id, list, target});
                    }
                    return true;
                });
                targets.erase(end, targets.end());
            }
        }
    }
}

CustomTagRow makeEmptyRow(const QString& name) {
    return CustomTagRow{QUuid::createUuid(), name, {}, false};
}

} // namespace

QString newRowName() {
    return QStringLiteral("New Row");
}

// Buttons go to the end of the first row. A window without rows gets one first, even when
// `buttons` is empty.
void appendButtons(CustomTagWindow& window, const std::vector<CustomTagButton>& buttons) {
    if (window.rows.empty()) {
        CustomTagRow row = makeEmptyRow(newRowName());
        row.buttons = buttons;
        window.rows.push_back(std::move(row));
        window.updateKeyboardShortcuts();
        return;
    }
    std::vector<CustomTagButton>& first = window.rows.front().buttons;
    first.insert(first.end(), buttons.begin(), buttons.end());
}

Deletion deleteButtons(CustomTagWindow& window, const QSet<QUuid>& ids) {
    Deletion deletion;
    // Rows stay in the window even when they lose their last button, so the recorded row indices
    // still match when the deletion is restored.
    for (size_t rowIndex = 0; rowIndex < window.rows.size(); ++rowIndex) {
        std::vector<CustomTagButton>& buttons = window.rows[rowIndex].buttons;
        for (const CustomTagButton& button : buttons) {
            if (ids.contains(button.id)) {
                deletion.buttons.emplace_back(button, int(rowIndex));
            }
        }
        buttons.erase(std::remove_if(buttons.begin(), buttons.end(),
                                     [&](const CustomTagButton& button) { return ids.contains(button.id); }),
                      buttons.end());
    }
    // When no id matches a button, the window is left as it was, links included.
    if (deletion.isEmpty()) {
        return deletion;
    }
    // Runs after the buttons are gone, so it records only links held by buttons that remain. Links
    // held by the deleted buttons, also those between them, are kept in their saved copies.
    stripLinksTo(window, ids, &deletion.links);
    window.updateKeyboardShortcuts();
    return deletion;
}

void restoreDeletion(CustomTagWindow& window, const Deletion& deletion) {
    for (const auto& [button, rowIndex] : deletion.buttons) {
        // A negative row index is treated as the first row.
        const size_t index = size_t(std::max(rowIndex, 0));
        // Adds rows until the index exists: for index 2 in a window with one row, "Row 2" and "Row
        // 3" are created.
        while (window.rows.size() <= index) {
            window.rows.push_back(
                makeEmptyRow(QStringLiteral("Row ") + QString::number(window.rows.size() + 1)));
            window.updateKeyboardShortcuts();
        }
        // The button returns to the end of its row, not to its former place in it.
        window.rows[index].buttons.push_back(button);
    }
    // Links come after all the buttons, since a link is put back only if its target is in the
    // window again.
    for (const RemovedLink& link : deletion.links) {
        if (!window.button(link.target)) {
            continue;
        }
        window.mutateButton(link.holder, [&](CustomTagButton& holder) {
            std::vector<QUuid>& list = linkListOf(holder, link.list);
            // Keeps the list free of a second entry if the link was added again since the
            // deletion.
            if (!listContains(list, link.target)) {
                list.push_back(link.target);
            }
        });
    }
    window.updateKeyboardShortcuts();
}

// Does the same removal as `deleteButtons` but keeps no record and does not update the keyboard
// shortcuts.
void removeButtons(CustomTagWindow& window, const QSet<QUuid>& ids) {
    for (CustomTagRow& row : window.rows) {
        row.buttons.erase(
            std::remove_if(row.buttons.begin(), row.buttons.end(),
                           [&](const CustomTagButton& button) { return ids.contains(button.id); }),
            row.buttons.end());
    }
    stripLinksTo(window, ids, nullptr);
}

void mirrorExclusiveLinks(CustomTagWindow& window, const std::vector<QUuid>& newIds) {
    for (const QUuid& id : newIds) {
        const CustomTagButton* button = window.button(id);
        if (!button) {
            continue;
        }
        // Works on a copy of the list, because the loop changes buttons in the window while going
        // through it.
        const std::vector<QUuid> partners = button->exclusiveWith;
        std::vector<QUuid> kept;
        for (const QUuid& partner : partners) {
            // Links to itself and to buttons not in the window are dropped. If new button C lists
            // A, C and a missing X, it ends with A alone, and A gains C.
            if (partner == id || !window.button(partner)) {
                continue;
            }
            kept.push_back(partner);
            window.mutateButton(partner, [&](CustomTagButton& other) {
                if (!listContains(other.exclusiveWith, id)) {
                    other.exclusiveWith.push_back(id);
                }
            });
        }
        window.mutateButton(id, [&](CustomTagButton& copy) { copy.exclusiveWith = kept; });
    }
}

std::vector<CustomTagButton> takeShortcutFromOthers(CustomTagWindow& window, const QUuid& keeper,
                                                    const QString& shortcut) {
    std::vector<CustomTagButton> previous;
    // Shortcuts are compared by their comparison keys, not by their raw text.
    const QString key = ButtonNames::comparisonKey(shortcut);
    for (CustomTagRow& row : window.rows) {
        for (CustomTagButton& button : row.buttons) {
            if (button.id != keeper && button.keyboardShortcut &&
                ButtonNames::comparisonKey(*button.keyboardShortcut) == key) {
                // Copied before the reset, so the returned buttons still carry the shortcut they
                // lost.
                previous.push_back(button);
                button.keyboardShortcut.reset();
            }
        }
    }
    return previous;
}

// The source's link lists, position and group are not carried over; `draggedCopy` adds links and
// group on top.
CustomTagButton pastedButton(const CustomTagButton& source, const QString& label) {
    CustomTagButton button =
        CustomTagButton::make(label, std::nullopt, source.leadTime, source.lagTime, source.color.toColor(),
                              source.isEnabled, source.kind, source.labelAssignmentMode, source.tagBehavior);
    button.color = source.color; // exactly the stored components
    button.size = source.size;
    return button;
}

// The exclusive links copied here run one way: the partners do not list the copy until
// `mirrorExclusiveLinks` has run. The source's keyboard shortcut is not copied here, and the
// position comes from the caller.
CustomTagButton draggedCopy(const CustomTagButton& source, const QString& label, const QPointF& position) {
    CustomTagButton button = pastedButton(source, label);
    button.activatesButtons = source.activatesButtons;
    button.deactivatesButtons = source.deactivatesButtons;
    button.requiresButtons = source.requiresButtons;
    button.exclusiveWith = source.exclusiveWith;
    button.buttonStyle = source.buttonStyle;
    button.isVisible = source.isVisible;
    button.groupId = source.groupId;
    button.shortcutPriority = source.shortcutPriority;
    button.position = position;
    return button;
}

} // namespace LayoutEdits
