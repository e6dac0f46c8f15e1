// The row set changed one row at a time, and the store's tag changes row by row.
#include "Tagging/TagManager.h"
#include "Track/TrackRowContent.h"
#include "Track/TrackRowDiscovery.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/FrozenTagColumnView.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/TagWindowTrackRow.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/TrackRowStyling.h"

#include <QScrollArea>
#include <QTimer>
#include <algorithm>

namespace {
// Erases every button with this label. The label must not be a reference into the same vector,
// since erasing moves its elements.
void removeButtonByLabel(std::vector<CustomTagButton>& buttons, const QString& label) {
    std::erase_if(buttons, [&](const CustomTagButton& b) { return b.label == label; });
}
// The pointer leads into the vector and is good only until that vector is next changed. If labels
// repeat, the first match is returned.
const CustomTagButton* findButtonByLabel(const std::vector<CustomTagButton>& buttons, const QString& label) {
    for (const CustomTagButton& b : buttons) {
        if (b.label == label) {
            return &b;
        }
    }
    return nullptr;
}
} // namespace

QStringList MultiRowTrackView::pinnableRowOrder() const {
    return TrackRowDiscovery::pinnableRowOrder(m_activeButtons);
}

// Collects the titles of the tags that the current sources show, each one once. Without a tag
// manager the set is empty, which callers read as no tag on the timeline.
QSet<QString> MultiRowTrackView::timelineTagTitles() const {
    QSet<QString> titles;
    if (!m_tagManager) {
        return titles;
    }
    for (const VideoTag& tag : m_tagManager->tags()) {
        if (sourceCache().shows(tag)) {
            titles.insert(tag.title);
        }
    }
    return titles;
}

// With a store, its rows and the titles on the timeline decide the order; without one, the order
// of the drawn buttons is used.
QStringList MultiRowTrackView::canonicalTrackRowOrder() const {
    if (!trackRowStore) {
        return pinnableRowOrder();
    }
    return TrackRowDiscovery::canonicalRowOrder(trackRowStore->rows(), timelineTagTitles());
}

std::vector<std::pair<QRect, QColor>> MultiRowTrackView::currentRowStripes() const {
    std::vector<std::pair<QRect, QColor>> stripes;
    for (const TagWindowTrackRow* row : m_rows) {
        stripes.emplace_back(row->geometry(),
                             TrackRowStyling::rowFill(row->button().color.toColor(), row->isRowSelected()));
    }
    return stripes;
}

// Buttons of kind label never get a row, and a label that is already drawn is left alone, so
// calling this twice for one button adds one row.
void MultiRowTrackView::addRowIfMissing(const CustomTagButton& button) {
    if (button.kind == CustomTagButtonKind::label || findButtonByLabel(m_activeButtons, button.label)) {
        return;
    }
    // With the document's rows the drawn order is the stored one, so what is saved reads as shown.
    const std::optional<std::vector<TrackRow>> stored =
        trackRowStore ? std::optional<std::vector<TrackRow>>(trackRowStore->rows()) : std::nullopt;
    const size_t index = TrackRowDiscovery::insertionIndex(button, m_activeButtons, customRowOrder, stored);
    // The button goes in before the row is built, because addRowAtIndex reads m_activeButtons for
    // the custom order and for the new height.
    m_activeButtons.insert(m_activeButtons.begin() + ptrdiff_t(index), button);
    addRowAtIndex(button, index);
}

// Builds the row and its label for a button that the caller has already put into m_activeButtons
// at the same index. Rows, labels and buttons are parallel lists: position i must mean the same
// row in all three.
void MultiRowTrackView::addRowAtIndex(const CustomTagButton& button, size_t index) {
    const double y = TimelineGeometry::rowTop(int(index));
    TagWindowTrackRow* row = createTagWindowRow(button, y, int(index));
    row->refreshInstances();
    // The index is capped at the list's size, so a list that is shorter than the buttons gets the
    // row at its end instead of an insert out of range.
    m_rows.insert(m_rows.begin() + ptrdiff_t(std::min(index, m_rows.size())), row);
    auto* label = new TrackRowLabel(button, m_labelColumn->sheet());
    label->show();
    m_labels.insert(m_labels.begin() + ptrdiff_t(std::min(index, m_labels.size())), label);
    // Only a custom order that already exists is rewritten; adding a row this way doesn't create
    // one.
    if (customRowOrder) {
        customRowOrder = pinnableRowOrder();
    }
    afterRowCountChange();
}

