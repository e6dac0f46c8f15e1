#pragma once

#include "Shared/DropImports.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class MainWindowContext;
class VideoReorderViewController;

// Opening videos: the open panel, the routing of the chosen files (into this window while it shows
// no video, otherwise into a new project window, and only the files that can be read), the reorder
// sheet for several videos, and the files that came with the videos, imported once the video's
// duration is known. Owns those waiting files. Main thread only; panels and reads in flight hold the
// feature weakly.
class VideoOpening : public QObject {
    Q_OBJECT
public:
    // Files that came with videos, imported once the first video's duration is known.
    using PendingImports = DropImports;

    explicit VideoOpening(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // Opens a new, untitled project window (made, shown and registered by the shell) and gives its
    // video opening; unset or null: videos cannot open in a new window.
    std::function<VideoOpening*()> newProjectWindowProvider;
    // Imports the files that came with videos (and files the system hands over); installed by the
    // window's interchange. Unset: they are dropped.
    std::function<void(const PendingImports& imports)> processDropImports;
    // Offers a tag list found beside the loaded video; installed by the window's interchange.
    std::function<void()> offerSiblingTagListIfPresent;
    // The window's one way footage in (`isNewProject`: chosen for this window).
    std::function<void(const QUrl& url, bool isNewProject)> onLoadVideo;
    // Several videos into the window's project as one timeline.
    std::function<void(const QList<QUrl>& urls)> onOpenVideosAsTimeline;

    // The Open Video command: a free-standing panel, then handleOpenedVideoURLs.
    void openVideo();
    // Into this window while it shows no video, else into a new project window.
    void handleOpenedVideoURLs(const QList<QUrl>& urls);
    void openVideosInNewWindow(const QList<QUrl>& urls, std::optional<PendingImports> pendingImports);
    // Shows the reorder sheet on this window and hands the arranged list on; a cancel drops the
    // pending imports.
    void presentReorderSheet(const QList<QUrl>& urls,
                             std::function<void(const QList<QUrl>& urls)> completion);
    // The reorder sheet on screen, if any.
    VideoReorderViewController* reorderSheet() const;

    // The files waiting for the shown video's duration.
    const std::optional<PendingImports>& pendingDropImports() const { return m_pendingDropImports; }
    void setPendingDropImports(const std::optional<PendingImports>& imports) {
        m_pendingDropImports = imports;
    }
    // The shown video's duration is known: the files waiting are imported, or when none wait, the tag
    // list beside the video is offered.
    void shownVideoDurationKnown();

private:
    // Opens in a new window only the videos that can be read; the others are said here.
    void openReadableVideosInNewWindow(const QList<QUrl>& urls);

    MainWindowContext& m_context;
    std::optional<PendingImports> m_pendingDropImports;
};
