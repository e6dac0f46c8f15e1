// Tags dragged out: to the stack, slid in time, copied to another row; and edge trims.
#include "Tagging/TagManager.h"
#include "Tagging/TrackRowCopy.h"
#include "Track/InstanceBoxText.h"
#include "Track/TrackRowContent.h"
#include "Track/TrackSelectionManager.h"
#include "Track/TrackStackTransfer.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/TagWindowTrackRow.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <algorithm>

#include <chrono>
#include <cmath>

namespace {
// Carries out the gestures that begin on a tag box: a Qt drag to the stack, a slide or row copy
// run by TrackTagDragController, and the trimming of an end. Slides and copies work on the ids in
// m_dragCarriedIds, recorded at the start and resolved to current tags at the commit. A trim lives
// in m_trim from beginTrim to endTrim or cancelTrim, with updateActiveTrimDrag in between. Trims
// are reported through callbacks, while slides and copies are written through m_tagManager. This
// clock is steady, so the probe's intervals do not jump when the system time is changed.
std::uint64_t trimClockNanoseconds() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}
} // namespace

// Grabbing a selected tag carries the whole selection, grabbing another one carries just that tag:
// with A and B selected, a drag from B takes both and a drag from C takes C alone. The selection
// itself is left as it was.
std::vector<VideoTag> MultiRowTrackView::draggedTags(const VideoTag& grabbed) const {
    std::vector<VideoTag> selected = m_selectionManager->getSelectedTags();
    const bool grabbedIsSelected = std::any_of(selected.begin(), selected.end(),
                                               [&](const VideoTag& tag) { return tag.id == grabbed.id; });
    return grabbedIsSelected ? selected : std::vector<VideoTag>{grabbed};
}

// Returns null when no tag can be resolved. Otherwise the caller receives the data without a
// parent and has to hand it to a QDrag, which then owns it.
QMimeData* MultiRowTrackView::makeStackDragData(const VideoTag& grabbed) const {
    std::vector<VideoTag> selected = draggedTags(grabbed);
    if (selected.size() == 1 && selected.front().id == grabbed.id) {
        selected.clear(); // an unselected box drags alone, as the fallback
    }
    QPointer<const MultiRowTrackView> self(this);
    const TrackStackTransfer::ResolvedSelection resolved = TrackStackTransfer::resolveSelection(
        selected, grabbed, canonicalTrackRowOrder(),
        [self](const VideoTag& tag) { return self ? self->globalTime(tag) : tag.timestamp; });
    if (resolved.tags.empty()) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(TrackStackTransfer::pasteboardType(),
                  TrackStackTransfer::encode(TrackStackTransfer::makeDragPayload(resolved)));
    return data;
}

// The data is made first, so a grab that resolves to nothing ends before a ghost is drawn or a
// drag is created.
void MultiRowTrackView::beginTrackToStackDrag(const VideoTag& grabbed, QPointF viewPoint) {
    if (m_stackDragActive) {
        return; // one drag to the stack at a time
    }
    QMimeData* data = makeStackDragData(grabbed);
    if (!data) {
        return;
    }
    const std::vector<VideoTag> tags = draggedTags(grabbed);
    const double stackWidth = stackRowWidthProvider ? stackRowWidthProvider() : 0;
    double pointsPerSecond = ghostPointsPerSecond();
    // Written as a negated comparison so that NaN becomes zero as well as negative values.
    if (!(pointsPerSecond >= 0)) {
        pointsPerSecond = 0;
    }
    // The ghost is fitted to the width of a stack row, less a tenth: 400 gives a budget of 360.
    // Without a known width the fixed fallback is used.
    const double budget = stackWidth > 0 ? stackWidth * 0.9 : TrackTagGhost::fallbackBudget;
    const TrackTagGhost::RowFit fit = TrackTagGhost::fittedPerRow(ghostPieces(tags), pointsPerSecond, budget);
    TrackTagGhost ghost;
    ghost.layout = TrackTagGhost::Layout::stacked;
    ghost.pieces = fit.shown;
    ghost.pointsPerSecond = pointsPerSecond;
    ghost.availableWidth = std::max(stackWidth, 0.0);
    // Pieces that did not fit are left out of the picture but still counted per row here; the drag
    // data holds the resolved tags regardless.
    ghost.hiddenByRow = fit.hidden;
    const QImage image = ghost.image(devicePixelRatioF());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(image));
    // Places the pointer at the middle of the ghost; the inset is added because the image has a
    // margin around the ghost's own size.
    drag->setHotSpot(QPoint(int(TrackTagGhost::imageInset + ghost.size().width() / 2), image.height() / 2));
    Q_UNUSED(viewPoint);
    // Must be set before exec, whose event loop can bring further requests here while the drag
    // runs. It is cleared once exec returns, whether the tags were dropped or not.
    m_stackDragActive = true;
    drag->exec(Qt::CopyAction); // runs its own event loop until the drop
    m_stackDragActive = false;
}

