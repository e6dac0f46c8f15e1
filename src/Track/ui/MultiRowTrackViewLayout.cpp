// Rows: which buttons get one, building them, laying them out, zoom.
#include "Controls/ui/ColumnDividerView.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowContent.h"
#include "Track/TrackRowDiscovery.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/FrozenTagColumnView.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalPlayhead.h"
#include "Track/ui/ProfessionalTrackHeader.h"
#include "Track/ui/TagWindowTrackRow.h"

#include <QHash>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>

// Works out which buttons get a timeline row, builds a row and a label for each, and keeps them
// placed as the order, column width and zoom change. updateLayout() is the full rebuild: it
// recomputes the active buttons, replaces all widgets and fills the rows with tags. Reordering,
// column changes and zooming reuse the existing widgets instead. Buttons, rows and labels are
// paired by index across three lists, so a change to one must be matched in the others. Zooming
// keeps a chosen time in place by turning it into a scroll fraction.
void MultiRowTrackView::setTemplateButtons(const std::vector<CustomTagButton>& buttons) {
    m_templateButtons = buttons;
    updateLayout();
}

// Gathers the inputs and leaves the choice and order of rows to TrackRowDiscovery. Without a tag
// manager or video, only the template, the previews and the custom order are passed on.
void MultiRowTrackView::updateActiveButtons() {
    TrackRowDiscovery::Inputs inputs;
    inputs.hasTagManager = m_tagManager != nullptr;
    inputs.videoURL = m_videoURL;
    inputs.templateButtons = m_templateButtons;
    inputs.previewButtons = m_previewButtons;
    inputs.customRowOrder = customRowOrder;
    if (m_tagManager && m_videoURL) {
        // With a row store, the stored rows are passed along with the titles of tags shown on this
        // timeline. Without one, all tags and categories are handed over instead.
        if (trackRowStore) {
            inputs.storedRows = trackRowStore->rows();
            for (const VideoTag& tag : m_tagManager->tags()) {
                if (sourceCache().shows(tag)) {
                    inputs.timelineTitles.insert(tag.title);
                }
            }
        } else {
            inputs.tags = m_tagManager->tags();
            inputs.categories = m_tagManager->categories();
        }
    }
    m_activeButtons = TrackRowDiscovery::activeButtons(inputs);
}

// Builds one row as a child of the content view and wires its callbacks to this view. The row is
// not added to m_rows here; the caller does that, in button order.
TagWindowTrackRow* MultiRowTrackView::createTagWindowRow(const CustomTagButton& button, double y,
                                                         int rowIndex) {
    auto* row = new TagWindowTrackRow(button, m_content);
    row->setGeometry(0, int(y), m_content->width(), int(TimelineGeometry::kRowHeight));
    row->tagManager = m_tagManager;
    row->rowIndex = rowIndex;
    row->selectionManager = m_selectionManager.get();
    row->sourceGroup = m_sourceGroup;
    row->duration = m_duration;
    row->zoomLevel = m_zoomLevel;
    row->videoURL = m_videoURL;
    row->setupRowBackground();
    // The callbacks hold a guarded pointer, so a row that outlives the view calls nothing.
    QPointer<MultiRowTrackView> self(this);
    row->onInstanceClicked = [self](const VideoTag& tag) {
        if (self && self->onTagClicked) {
            self->onTagClicked(tag);
        }
    };
    row->onInstanceSelected = [self](const VideoTag& tag) {
        if (self && self->onSeekRequested) {
            // The tag's own time is converted to the global timeline before seeking; the seek
            // callback below passes its time on unchanged.
            self->onSeekRequested(MediaTime::fromSeconds(self->globalTime(tag), 600));
        }
    };
    row->onSeekRequested = [self](MediaTime time) {
        if (self && self->onSeekRequested) {
            self->onSeekRequested(time);
        }
    };
    // Drag requests carry the content view's mouse event.
    row->onInstanceDragRequested = [self](const VideoTag& tag, QMouseEvent* event) {
        if (self) {
            // The event position is relative to the content view, which scrolls, while the drag
            // starts in this view's coordinates.
            self->beginTrackToStackDrag(tag, self->m_content->mapTo(self.data(), event->position()));
        }
    };
    row->onInstanceTimeSlideRequested = [self](const VideoTag& tag, QMouseEvent* event) {
        if (self) {
            self->beginTrackTagDrag(TrackTagDragController::Mode::slide, tag,
                                    self->m_content->mapTo(self.data(), event->position()));
        }
    };
    row->onInstanceRowCopyRequested = [self](const VideoTag& tag, QMouseEvent* event) {
        if (self) {
            self->beginTrackTagDrag(TrackTagDragController::Mode::copyToRow, tag,
                                    self->m_content->mapTo(self.data(), event->position()));
        }
    };
    // A child created after its parent is already visible stays hidden until it is shown.
    row->show();
    return row;
}