// Fits the content and the label sheet to the number of buttons, then places and styles everything
// again. It must run after the lists have changed, since the height comes from m_activeButtons.
void MultiRowTrackView::afterRowCountChange() {
    const int count = int(m_activeButtons.size());
    // The content is never lower than the viewport, so a few rows still fill the visible area.
    m_content->resize(m_content->width(), std::max(int(TimelineGeometry::contentHeight(count)),
                                                   m_scrollArea->viewport()->height()));
    m_labelColumn->sheet()->resize(
        m_labelColumn->width(),
        std::max(m_labelColumn->height(), int(TimelineGeometry::contentHeight(count))));
    placeRowsAndLabels();
    placeSubviews();
    for (int i = 0; i < int(m_labels.size()); ++i) {
        applyLabelStyling(i);
    }
    m_content->update();
}

// Appends a gray row under a generated name, reports it through onRowAdded and then opens its name
// for editing.
void MultiRowTrackView::addNewRow() {
    const QString name = TrackRowDiscovery::newRowName(m_activeButtons);
    CustomTagButton button =
        CustomTagButton::make(name, std::nullopt, 0, 0, SystemColors::gray(), true, CustomTagButtonKind::tag,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    // The new row sorts after the highest order in use: orders 1, 4 and 2 give 5, and the first
    // row gets 1.
    qint64 highest = 0;
    for (const CustomTagButton& row : m_activeButtons) {
        highest = std::max(highest, row.order);
    }
    button.order = m_activeButtons.empty() ? 1 : highest + 1;
    m_activeButtons.push_back(button);
    addRowAtIndex(button, m_activeButtons.size() - 1);
    // Set even if there was no custom order before, so from here on the rows follow the order they
    // are drawn in.
    customRowOrder = pinnableRowOrder();
    if (onRowAdded) {
        onRowAdded(name);
    }
    // Name the new row in place, once the row has settled on screen.
    QPointer<MultiRowTrackView> self(this);
    const int index = int(m_activeButtons.size()) - 1;
    QTimer::singleShot(50, this, [self, index] {
        // Rows may have been removed during the 50 ms, so the index is checked against both lists
        // before it is used.
        if (self && index < int(self->m_labels.size()) && index < int(self->m_activeButtons.size())) {
            self->beginInlineRename(index);
        }
    });
}

// Takes the rows with these labels away and returns their buttons, keyed by the index each had
// before the removal. restoreRows needs exactly those indices to put them back.
std::map<int, CustomTagButton> MultiRowTrackView::removeRows(const QSet<QString>& labels) {
    std::map<int, CustomTagButton> removed;
    std::set<int> indices;
    for (int i = 0; i < int(m_activeButtons.size()); ++i) {
        if (labels.contains(m_activeButtons[size_t(i)].label)) {
            removed.emplace(i, m_activeButtons[size_t(i)]);
            indices.insert(i);
        }
    }
    for (const QString& label : labels) {
        if (const CustomTagButton* preview = findButtonByLabel(m_previewButtons, label)) {
            // An older suspended copy goes first, so there is one per label. The preview is then
            // copied before it is erased, because the pointer leads into m_previewButtons.
            removeButtonByLabel(m_suspendedPreviewButtons, label);
            m_suspendedPreviewButtons.push_back(*preview);
            removeButtonByLabel(m_previewButtons, label);
        }
    }
    removeRowsLightweight(indices);
    return removed;
}

// Puts removed rows back in ascending order of index, so each one finds the rows before it in
// place. From A B C D with B and D removed, the map holds 1 and 3: B goes in at 1, giving A B C,
// then D at 3.
void MultiRowTrackView::restoreRows(const std::map<int, CustomTagButton>& rows) {
    for (const auto& [index, button] : rows) {
        // A label that has come back in the meantime keeps its present row, and its entry is
        // skipped.
        if (findButtonByLabel(m_activeButtons, button.label)) {
            continue;
        }
        if (const CustomTagButton* suspended = findButtonByLabel(m_suspendedPreviewButtons, button.label)) {
            m_previewButtons.push_back(*suspended);
            removeButtonByLabel(m_suspendedPreviewButtons, button.label);
        }
        // The list may have shrunk since the removal; an index past the end then appends the row.
        const size_t at = size_t(std::clamp(index, 0, int(m_activeButtons.size())));
        m_activeButtons.insert(m_activeButtons.begin() + ptrdiff_t(at), button);
        addRowAtIndex(button, at);
    }
}

// Removes rows, labels and buttons together, without touching tags or the store. The indices refer
// to the lists as they are on entry.
void MultiRowTrackView::removeRowsLightweight(const std::set<int>& indices) {
    // Goes from the highest index down, because each erase shifts what follows. For 1 and 3,
    // erasing 3 first leaves 1 correct; the other way round, row 3 would have moved to 2.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
        const int i = *it;
        if (i < 0 || i >= int(m_rows.size()) || i >= int(m_activeButtons.size())) {
            continue;
        }
        m_rows[size_t(i)]->hide();
        // Hidden at once but deleted from the event loop, so a row or label whose own event led
        // here isn't destroyed while it is still running.
        m_rows[size_t(i)]->deleteLater();
        m_rows.erase(m_rows.begin() + i);
        if (i < int(m_labels.size())) {
            m_labels[size_t(i)]->hide();
            m_labels[size_t(i)]->deleteLater();
            m_labels.erase(m_labels.begin() + i);
        }
        m_activeButtons.erase(m_activeButtons.begin() + i);
    }
    if (customRowOrder) {
        customRowOrder = pinnableRowOrder();
    }
    afterRowCountChange();
    updateSelectionVisualFeedback();
}

