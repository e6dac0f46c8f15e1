#pragma once

#include "Stack/StackTypes.h"
#include "Tagging/VideoTag.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AnnotationLayer;
class MainWindowContext;

// Split at the playhead, the note editors of a stack item and of a timeline tag, and the window's own
// drawing clipboard (never the system one). Main thread only; deferred answers hold the feature
// weakly.
class SplitAndNotes : public QObject {
    Q_OBJECT
public:
    explicit SplitAndNotes(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // A presentation runs or is starting: no split then. Unset: none runs.
    std::function<bool()> presentingProvider;
    // The clip the playhead commands act on: the selected clip, else the clip under the playhead.
    std::function<std::optional<QUuid>()> clipAtPlayheadProvider;
    // The playhead resolved to its source video and the time in it; none without a player.
    std::function<std::optional<std::pair<QUrl, double>>()> playheadSourceProvider;
    // The playhead measured from the start of a source on the project's joined timeline.
    std::function<std::optional<double>(const QUrl& source)> playheadLocalTimeProvider;
    // The timeline tag whose note the tag note editor edits (the boundary commands' tag).
    std::function<std::optional<VideoTag>()> noteTagProvider;

    // "Split Clip": cuts the clip the playhead commands act on at the playhead, measured on that
    // clip's own video. Several selected clips, presentation or a cut within 0.1 s of an end: nothing.
    void splitClipAtPlayhead();
    // The note editors of the single selected stack item and of the timeline's boundary tag.
    void editStackClipNote();
    void editTrackTagNote();
    // Replaces the user's part of a tag's notes ("Edit Note"); nothing when the tag is gone.
    void performTrackTagNoteEdit(const QUuid& tagId, const QString& note);
    // The drawing clipboard: copy answers whether it holds a drawing afterwards, paste whether a copy
    // was added.
    bool copySelectedAnnotation();
    bool pasteAnnotation();
    std::shared_ptr<const AnnotationLayer> annotationClipboard() const { return m_drawingClipboard; }

private:
    // Each paste lands this far from the copied drawing on both axes.
    static constexpr double kPasteOffset = 10;

    static bool sameFile(const QUrl& a, const QUrl& b);
    // Where an item stands: its row and its index there.
    static std::optional<std::pair<QUuid, qint64>> locateItem(const Stack& stack, const QUuid& itemId);
    // The item that undoing a split puts back: the left piece's clip stretched to the right piece's
    // end, with the left piece's note and labels. Made once, so that every undo restores the same id.
    static StackItem mergedItem(const StackItem& left, const StackItem& right);
    // A clipboard copy of a drawing: the whole layer (style, dash pattern, keys, aspect ratio), except
    // that a copied title is an ordinary text drawing, so a stop frame keeps a single title.
    static std::shared_ptr<AnnotationLayer> clipboardCopy(const AnnotationLayer& layer);

    MainWindowContext& m_context;
    std::shared_ptr<AnnotationLayer> m_drawingClipboard;
};