// Created on the first drag and then reused. The callbacks reach the view through a QPointer, so a
// commit that arrives after the view is gone does nothing.
TrackTagDragController& MultiRowTrackView::tagDragController() {
    if (!m_tagDragController) {
        m_tagDragController = std::make_unique<TrackTagDragController>(this);
        QPointer<MultiRowTrackView> self(this);
        m_tagDragController->onCommitSlide = [self](double seconds) {
            if (self) {
                self->commitTimeSlide(seconds);
            }
        };
        m_tagDragController->onCommitCopy = [self](const QString& label) {
            if (self) {
                self->commitRowCopy(label);
            }
        };
    }
    return *m_tagDragController;
}

// Starts a slide or a row copy. Nothing happens while another such drag runs, or when there is no
// row with a width and a length, since pixels could not then be converted to seconds.
void MultiRowTrackView::beginTrackTagDrag(TrackTagDragController::Mode mode, const VideoTag& grabbed,
                                          QPointF viewPoint) {
    TrackTagDragController& controller = tagDragController();
    if (controller.isDragging() || m_rows.empty()) {
        return;
    }
    const std::vector<VideoTag> tags = draggedTags(grabbed);
    const TagWindowTrackRow* first = m_rows.front();
    const double seconds = first->timelineSeconds();
    if (first->width() <= 0 || seconds <= 0 || tags.empty()) {
        return;
    }
    QPointer<MultiRowTrackView> self(this);
    TrackTagDragController::Context context;
    context.tags = tags;
    // A row 600 wide that shows 120 seconds gives 0.2 seconds per point, so a drag of 50 points
    // shifts by 10 seconds. The first row stands for all of them, which requires the rows to share
    // one scale.
    context.secondsPerPoint = seconds / first->width();
    // Asked per tag, since each may have its own limits; without a provider the shift is
    // unlimited.
    context.limits = [self](const VideoTag& tag) {
        return self && self->timeShiftLimitsProvider ? self->timeShiftLimitsProvider(tag)
                                                     : TrackTimeShift::Limits::none();
    };
    context.rowLabelAt = [self](QPointF point) { return self ? self->rowLabel(point) : std::nullopt; };
    const std::vector<TrackTagGhost::Piece> pieces = ghostPieces(tags);
    // The pieces are captured by value, so the ghost keeps its look even if tags change during the
    // drag.
    context.ghostPieces = [pieces] { return pieces; };
    context.ghostPointsPerSecond = ghostPointsPerSecond();
    context.ghostOriginX = ghostOriginX(tags, grabbed);
    context.previewShift = [self](const QSet<QUuid>& ids, double points) {
        if (self) {
            // The carried tags may sit in different rows, so each row is given the full set of
            // ids.
            for (TagWindowTrackRow* row : self->m_rows) {
                row->previewShift(ids, points);
            }
        }
    };
    context.endPreview = [self] {
        if (self) {
            for (TagWindowTrackRow* row : self->m_rows) {
                row->endPreviewShift();
            }
        }
    };
    // Recorded before the controller begins, because a commit reads this set. Ids are kept instead
    // of tags so that the commit works on the tags as they are by then.
    m_dragCarriedIds.clear();
    for (const VideoTag& tag : tags) {
        m_dragCarriedIds.insert(tag.id);
    }
    controller.begin(mode, viewPoint, std::move(context));
}