// The link between a tag and its row is the title, which must equal the row button's label. Tags
// that aren't button tags have no row.
std::optional<size_t> MultiRowTrackView::rowIndexOfTag(const VideoTag& tag) const {
    if (!TrackRowContent::isButtonTag(tag)) {
        return std::nullopt;
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->button().label == tag.title) {
            return i;
        }
    }
    return std::nullopt;
}

// Adds the tag to its row if there is one. With a store, a missing row is left to the scheduled
// refresh; without one, the button is looked up among the templates and given a row here.
void MultiRowTrackView::addButtonInstance(const VideoTag& tag) {
    if (const auto row = rowIndexOfTag(tag)) {
        m_rows[*row]->addButtonInstance(tag);
        return;
    }
    if (trackRowStore) {
        scheduleRefresh();
        return;
    }
    const auto button = TrackRowDiscovery::buttonForTag(tag, m_templateButtons);
    if (!button) {
        return;
    }
    // The button is noted as a preview before its row is added, replacing an earlier one with the
    // same label.
    if (button->kind != CustomTagButtonKind::label) {
        removeButtonByLabel(m_previewButtons, button->label);
        m_previewButtons.push_back(*button);
        addRowIfMissing(*button);
    }
    for (TagWindowTrackRow* row : m_rows) {
        if (row->button().id == button->id) {
            row->addButtonInstance(tag);
            break;
        }
    }
}

void MultiRowTrackView::refreshTagWindowRow(const VideoTag& tag) {
    if (const auto row = rowIndexOfTag(tag)) {
        m_rows[*row]->refreshInstances();
        updateSelectionVisualFeedback();
    }
}

// Re-reads the deleted tag's row and removes the row if that was its last tag. The refresh has to
// come first, or the row would still hold the deleted tag and never count as empty.
void MultiRowTrackView::handleTagDeleted(const VideoTag& tag) {
    if (!TrackRowContent::isButtonTag(tag)) {
        scheduleRefresh();
        return;
    }
    const auto row = rowIndexOfTag(tag);
    if (!row) {
        return;
    }
    m_rows[*row]->refreshInstances();
    if (m_rows[*row]->buttonInstances().empty()) {
        removeRowsLightweight({int(*row)});
    }
}

void MultiRowTrackView::handleTagsBatchDeleted(const std::vector<VideoTag>& tags) {
    QSet<QString> titles;
    for (const VideoTag& tag : tags) {
        if (TrackRowContent::isButtonTag(tag)) {
            titles.insert(tag.title);
        }
    }
    if (titles.isEmpty()) {
        scheduleRefresh();
        return;
    }
    // The emptied rows are only noted here and removed together after the loop, since erasing from
    // m_rows inside it would shift the indices and skip rows.
    std::set<int> emptied;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (titles.contains(m_rows[i]->button().label)) {
            m_rows[i]->refreshInstances();
            if (m_rows[i]->buttonInstances().empty()) {
                emptied.insert(int(i));
            }
        }
    }
    if (!emptied.empty()) {
        removeRowsLightweight(emptied);
    }
}

// Refreshes each affected row once, however many of its tags moved, and then brings the
// selection's looks up to date on the new boxes.
void MultiRowTrackView::handleTagsRetimed(const std::vector<VideoTag>& tags) {
    if (tags.empty()) {
        return;
    }
    QSet<QString> titles;
    for (const VideoTag& tag : tags) {
        titles.insert(tag.title);
    }
    for (TagWindowTrackRow* row : m_rows) {
        if (titles.contains(row->button().label)) {
            row->refreshInstances();
        }
    }
    updateSelectionVisualFeedback();
}