// Removes every row and label widget but leaves m_activeButtons alone, so callers must rebuild the
// rows or clear the buttons too.
void MultiRowTrackView::clearRowsAndLabels() {
    // A row that was left without a button is removed too: nothing orphaned stays in the content.
    for (QObject* child : m_content->children()) {
        if (auto* row = dynamic_cast<TagWindowTrackRow*>(child)) {
            // Hidden now because deletion waits for the event loop. Deleting at once would change
            // the child list during this loop, and could destroy a row whose callback is still
            // running.
            row->hide();
            row->deleteLater();
        }
    }
    m_rows.clear();
    for (TrackRowLabel* label : m_labels) {
        label->hide();
        label->deleteLater();
    }
    m_labels.clear();
}

// Rebuilds all rows and labels from the current buttons and tags. The order matters: previews are
// read from the old rows before those are cleared, and the sizes are set before the new rows take
// their width from the content.
void MultiRowTrackView::updateLayout() {
    updateActiveButtons();
    // Running recording previews carry over to the new row of the same label.
    QHash<QString, TagWindowTrackRow::PreviewSnapshot> previews;
    for (const TagWindowTrackRow* row : m_rows) {
        if (const auto snapshot = row->previewSnapshot()) {
            previews.insert(row->button().label, *snapshot);
        }
    }
    clearRowsAndLabels();
    const TimelineGeometry g = geometry();
    const int count = int(m_activeButtons.size());
    // At least as tall as the visible area, so clicks below the last row reach the rows' handler.
    m_content->resize(
        int(std::lround(std::max(0.0, g.contentWidth()))),
        std::max(int(TimelineGeometry::contentHeight(count)), m_scrollArea->viewport()->height()));
    m_labelColumn->sheet()->resize(
        m_labelColumn->width(),
        std::max(m_labelColumn->height(), int(TimelineGeometry::contentHeight(count))));
    // One pass over the store for all rows; each row takes its sorted share.
    QHash<QString, std::vector<VideoTag>> byRow;
    // Without a tag manager or video the rows are still built, but stay empty.
    const bool canFill = m_tagManager && m_videoURL;
    if (canFill) {
        byRow = TrackRowContent::tagsByRow(m_tagManager->tags(), sources());
    }
    for (int i = 0; i < count; ++i) {
        const CustomTagButton& button = m_activeButtons[size_t(i)];
        const double y = TimelineGeometry::rowTop(i);
        TagWindowTrackRow* row = createTagWindowRow(button, y, i);
        if (canFill) {
            // A label without tags is missing from the map and yields an empty list.
            row->setInstances(byRow.value(button.label));
        }
        // Matched by label, since indexes may have shifted. A preview whose label no longer has a
        // row ends here.
        if (const auto preview = previews.find(button.label); preview != previews.end()) {
            row->startPreviewInstance(preview->anchor, preview->current);
            if (!preview->labels.isEmpty()) {
                row->updatePreviewLabels(preview->labels);
            }
        }
        m_rows.push_back(row);
        auto* label = new TrackRowLabel(button, m_labelColumn->sheet());
        label->rowIndex = i;
        label->setGeometry(0, int(y), m_labelColumn->width(), int(TimelineGeometry::kRowHeight));
        label->show();
        m_labels.push_back(label);
    }
    // Records the width these rows were built for; updateLayoutForZoom() keeps it up to date
    // later.
    m_lastLaidOutContentWidth = g.contentWidth();
    placeSubviews();
    updateSelectionVisualFeedback();
}

