/*
 * Decides which clip note the player shows over the video and supplies the function that draws it.
 * The player receives either a complete note, with number, row name and text, or nothing, which
 * clears the band. The item comes from a running presentation, else from the stack pane, and the
 * stack's own switch can hide all notes.
 */
#include "App/ClipNotes/ClipNoteBand.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/ClipNoteNumbering.h"
#include "Stack/ClipNoteOverlay.h"
#include "Stack/StackManager.h"

ClipNoteBand::ClipNoteBand(MainWindowContext& context)
    : m_context(context) {}

// Flattens the stack row by row, items in order, so numbering runs across the whole stack and does
// not restart in each row. Items without a note are passed along too.
std::map<QUuid, qint64> ClipNoteBand::noteNumbersOf(const Stack& stack) {
    std::vector<ClipNoteNumbering::Entry> entries;
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            entries.push_back({item.id, item.note});
        }
    }
    return ClipNoteNumbering::numbers(entries);
}

// Returns an empty name when no row holds the item.
QString ClipNoteBand::rowNameOf(const Stack& stack, const QUuid& itemId) {
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            if (item.id == itemId) {
                return row.name;
            }
        }
    }
    return {};
}

void ClipNoteBand::toggleClipNotes() {
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    if (!m_context.stackPane() || !manager) {
        return;
    }
    // The flag changes before the refresh, which reads it to decide whether to show or clear the
    // note.
    manager->setShowsClipNotes(!manager->stack().showsClipNotes);
    if (onStackMenuChanged)
        onStackMenuChanged();
    refreshForCurrentItem();
}

void ClipNoteBand::installRenderer() {
    if (VideoPlayerView* player = m_context.videoPlayerView()) {
        // Captures nothing, so the player may keep it longer than this object lives. An empty
        // result means there is no band to draw.
        player->clipNoteImageProvider = [](const ClipNote& note, QSizeF canvas,
                                           double scale) -> std::optional<std::pair<QImage, QRectF>> {
            std::optional<ClipNoteOverlay::Placed> band = ClipNoteOverlay::image(note, canvas, scale);
            if (!band)
                return std::nullopt;
            return std::make_pair(std::move(band->image), band->rect);
        };
    }
}

void ClipNoteBand::refresh(const std::optional<StackItem>& item) {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player) {
        return;
    }
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    // A note of spaces or line breaks trims to empty and counts as no note.
    const QString text = item && item->note ? item->note->trimmed() : QString();
    if (!m_context.stackPane() || !manager || !manager->stack().showsClipNotes || text.isEmpty()) {
        player->setClipNote(std::nullopt);
        return;
    }
    const Stack& stack = manager->stack();
    const std::map<QUuid, qint64> numbers = noteNumbersOf(stack);
    const auto number = numbers.find(item->id);
    ClipNote note;
    // An item absent from the numbering still shows its text, without a number.
    note.number = number == numbers.end() ? std::nullopt : std::optional<qint64>(number->second);
    note.rowName = rowNameOf(stack, item->id);
    note.text = text;
    player->setClipNote(note);
}

void ClipNoteBand::refreshForCurrentItem() {
    // During a presentation its item alone counts; if there is none the band is cleared, and the
    // pane's selection is not consulted.
    if (presentingProvider && presentingProvider()) {
        refresh(presentedItemProvider ? presentedItemProvider() : std::nullopt);
        return;
    }
    std::optional<QUuid> current;
    if (StackPane* pane = m_context.stackPane()) {
        current = pane->nowPlayingItemId();
        if (!current) {
            const QSet<QUuid> selected = pane->selectedItemIds();
            // The playing item wins; otherwise a selection counts only if it is a single item.
            // With two selected, the band is cleared.
            if (selected.size() == 1) {
                current = *selected.begin();
            }
        }
    }
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    if (!current || !manager) {
        refresh(std::nullopt);
        return;
    }
    refresh(manager->item(*current));
}