// Works out a row button for each restored tag, makes sure the store has those rows, refreshes the
// ones already drawn and then adds the missing ones.
void MultiRowTrackView::handleTagsBatchRestored(const std::vector<VideoTag>& tags) {
    std::vector<std::pair<VideoTag, CustomTagButton>> pairs;
    const std::optional<std::vector<TrackRow>> stored =
        trackRowStore ? std::optional<std::vector<TrackRow>>(trackRowStore->rows()) : std::nullopt;
    const std::vector<TagCategory> categories =
        m_tagManager ? m_tagManager->categories() : std::vector<TagCategory>{};
    for (const VideoTag& tag : tags) {
        if (TrackRowContent::isButtonTag(tag)) {
            pairs.emplace_back(
                tag, TrackRowDiscovery::rowButtonForRestored(tag, stored, m_templateButtons, categories));
        }
    }
    if (pairs.empty()) {
        return;
    }
    QSet<QString> restored;
    for (const auto& pair : pairs) {
        restored.insert(pair.second.label);
    }
    // Must come before any row is added: addRowIfMissing reads the store again, and its insertion
    // index should count the rows ensured here.
    if (trackRowStore) {
        for (const auto& [tag, button] : pairs) {
            trackRowStore->ensureRow(button.label, button.color, button.buttonStyle.textColor,
                                     int(button.order));
        }
    }
    // Only rows that already exist need this; the ones added below read their tags in
    // addRowAtIndex.
    for (TagWindowTrackRow* row : m_rows) {
        if (restored.contains(row->button().label)) {
            row->refreshInstances();
        }
    }
    QSet<QString> added;
    bool addedAny = false;
    for (const auto& [tag, button] : pairs) {
        if (!findButtonByLabel(m_activeButtons, button.label) && !added.contains(button.label)) {
            added.insert(button.label);
            addRowIfMissing(button);
            addedAny = true;
        }
    }
    if (addedAny && customRowOrder) {
        customRowOrder = pinnableRowOrder();
    }
    for (int i = 0; i < int(m_labels.size()); ++i) {
        applyLabelStyling(i);
    }
    updateSelectionVisualFeedback();
}

// Dims the boxes that don't match the search, judging each tag by its label names and notes. An
// empty query undims them all. Dimmed boxes are also passed over by tagAtContentPoint, so they
// don't answer a right click.
void MultiRowTrackView::applyLabelSearchFilter() {
    const SearchMatcher::Query query = m_tagManager ? m_tagManager->searchQuery() : SearchMatcher::Query();
    for (TagWindowTrackRow* row : m_rows) {
        auto& boxes = row->instanceViews();
        const auto& tags = row->buttonInstances();
        for (size_t i = 0; i < boxes.size() && i < tags.size(); ++i) {
            bool dimmed = false;
            if (!query.isEmpty) {
                std::vector<QString> texts;
                for (const AssignedTagLabel& label : tags[i].appliedLabels) {
                    texts.push_back(label.labelNameSnapshot);
                }
                const QString notes = tags[i].userNotes();
                if (!notes.isEmpty()) {
                    texts.push_back(notes);
                }
                // A tag with neither labels nor notes has nothing to match, so any query that
                // isn't empty dims it.
                dimmed = texts.empty() || !SearchMatcher::matches(query, texts);
            }
            if (boxes[i].isDimmedBySearch != dimmed) {
                boxes[i].isDimmedBySearch = dimmed;
                row->updateBox(i); // only boxes whose state changed are repainted
            }
        }
    }
}

// Puts the button at the end of the previews, replacing one with the same label, and gives it a
// row before any tag exists for it.
void MultiRowTrackView::registerButtonActivation(const CustomTagButton& button) {
    if (button.kind == CustomTagButtonKind::label) {
        return;
    }
    removeButtonByLabel(m_previewButtons, button.label);
    m_previewButtons.push_back(button);
    addRowIfMissing(button);
}

void MultiRowTrackView::forgetPreviewButton(const QString& label) {
    removeButtonByLabel(m_previewButtons, label);
    removeButtonByLabel(m_suspendedPreviewButtons, label);
}

// Drops the previews that have no tag on the timeline, and all suspended ones, so restoreRows
// can't bring those back as previews. A refresh is scheduled only if a live preview went.
void MultiRowTrackView::clearUnusedPreviewActivations() {
    const QSet<QString> titles = timelineTagTitles();
    m_suspendedPreviewButtons.clear();
    const size_t before = m_previewButtons.size();
    std::erase_if(m_previewButtons, [&](const CustomTagButton& b) { return !titles.contains(b.label); });
    if (m_previewButtons.size() != before) {
        scheduleRefresh();
    }
}