// Gives each widget its index and matching position together, so a moved row does not keep
// reporting its old place.
void MultiRowTrackView::placeRowsAndLabels() {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->rowIndex = int(i);
        m_rows[i]->setGeometry(0, int(TimelineGeometry::rowTop(int(i))), m_content->width(),
                               int(TimelineGeometry::kRowHeight));
    }
    for (size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->rowIndex = int(i);
        m_labels[i]->setGeometry(0, int(TimelineGeometry::rowTop(int(i))), m_labelColumn->width(),
                                 int(TimelineGeometry::kRowHeight));
    }
}

// Brings the existing widgets into the order of the buttons without rebuilding them, so rows keep
// their tags and previews. Without a custom order the buttons keep their present order.
void MultiRowTrackView::reorderExistingRows() {
    if (customRowOrder) {
        // The order is applied to the buttons first, because the order saved to the store below is
        // meant to be the one shown.
        TrackRowDiscovery::applyCustomOrder(m_activeButtons, *customRowOrder);
        if (trackRowStore) {
            trackRowStore->applyShownOrder(pinnableRowOrder()); // saved as drawn
        }
    }
    // Labels are unique among the active buttons, so each row and label is found once; duplicates
    // in a template never share one view (the later one is left for the next rebuild to remove).
    QHash<QString, TagWindowTrackRow*> rowsByLabel;
    QHash<QString, TrackRowLabel*> labelsByLabel;
    for (TagWindowTrackRow* row : m_rows) {
        if (!rowsByLabel.contains(row->button().label)) {
            rowsByLabel.insert(row->button().label, row);
        }
    }
    for (size_t i = 0; i < m_labels.size() && i < m_rows.size(); ++i) {
        if (!labelsByLabel.contains(m_rows[i]->button().label)) {
            // A label is found through the row at the same index, so this must run before m_rows
            // is replaced.
            labelsByLabel.insert(m_rows[i]->button().label, m_labels[i]);
        }
    }
    std::vector<TagWindowTrackRow*> rows;
    std::vector<TrackRowLabel*> labels;
    for (const CustomTagButton& button : m_activeButtons) {
        // take() also removes the entry, so a second button with the same label finds no widget
        // and two places never share one.
        if (TagWindowTrackRow* row = rowsByLabel.take(button.label)) {
            rows.push_back(row);
        }
        if (TrackRowLabel* label = labelsByLabel.take(button.label)) {
            labels.push_back(label);
        }
    }
    // A label keeps one row: a duplicate button is dropped, and every view left without a button
    // (a duplicate's, or one whose label went) is removed rather than left orphaned.
    QSet<QString> seen;
    // Keeps the first of equal labels: A, B, A becomes A, B, matching the widgets collected above.
    std::erase_if(m_activeButtons, [&](const CustomTagButton& button) {
        const bool duplicate = seen.contains(button.label);
        seen.insert(button.label);
        return duplicate;
    });
    for (TagWindowTrackRow* row : m_rows) {
        // Rows not taken over go away here, while m_rows still holds the old list; after the move
        // below they could no longer be found.
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) {
            row->hide();
            row->deleteLater();
        }
    }
    for (TrackRowLabel* label : m_labels) {
        if (std::find(labels.begin(), labels.end(), label) == labels.end()) {
            label->hide();
            label->deleteLater();
        }
    }
    m_rows = std::move(rows);
    m_labels = std::move(labels);
    placeRowsAndLabels();
    for (int i = 0; i < int(m_labels.size()); ++i) {
        // Styling goes by index, so it is applied again once the labels have their new places.
        applyLabelStyling(i);
    }
}

// Empties widgets and buttons together, so the lists stay in step with no rows at all.
void MultiRowTrackView::clearPreviousVideoRows() {
    clearRowsAndLabels();
    m_activeButtons.clear();
    clearAllSelections();
    placeSubviews();
}

// Changes widths only: zoom is horizontal, so heights and vertical positions stay. The content is
// resized first because each row copies its width.
void MultiRowTrackView::updateLayoutForZoom() {
    const TimelineGeometry g = geometry();
    const double width = std::max(0.0, g.contentWidth());
    m_content->resize(int(std::lround(width)), m_content->height());
    for (TagWindowTrackRow* row : m_rows) {
        row->resize(m_content->width(), row->height());
        row->updateZoomLayout(m_zoomLevel);
    }
    m_lastLaidOutContentWidth = width;
    // The playhead spans the visible track, not the zoomed content: a view 1000 wide with a 200
    // column gives 800 at any zoom.
    m_playhead->setTrackWidth(this->width() - labelColumnWidth());
}

