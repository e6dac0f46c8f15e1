/*
 * Keeps the note band over the video in step with the item that is current. The current item comes
 * from the presentation's provider, else from the stack pane: the item now playing, or the only
 * selected one. Its note, number and row name are gathered into a ClipNote and set on the player
 * view, and the image provider installed on that view turns such a note into a picture and its
 * rectangle. The stack's showsClipNotes flag gates all of this, and setting no note clears the
 * band.
 */
#include "App/MainWindowController.h"
#include "App/MainWindowPanes.h"
#include "App/Presentation/WindowPresentation.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/ClipNoteNumbering.h"
#include "Stack/ClipNoteOverlay.h"
#include "Stack/StackManager.h"

// The note band over the video: which item's note it shows and with which number. Numbers and row
// names are looked up afresh on every refresh, so an edit elsewhere in the stack shows at once.

namespace {

// Note numbers of the stack's items in playback order: rows top to bottom, items left to right.
std::map<QUuid, qint64> clipNoteNumbersOf(const Stack& stack) {
    std::vector<ClipNoteNumbering::Entry> entries;
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            entries.push_back({item.id, item.note});
        }
    }
    return ClipNoteNumbering::numbers(entries);
}

// An id found in no row gives an empty name, so a caller need not check for it.
QString clipNoteRowName(const Stack& stack, const QUuid& itemId) {
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            if (item.id == itemId) {
                return row.name;
            }
        }
    }
    return {};
}

} // namespace

void MainWindowController::menuToggleClipNotes() {
    if (!stackPane() || !stackManager) {
        return;
    }
    // The flag is flipped before the refreshes, because the band's refresh reads it back from the
    // stack.
    stackManager->setShowsClipNotes(!stackManager->stack().showsClipNotes);
    refreshStackMenu();
    refreshClipNoteOverlayForCurrentItem();
}

void MainWindowController::installClipNoteRenderer() {
    if (VideoPlayerView* player = videoPlayerView()) {
        player->clipNoteImageProvider = [](const ClipNote& note, QSizeF canvas,
                                           double scale) -> std::optional<std::pair<QImage, QRectF>> {
            std::optional<ClipNoteOverlay::Placed> band = ClipNoteOverlay::image(note, canvas, scale);
            if (!band)
                return std::nullopt;
            return std::make_pair(std::move(band->image), band->rect);
        };
    }
}

void MainWindowController::refreshClipNoteOverlay(const std::optional<StackItem>& item) {
    VideoPlayerView* player = videoPlayerView();
    if (!player) {
        return;
    }
    // No item, no note and a note of spaces alone all become an empty text, which clears the band
    // below.
    const QString text = item && item->note ? item->note->trimmed() : QString();
    if (!stackPane() || !stackManager || !stackManager->stack().showsClipNotes || text.isEmpty()) {
        player->setClipNote(std::nullopt);
        return;
    }
    const Stack& stack = stackManager->stack();
    const std::map<QUuid, qint64> numbers = clipNoteNumbersOf(stack);
    const auto number = numbers.find(item->id);
    ClipNote note;
    // An item missing from the numbers still gets its band, just without a number.
    note.number = number == numbers.end() ? std::nullopt : std::optional<qint64>(number->second);
    note.rowName = clipNoteRowName(stack, item->id);
    note.text = text;
    player->setClipNote(note);
}

void MainWindowController::refreshClipNoteOverlayForCurrentItem() {
    if (m_presentation->isPresentationModeActive()) {
        // While presenting, the provider alone decides. Without one the band is cleared, and the
        // pane's playing or selected item is not consulted.
        refreshClipNoteOverlay(currentPresentationStackItemProvider ? currentPresentationStackItemProvider()
                                                                    : std::nullopt);
        return;
    }
    std::optional<QUuid> current;
    if (StackPane* pane = stackPane()) {
        current = pane->nowPlayingItemId();
        if (!current) {
            const QSet<QUuid> selected = pane->selectedItemIds();
            // Two selected items do not say which note is meant, so the band is then cleared.
            if (selected.size() == 1) {
                current = *selected.begin();
            }
        }
    }
    if (!current || !stackManager) {
        refreshClipNoteOverlay(std::nullopt);
        return;
    }
    refreshClipNoteOverlay(stackManager->item(*current));
}