// Rows are compared in content coordinates, so the view point is converted first. Between rows or
// beyond them the answer is empty, meaning there is no row to copy to.
std::optional<QString> MultiRowTrackView::rowLabel(QPointF viewPoint) const {
    const QPointF point = contentPoint(viewPoint);
    for (const TagWindowTrackRow* row : m_rows) {
        if (QRectF(row->geometry()).contains(point)) {
            return row->button().label;
        }
    }
    return std::nullopt;
}

// A row's category is taken from the first tag that belongs to it. A row without tags therefore
// has none to offer, and the caller needs a fallback.
std::optional<QUuid> MultiRowTrackView::categoryId(const QString& label) const {
    if (!m_tagManager) {
        return std::nullopt;
    }
    for (const VideoTag& tag : m_tagManager->tags()) {
        if (TrackRowContent::belongsToRow(tag, label)) {
            return tag.categoryId;
        }
    }
    return std::nullopt;
}

// Makes at most one piece per tag, from the first row that shows it. Tags that no row shows are
// skipped, so the result can be shorter than the input or empty.
std::vector<TrackTagGhost::Piece> MultiRowTrackView::ghostPieces(const std::vector<VideoTag>& tags) const {
    std::vector<TrackTagGhost::Piece> pieces;
    for (const VideoTag& tag : tags) {
        for (const TagWindowTrackRow* row : m_rows) {
            const auto index = row->indexOfTag(tag.id);
            if (!index) {
                continue;
            }
            QStringList names;
            for (const QString& name : InstanceBoxText::labelNames(tag)) {
                if (!name.isEmpty()) {
                    names << name;
                }
            }
            TrackTagGhost::Piece piece;
            // The number in the text counts from one: the tag at index 0 of its row is shown as 1.
            piece.text = InstanceBoxText::displayText(int(*index) + 1, names);
            piece.rowLabel = row->button().label;
            piece.rowColor = row->button().color.toColor();
            // Time on the whole timeline, not within the tag's own video, so that tags from
            // different videos keep their distance in the ghost.
            piece.start = globalTime(tag.timestamp, tag.videoURL);
            // A tag without a duration, or with a negative one, becomes a piece of length zero.
            piece.duration = std::max(0.0, tag.duration.value_or(0));
            pieces.push_back(piece);
            break;
        }
    }
    return pieces;
}

// The inverse of secondsPerPoint: 600 wide for 120 seconds is 5 points per second. Zero means
// there is no usable scale.
double MultiRowTrackView::ghostPointsPerSecond() const {
    if (m_rows.empty() || m_rows.front()->timelineSeconds() <= 0) {
        return 0;
    }
    return m_rows.front()->width() / m_rows.front()->timelineSeconds();
}

// Finds where the ghost's left border belongs in the view so that the grabbed piece lies over its
// box. The ghost begins at the earliest carried tag: if the grabbed box is at x 300 and starts at
// 10 seconds, the earliest starts at 4 and the scale is 5 points per second, the origin is 300 - 6
// * 5 = 270.
double MultiRowTrackView::ghostOriginX(const std::vector<VideoTag>& tags, const VideoTag& grabbed) const {
    for (const TagWindowTrackRow* row : m_rows) {
        const auto frame = row->tagFrame(grabbed.id);
        if (!frame) {
            continue;
        }
        const double left = row->mapTo(this, frame->topLeft()).x();
        const std::vector<TrackTagGhost::Piece> pieces = ghostPieces(tags);
        if (pieces.empty()) {
            return left;
        }
        double earliest = pieces.front().start;
        for (const TrackTagGhost::Piece& piece : pieces) {
            earliest = std::min(earliest, piece.start);
        }
        return left - (globalTime(grabbed) - earliest) * ghostPointsPerSecond();
    }
    return 0;
}