void MultiRowTrackView::updateColumnWidth(double width) {
    Q_UNUSED(width); // the divider holds the width; placement reads it
    // Must come first: the labels and the sheet below copy the column's new width.
    placeSubviews();
    for (TrackRowLabel* label : m_labels) {
        label->resize(m_labelColumn->width(), label->height());
    }
    m_labelColumn->sheet()->resize(m_labelColumn->width(), m_labelColumn->sheet()->height());
    // A wider column leaves less room for the track, so the content and rows are sized again even
    // though the zoom is unchanged.
    updateLayoutForZoom();
}

// Depends on the visible track width and the duration, so the limit is computed on each call
// rather than stored.
double MultiRowTrackView::dynamicMaxZoom() const {
    return TimelineGeometry::dynamicMaxZoom(width() - labelColumnWidth(), timelineDuration().seconds());
}

// Zooms so that anchorTime stays at anchorViewX. Without an anchor time the current time is used;
// without a position the choice is left to zoomScrollFraction().
void MultiRowTrackView::setZoomLevel(double zoom, std::optional<double> anchorTime,
                                     std::optional<double> anchorViewX) {
    // Below 1 is raised to 1, so 0.4 becomes 1. std::clamp requires the upper limit to be no less
    // than 1.
    const double z = std::clamp(zoom, 1.0, dynamicMaxZoom());
    // An unchanged zoom returns before the callback, so an owner that sets the same value again
    // from onZoomChanged does not loop.
    if (z == m_zoomLevel) {
        return;
    }
    // Computed before m_zoomLevel changes: the present geometry says where things are now, and z
    // is passed in as the target.
    const double fraction =
        geometry().zoomScrollFraction(z, anchorTime.value_or(m_currentTime.seconds()), anchorViewX);
    // Raised while the content is resized and scrolled, and lowered before the final offset goes
    // to the header and playhead.
    m_isZoomAnimationActive = true;
    m_zoomLevel = z;
    m_scrollOffset = fraction;
    m_header->setZoomLevel(z);
    m_playhead->setZoomLevel(z);
    updateLayoutForZoom();
    const double track = width() - labelColumnWidth();
    // The fraction covers the hidden part only: content 3000 wide on a 1000 track at 0.25 scrolls
    // to 500. At zoom 1, or when everything fits, the scroll is 0.
    setScrollX(z > 1 && track < m_content->width() ? fraction * (m_content->width() - track) : 0);
    m_isZoomAnimationActive = false;
    m_header->setScrollOffset(m_scrollOffset);
    m_playhead->setScrollOffset(m_scrollOffset);
    updateSelectionVisualFeedback();
    if (onZoomChanged) {
        onZoomChanged(m_zoomLevel);
    }
}

void MultiRowTrackView::setZoomLevelPinnedToPlayhead(double zoom) {
    const TimelineGeometry g = geometry();
    // Without a duration the position below would divide by zero, so the default anchor is used.
    if (g.duration <= 0 || g.trackWidth() <= 0) {
        setZoomLevel(zoom, std::nullopt, std::nullopt);
        return;
    }
    const double now = m_currentTime.seconds();
    // The playhead's place in the view: its place in the content, less the scrolled part, plus the
    // label column. At 10 of 100 s, with content 4000, scroll range 3000, offset 0.1 and column
    // 150, that is 400 - 300 + 150 = 250.
    const double x =
        g.contentWidth() * (now / g.duration) - m_scrollOffset * g.scrollRange() + g.labelColumnWidth;
    setZoomLevel(zoom, now, x);
}

// The factor multiplies the current zoom, so successive pinch steps build on each other. The time
// under the fingers is read before the zoom changes and then held at viewX.
void MultiRowTrackView::applyPinch(double magnification, double viewX) {
    setZoomLevel(TimelineGeometry::pinchFactor(magnification) * m_zoomLevel, timeForPosition(viewX), viewX);
}
