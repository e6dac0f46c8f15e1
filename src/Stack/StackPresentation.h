#pragma once

#include "Stack/StackTypes.h"
#include "Tagging/VideoTag.h"

#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

// What a presentation plays: stack items laid end to end on one total timeline starting at 0 s.
// Built from the stack (whole, or limited to selected rows or clips), from the tags selected on the
// timeline (as temporary clips) or from the whole video (one clip). Values and pure functions; the
// presentation asks for the item at a total time on every display tick (main thread).

// What the sequence was built from.
class StackPresentationSelectionScope {
public:
    enum class Kind { selectedRows, selectedItems, wholeStack, trackSelection, wholeVideo };

    static StackPresentationSelectionScope selectedRows(QSet<QUuid> rowIds);
    static StackPresentationSelectionScope selectedItems(QSet<QUuid> itemIds);
    static StackPresentationSelectionScope wholeStack() {
        return StackPresentationSelectionScope(Kind::wholeStack);
    }
    static StackPresentationSelectionScope trackSelection() {
        return StackPresentationSelectionScope(Kind::trackSelection);
    }
    static StackPresentationSelectionScope wholeVideo() {
        return StackPresentationSelectionScope(Kind::wholeVideo);
    }

    Kind kind() const { return m_kind; }
    // The row ids of selectedRows or the item ids of selectedItems; empty for the other kinds.
    const QSet<QUuid>& ids() const { return m_ids; }

    friend bool operator==(const StackPresentationSelectionScope&,
                           const StackPresentationSelectionScope&) = default;

private:
    explicit StackPresentationSelectionScope(Kind kind, QSet<QUuid> ids = {})
        : m_kind(kind)
        , m_ids(std::move(ids)) {}

    Kind m_kind;
    QSet<QUuid> m_ids;
};

struct StackPresentationItem {
    StackItem stackItem;
    double cumulativeStart = 0; // where the item begins on the total timeline, seconds

    // A clip's trim span, a stop frame's display duration, as stored (not clamped).
    double length() const { return stackItem.content.runningTime(); }

    friend bool operator==(const StackPresentationItem&, const StackPresentationItem&) = default;
};

struct StackPresentationSequence {
    struct Position {
        StackPresentationItem item;
        qsizetype index = 0;
        double localTime = 0; // seconds from the item's beginning
    };

    StackPresentationSelectionScope scope = StackPresentationSelectionScope::wholeStack();
    std::vector<StackPresentationItem> items;
    double initialTotalTime = 0; // where playback begins

    // The last item's start plus its length; 0 without items.
    double totalDuration() const;
    // The item playing at `totalTime` (clamped to 0 … totalDuration; not a number counts as 0): the
    // first item that ends after it, else the last. At a boundary the later item answers with local
    // time 0; a zero-length item answers only when it is the last.
    std::optional<Position> item(double totalTime) const;
    // What a presentation of part of the stack or the timeline says it plays ("Presenting the
    // selected clip only. …"); empty when it plays the whole stack or the whole video.
    QString scopeDescription() const;

    friend bool operator==(const StackPresentationSequence&, const StackPresentationSequence&) = default;
};

// The three ways of building a sequence; none when there is nothing to play.
namespace StackPresentationSequenceBuilder {

// The stack's items in layout order (rows top to bottom, items left to right): those of the selected
// rows when any row is selected, else the selected items when any is selected, else every item.
// Selected ids that match nothing give none, never the whole stack.
std::optional<StackPresentationSequence> build(const Stack& stack, const QSet<QUuid>& selectedItemIds,
                                               const QSet<QUuid>& selectedRowIds);

// The tags as clips: the rows named in `rowOrder` first, in that order, each sorted by start; then the
// tags of the other titles, sorted by start across titles. A tag without a positive duration plays
// 3 s. Each clip plays from its tag's own video; `videoURL` stands in for a tag that names none.
std::optional<StackPresentationSequence> buildFromTrack(const std::vector<VideoTag>& tags,
                                                        const QStringList& rowOrder, const QUrl& videoURL);

// The whole video as one clip, starting at `startAt` when that lies inside it (not in the last 0.1 s).
std::optional<StackPresentationSequence> buildFromWholeVideo(const QUrl& url, double duration,
                                                             double startAt);

// The length a tag plays for when presented.
inline constexpr double kDefaultTagLength = 3.0;

} // namespace StackPresentationSequenceBuilder
