#pragma once

#include "Platform/MediaTime.h"
#include "Shared/SourceGroup.h"
#include "Tagging/VideoTag.h"
#include "Track/SelectionLoop.h"
#include "Track/SelectionScopeTracker.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class MainWindowContext;

// Playback confined to the selected tags: the loop jumps from the end of one selected stretch to the
// start of the next on the player's tick, and frame steps and scrubbing move through the stretches as
// if they were one clip. SelectionLoop decides; this feature reads the window and seeks. It owns the
// loop and the scope it keeps between ticks. Main thread only; seek completions hold it weakly.
class SelectionLoopPlayback : public QObject {
    Q_OBJECT
public:
    explicit SelectionLoopPlayback(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // The multi-source timeline's global seek; false when the project plays one file. Unset: false.
    std::function<bool(double globalSeconds)> continuousSeekProvider;

    // The scope follows the tag store's edits; run once the tag store is in place.
    void followTagEdits();
    // The scope of the selected tags. Kept between ticks: rebuilt in full when the selection, the
    // row order or the videos change, and otherwise updated for just the tags the store reports edited.
    const SelectionScope& buildSelectionScope() const;
    // The playback tick: jumps to the next selected stretch when the current one ends.
    void advanceSelectionLoopIfNeeded(Platform::MediaTime currentTime);
    // Skips inside the selected stretches; false when the selection does not confine playback.
    bool performScopedSeek(double deltaSeconds);
    const SelectionLoop& selectionLoop() const { return m_selectionLoop; }

private:
    // What the last scope was built from: a tick whose inputs are unchanged reuses it instead of
    // walking every tag again. The sets are implicitly shared, so an unchanged one compares at once.
    struct SelectionScopeInputs {
        QSet<QUuid> tagIds;
        QSet<QString> rows;
        QStringList rowOrder;
        std::optional<QUrl> videoURL;
        std::optional<SourceGroup> group;
        std::optional<SourceGroup> timelineGroup;
        std::optional<QUrl> timelineVideoURL;
        double timelineDuration = 0;
        friend bool operator==(const SelectionScopeInputs&, const SelectionScopeInputs&) = default;
    };
    bool seekToGlobalContinuous(double globalSeconds);
    // Tag edits since the scope was last made, as the store reported them (none: deleted). A write
    // that reported nothing, or too many edits, makes the next scope a full rebuild.
    void noteTagWrite();
    void noteTagsEdited(const std::vector<VideoTag>& tags, bool deleted);

    MainWindowContext& m_context;
    SelectionLoop m_selectionLoop;
    mutable std::vector<std::pair<QUuid, std::optional<VideoTag>>> m_pendingTagEdits;
    mutable bool m_tagWriteUnreported = false;
    mutable bool m_scopeNeedsFullBuild = true;
    mutable std::optional<SelectionScopeInputs> m_lastScopeInputs;
    mutable SelectionScope m_lastScope;
    mutable SelectionScopeTracker m_scopeTracker;
};