// Needs a tag manager; both commits check for one before calling. Tags deleted during the drag
// drop out, and the order is the manager's, not that of the grab.
std::vector<VideoTag> MultiRowTrackView::carriedTags() const {
    // The tags the drag carried, as they are now, not whatever is selected at the release.
    std::vector<VideoTag> tags;
    for (const VideoTag& tag : m_tagManager->tags()) {
        if (m_dragCarriedIds.contains(tag.id)) {
            tags.push_back(tag);
        }
    }
    return tags;
}

// Called by the controller with the shift in seconds. The limits are asked for again here, so the
// plan follows the tags and limits at the time of the commit. An empty plan leaves the tags
// untouched and records no action.
void MultiRowTrackView::commitTimeSlide(double seconds) {
    if (!m_tagManager) {
        return;
    }
    const std::vector<VideoTag> tags = carriedTags();
    if (tags.empty()) {
        return;
    }
    QPointer<MultiRowTrackView> self(this);
    const auto moves = TrackTimeShift::plan(tags, seconds, [self](const VideoTag& tag) {
        return self && self->timeShiftLimitsProvider ? self->timeShiftLimitsProvider(tag)
                                                     : TrackTimeShift::Limits::none();
    });
    if (moves.empty()) {
        return;
    }
    const QString name =
        moves.size() == 1 ? QStringLiteral("Move Tag") : QStringLiteral("Move %1 Tags").arg(moves.size());
    // The moves go over in one call under one name, such as Move 3 Tags, rather than tag by tag.
    m_tagManager->applyTimeShift(moves, name);
}

void MultiRowTrackView::commitRowCopy(const QString& label) {
    if (!m_tagManager) {
        return;
    }
    const std::vector<VideoTag> tags = carriedTags();
    if (tags.empty()) {
        return;
    }
    // A target row that has no tags yet yields no category, so the copies then take that of the
    // first carried tag.
    const QUuid category = categoryId(label).value_or(tags.front().categoryId);
    const auto recipes = TrackRowCopy::plan(tags, label, category);
    if (recipes.empty()) {
        return;
    }
    m_tagManager->insertCopies(recipes, TrackRowCopy::actionName(int(recipes.size())));
}

// Takes view coordinates, unlike performUnifiedHitTest, and tests the frames themselves instead of
// the hit index.
std::optional<MultiRowTrackView::TrimHit> MultiRowTrackView::trimHit(QPointF viewPoint) const {
    const QPointF point = contentPoint(viewPoint);
    const auto row = TimelineGeometry::rowAt(point.y(), int(m_rows.size()));
    if (!row) {
        return std::nullopt;
    }
    const TagWindowTrackRow* target = m_rows[size_t(*row)];
    const QPointF local(point.x(), point.y() - TimelineGeometry::rowTop(*row));
    const auto& boxes = target->instanceViews();
    for (size_t j = 0; j < boxes.size() && j < target->buttonInstances().size(); ++j) {
        if (!boxes[j].frame.contains(local)) {
            continue;
        }
        const auto edge = boxes[j].trimEdge(local - boxes[j].frame.topLeft());
        if (!edge) {
            // The first frame that contains the point decides. If the point is not on one of its
            // ends the search stops, so an end of a later, overlapping box is not offered.
            return std::nullopt;
        }
        return TrimHit{*row, target->buttonInstances()[j], *edge};
    }
    return std::nullopt;
}

// Freezes what the trim is measured against: the original ends and the boundaries are read once,
// and each later update starts from them.
void MultiRowTrackView::beginTrim(const TrimHit& hit) {
    ActiveTrim trim;
    trim.rowIndex = hit.rowIndex;
    trim.tagId = hit.tag.id;
    trim.edge = hit.edge;
    trim.originalStart = hit.tag.timestamp;
    // The end is rounded to the nearest 1/600 second: a tag at 10 with a duration of 2.5009 ends
    // at 12.5009, or 7500.54 steps, which becomes 7501 steps and about 12.5017. A missing duration
    // makes the end equal to the start before rounding.
    trim.originalEnd = std::round((hit.tag.timestamp + hit.tag.duration.value_or(0)) * 600) / 600;
    trim.maxEnd = trimEndBoundary(hit.tag);
    trim.minStart = trimStartBoundary(hit.tag);
    trim.start = trim.originalStart;
    trim.end = trim.originalEnd;
    // Stored before the callbacks run, so the trim is already active when they are told of the tag
    // and then of the start.
    m_trim = trim;
    m_trimProbe = TrimDragProbe{};
    m_trimProbe.tagCount = m_tagManager ? int(m_tagManager->tags().size()) : 0;
    if (onTagSelectedForEditing) {
        onTagSelectedForEditing(hit.tag);
    }
    if (onTrackTrimStarted) {
        onTrackTrimStarted(trim.tagId, trim.originalStart, trim.originalEnd, trim.edge);
    }
}

