// Tags made by a tag button: their row is made sure of at once, the instance joins the timeline on a
// later turn of the event loop, after the press that posted them has finished.
#include "Platform/HandOver.h"
#include "TagWindows/CustomTagTypes.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowContent.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

void MultiRowTrackController::handleTagCreated(const Platform::Notification& notification) {
    // Every window hears every press: only this window's own store counts. A post without a sender,
    // or while this pane has no store, names no window and is refused.
    if (!m_tagManager || notification.object == nullptr ||
        notification.object != static_cast<const void*>(m_tagManager.data())) {
        return;
    }
    const QVariant tagValue = notification.userInfo.value(QStringLiteral("tag"));
    if (tagValue.metaType() != QMetaType::fromType<VideoTag>()) {
        return;
    }
    const VideoTag tag = tagValue.value<VideoTag>();
    if (!TrackRowContent::isButtonTag(tag)) {
        return;
    }
    const QVariant buttonValue = notification.userInfo.value(QStringLiteral("sourceButton"));
    if (buttonValue.metaType() == QMetaType::fromType<CustomTagButton>() && trackRowStore) {
        const CustomTagButton button = buttonValue.value<CustomTagButton>();
        trackRowStore->ensureRow(button.label, button.color, button.buttonStyle.textColor, int(button.order));
    }
    m_announcedTagIds.insert(tag.id);
    // Queued events run first in, first out: instances appear in press order.
    QPointer<MultiRowTrackController> self(this);
    Platform::invokeOn(
        this,
        [self, tag] {
            if (self) {
                self->processBatchedTagCreation(tag);
            }
        },
        Qt::QueuedConnection);
}

void MultiRowTrackController::processBatchedTagCreation(const VideoTag& tag) {
    m_announcedTagIds.remove(tag.id);
    m_trackView->addButtonInstance(tag);
    m_isTrackClosed = false; // a new tag reopens a closed pane
    updateEmptyStateVisibility();
    Platform::NotificationCenter::defaultCenter().post(trackTagAddedNotification(), this,
                                                       {{QStringLiteral("tag"), QVariant::fromValue(tag)}});
}

void MultiRowTrackController::showStoreAddedButtonTag(const QUuid& tagId) {
    if (m_announcedTagIds.contains(tagId) || !m_tagManager) {
        return; // a press: its own announcement draws it
    }
    // The store's copy as it is now: the tag may have changed or gone (an undo) since it was added.
    const std::optional<VideoTag> tag = m_tagManager->tag(tagId);
    if (!tag) {
        return;
    }
    m_trackView->addButtonInstance(*tag);
    m_isTrackClosed = false;
    updateEmptyStateVisibility();
}

void MultiRowTrackController::handleEditingSelectionChanged(const std::optional<VideoTag>& tag) {
    m_selectedTag = tag;
    if (!tag) {
        return;
    }
    // On the next turn: a tag the store has just taken is drawn then (showStoreAddedButtonTag).
    QPointer<MultiRowTrackController> self(this);
    Platform::invokeOn(
        this,
        [self, id = tag->id] {
            if (!self || !self->m_selectedTag || self->m_selectedTag->id != id || !self->m_tagManager) {
                return;
            }
            TrackSelectionManager& selection = *self->m_trackView->selectionManager();
            const std::vector<VideoTag> selected = selection.getSelectedTags();
            if (std::any_of(selected.begin(), selected.end(),
                            [&](const VideoTag& shown) { return shown.id == id; })) {
                return; // already drawn selected, alone or with others
            }
            if (const std::optional<VideoTag> current = self->m_tagManager->tag(id)) {
                selection.selectTag(*current);
            }
        },
        Qt::QueuedConnection);
}
