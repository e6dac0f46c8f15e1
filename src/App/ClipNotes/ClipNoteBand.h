#pragma once

#include "Stack/StackTypes.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>

class MainWindowContext;

// The clip-note band over the window's video: which stack item's note it shows and with which number,
// and the "Show Clip Notes" switch of the shown stack. Numbers and row names are looked up afresh on
// every refresh, so an edit elsewhere in the stack shows at once. Main thread only.
class ClipNoteBand {
public:
    explicit ClipNoteBand(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // A presentation runs: the band follows the presented item then. Unset: none runs.
    std::function<bool()> presentingProvider;
    // The stack item of the presentation entry on screen; unset or none outside a presentation.
    std::function<std::optional<StackItem>()> presentedItemProvider;
    // The stack menu shows the switch's new state.
    std::function<void()> onStackMenuChanged;

    // "Show Clip Notes": switches the stack's note band, rebuilds the stack menu and refreshes the
    // band (not undoable).
    void toggleClipNotes();
    // Gives the player the band's renderer (the one movie export burns in), so a note shows.
    void installRenderer();
    // Shows the band for `item` (its number, row name and trimmed note), or hides it when the stack
    // does not show notes or the item has none.
    void refresh(const std::optional<StackItem>& item);
    // The band for the presented item, else the clip playing in the stack, else the single selected
    // one.
    void refreshForCurrentItem();

private:
    // Note numbers of the stack's items in playback order: rows top to bottom, items left to right.
    static std::map<QUuid, qint64> noteNumbersOf(const Stack& stack);
    static QString rowNameOf(const Stack& stack, const QUuid& itemId);

    MainWindowContext& m_context;
};