// Rows can be rebuilt during a trim, so the stored index is checked again and the row must still
// hold the tag; null means the trim has lost its row.
TagWindowTrackRow* MultiRowTrackView::trimRow() const {
    if (!m_trim || m_trim->rowIndex < 0 || m_trim->rowIndex >= int(m_rows.size())) {
        return nullptr;
    }
    TagWindowTrackRow* row = m_rows[size_t(m_trim->rowIndex)];
    return row->indexOfTag(m_trim->tagId) ? row : nullptr;
}

// The delta is the whole distance from the press, not the step since the last move. Working from
// the original ends each time keeps rounding from adding up and lets the pointer return to the
// exact start.
void MultiRowTrackView::updateActiveTrimDrag(double deltaX) {
    if (!m_trim) {
        return;
    }
    TagWindowTrackRow* row = trimRow();
    if (!row) {
        cancelTrim(); // the row went away: nothing to trim against any more
        return;
    }
    const std::uint64_t started = trimClockNanoseconds();
    // One timeline length: the row spans the whole timeline, not only the current video.
    const double delta = deltaX / std::max(1, row->width()) * row->timelineSeconds();
    ActiveTrim& trim = *m_trim;
    if (trim.edge == TrackTrimEdge::end) {
        trim.start = trim.originalStart;
        // Keeps at least 0.1 seconds of the tag: for 10 to 12, a delta of -5 asks for 7 and gets
        // 10.1. The boundary is applied last, so it wins if the two limits conflict.
        trim.end = std::min(std::max(trim.originalEnd + delta, trim.originalStart + 0.1), trim.maxEnd);
    } else {
        trim.end = trim.originalEnd;
        // The same rule mirrored: for 10 to 12, a delta of 5 asks for 15 and the start stops at
        // 11.9, with minStart applied last.
        trim.start = std::max(std::min(trim.originalStart + delta, trim.originalEnd - 0.1), trim.minStart);
    }
    // The row is redrawn before the listener is told, and a time is taken between the two so that
    // the probe can tell their costs apart.
    row->applyTrimPreview(trim.tagId, trim.start, trim.end);
    const std::uint64_t previewed = trimClockNanoseconds();
    if (onTrackTrimChanged) {
        onTrackTrimChanged(trim.tagId, trim.start, trim.end, trim.edge);
    }
    m_trimProbe.record(started, previewed, trimClockNanoseconds());
}

// Applies the release position first, so that the committed times match where the button was let
// go even if no move was delivered there.
void MultiRowTrackView::endTrim(double deltaX) {
    if (!m_trim) {
        return;
    }
    updateActiveTrimDrag(deltaX);
    if (!m_trim) {
        return; // cancelled by the update
    }
    // Copied and cleared before the callback, so the listener finds no trim running and a
    // cancelTrim from inside it has no effect.
    const ActiveTrim trim = *m_trim;
    m_trim.reset();
    if (onTrackTrimEnded) {
        onTrackTrimEnded(trim.tagId, trim.start, trim.end, trim.edge);
    }
    m_trimProbe.report();
}

// Ends the trim without calling onTrackTrimEnded, so the listener gets no times to commit. A
// second call does nothing, which lets several paths cancel without coordinating.
void MultiRowTrackView::cancelTrim() {
    if (!m_trim) {
        return;
    }
    // The id is needed after the reset, which destroys the trim that holds it.
    const QUuid id = m_trim->tagId;
    m_trim.reset();
    if (onTrackTrimCancelled) {
        onTrackTrimCancelled(id);
    }
}
