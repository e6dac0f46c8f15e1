// The note editor of the stack's items, and the one eviction from the stop-frame thumbnail cache.
#include "Controls/ui/TextCardPopover.h"
#include "Stack/ClipNoteNumbering.h"
#include "Stack/StackManager.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackController.h"

#include <QPointer>

namespace {

// "Note 2 · Attack" for the second noted item, "Note · Attack" while the item has no number yet, and
// "Clip note" outside a named row.
QString notesEditorCaption(const StackRow* row, const std::optional<QString>& note,
                           std::optional<qint64> number) {
    if (!row || row->name.isEmpty()) {
        return QStringLiteral("Clip note");
    }
    if (note && !note->isEmpty() && number) {
        return QStringLiteral("Note %1 · ").arg(*number) + row->name;
    }
    return QStringLiteral("Note · ") + row->name;
}

} // namespace

void StackController::beginNoteEdit(const QUuid& itemId) {
    StackClipView* view = clipView(itemId);
    if (!view) {
        return;
    }
    const std::optional<QString> oldNote = m_stackManager->note(itemId);
    std::vector<ClipNoteNumbering::Entry> entries;
    const StackRow* itemRow = nullptr;
    for (const StackRow& row : m_stackManager->stack().rows) {
        for (const StackItem& item : row.items) {
            entries.push_back({item.id, item.note});
            if (!itemRow && item.id == itemId) {
                itemRow = &row;
            }
        }
    }
    const std::map<QUuid, qint64> numbers = ClipNoteNumbering::numbers(entries);
    const auto number = numbers.find(itemId);
    TextCardPopover::Request request;
    request.caption = notesEditorCaption(
        itemRow, oldNote, number == numbers.end() ? std::nullopt : std::optional<qint64>(number->second));
    request.text = oldNote;
    request.placeholder = QStringLiteral("What matters about this clip");
    request.hint = QStringLiteral("Return saves · Esc cancels");
    request.textSize = 14;
    request.commitsOnDismiss = true; // a click elsewhere saves as Return does
    request.width = TextCardPopover::kCardWidth;
    QPointer<StackController> self(this);
    TextCardPopover::shared().show(view, request, [self, itemId, oldNote](std::optional<QString> newNote) {
        if (!self || newNote == oldNote) {
            return;
        }
        self->m_stackManager->setNote(itemId, newNote);
        if (self && self->onNoteEdited) {
            self->onNoteEdited(itemId, oldNote, newNote);
        }
    });
}

void StackController::invalidateThumbnail(const QString& filename) {
    thumbnailCache.remove(filename);
}
