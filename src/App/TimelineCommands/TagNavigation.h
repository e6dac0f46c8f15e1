#pragma once

#include "Platform/MediaTime.h"
#include "Tagging/VideoTag.h"
#include "Track/TagNavigationRule.h"
#include "Track/TagNavigationScope.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class MainWindowContext;

// Moving the playhead from tag to tag on the timeline (Tab, Shift+Tab, with or without tag ends),
// and the jump to one tag. The walk's scope and order are TagNavigationScope's and
// TagNavigationRule's; this feature feeds them the window's tags, selection and playhead and acts
// on their answers. It owns the list of boundaries it walks and where the last step landed. Main
// thread only; its deferred rebuild holds it weakly.
class TagNavigation : public QObject {
    Q_OBJECT
public:
    explicit TagNavigation(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // The tag the track edits now. Unset: none.
    std::function<std::optional<VideoTag>()> editedTagProvider;
    // A step landed on a tag (or found none): the tag the track edits from now on.
    std::function<void(const std::optional<VideoTag>& tag)> onEditedTagChanged;
    // The multi-source timeline's global seek; false when the project plays one file. Unset: false.
    std::function<bool(double globalSeconds)> continuousSeekProvider;
    // The window's committed seek of its player.
    std::function<void(Platform::MediaTime time)> onSeekPlayer;
    // The player holds a file that is not the project's video: the window loads the project's video
    // again at that place of the timeline and answers true. Unset: false.
    std::function<bool(double timelineSeconds)> projectVideoReloadProvider;

    struct NavigationState {
        qsizetype index = 0;
        qsizetype total = 0;
        std::optional<TagTimeBoundary> boundary;
    };
    void navigateToNextTag(bool includeEnds);
    void navigateToPreviousTag(bool includeEnds);
    // The timeline's selection holds a tag or a row: the navigation commands walk only then.
    bool isTagNavigationEngaged() const;
    // What the user is told when a step finds nothing selected to walk.
    static QString needsSelectionText();
    // Rebuilds the boundary list from the tags and the selection, and resets the index.
    void updateTagTimeBoundaries();
    NavigationState getCurrentNavigationState() const;
    const std::vector<TagTimeBoundary>& tagTimeBoundaries() const { return m_tagTimeBoundaries; }
    const TagNavigationScope& navigationScope() const { return m_navigationScope; }
    // Moves the player to a tag's start, paused.
    void jumpToTag(const VideoTag& tag);
    // The navigation list follows the tag store's edits: a burst of them (a category's tags removed
    // one by one) rebuilds it once, on the next turn of the event loop, unless a step rebuilt it
    // first. Run once the tag store is in place.
    void followTagEdits();

private:
    std::optional<VideoTag> editedTag() const;
    void setEditedTag(const std::optional<VideoTag>& tag);
    bool beginNavigationStep(bool forward);
    std::vector<TagTimeBoundary> walkedBoundaries(bool includeEnds) const;
    void landOnBoundary(const std::vector<TagTimeBoundary>& walked, qsizetype index);
    // The tag a step starts from (the editable one, else the one being edited); a single selected
    // tag is released first, so the tag the step lands on becomes the selection instead.
    std::optional<QUuid> takeNavigationCursor();
    void handleEmptyTagNavigation();
    void synchronizeNavigationSelectionOnly();
    void scheduleTagTimeBoundariesRebuild();
    bool seekToGlobalContinuous(double globalSeconds);
    void seekPlayer(Platform::MediaTime time);

    MainWindowContext& m_context;
    std::vector<TagTimeBoundary> m_tagTimeBoundaries;
    qsizetype m_currentNavigationIndex = 0;
    TagNavigationScope m_navigationScope = TagNavigationScope::everything();
    std::optional<TagNavigationScope> m_lastNavigationScope;
    std::optional<QUuid> m_lastNavigatedTagId;
    bool m_lastNavigatedBoundaryWasEnd = false;
    bool m_isNavigatingTags = false;
    bool m_tagTimeBoundariesStale = false;
};
