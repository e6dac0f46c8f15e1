#pragma once

#include "Shared/SourceGroup.h"
#include "Tagging/ImportAnchor.h"
#include "Tagging/InterchangeDialogs.h"
#include "Tagging/TagExportData.h"
#include "Tagging/TagImportPlan.h"
#include "Tagging/TagListReadControl.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class ProjectDocument;
class TagManager;
class TrackRowStore;
namespace Platform {
class SerialQueue;
}

// The project window's road for tags from other files: our sealed track files and other tools' tag
// lists (instance XML, CSV, ".duvovuve"), from the File menu, dropped files, files the system hands
// over, and a ".duvovuve" found beside a newly loaded video. A file is read and parsed on a worker
// queue; back on the main thread the user chooses in the alignment dialog where the tags land, and
// only then does the tag store change: one undoable step, with the missing timeline rows. A large
// import's tags are worked out on the worker queue too, under a progress sheet with Cancel.
//
// Every import that takes a completion calls it exactly once, after its tags came in or after the
// dialog or alert that ended it, so a chain of dropped files can go on. One per window (made by the
// window's interchange, App/Interchange/WindowInterchange, which fills its Context); main thread.
class TagImportCommands : public QObject {
    Q_OBJECT
public:
    // What the window shares with its imports; set once, before the first command.
    struct Context {
        std::shared_ptr<TagManager> tagManager;
        // The window's rows; none leaves the rows alone.
        TrackRowStore* trackRowStore = nullptr;
        std::function<ProjectDocument*()> documentProvider;
        // The video the window shows; none while no video is loaded.
        std::function<std::optional<QUrl>()> currentVideoProvider;
        // The player's time in seconds on the project's timeline; 0 without a player.
        std::function<double()> playheadProvider;
        // Shows the timeline again and redraws it after tags came in.
        std::function<void()> refreshTimeline;
        std::shared_ptr<InterchangeDialogs> dialogs;
    };

    explicit TagImportCommands(Context context);
    ~TagImportCommands() override;

    // File ▸ Import ▸ "Track (.zentu-track)…" and "Tags from File…": a panel, then the import.
    void importTrack();
    void importFromXML();
    // The imports themselves; `completion` (may be empty) runs exactly once.
    void importTrackFile(const QString& path, std::function<void()> completion = {});
    void importTagDataFile(const QString& path, std::function<void()> completion = {});
    // Once per window: offers the tagged events of "<video path>.duvovuve" when the project has no
    // tags yet, imported at their own times.
    void offerSiblingTagListIfPresent();
    bool didOfferSiblingTagList() const { return m_didOfferSibling; }
    // A sibling up to this size that starts like a ".duvovuve" file is read before it is offered, so
    // that the offer can say how many events it carries; any other is offered unread.
    static constexpr qint64 kSiblingReadBytes = qint64(1) << 20;

    // Adds the tags with the anchor's offset, the missing rows, refreshes the timeline and tells,
    // by count, how many tags had to be fitted and how many were left out, with `readNotice` (what
    // the reader left out of the file; may be empty). The one place the tag store changes.
    // An import that, with the project's own tags, comes to kBackgroundTags or more is worked out
    // on the worker queue under a progress sheet whose Cancel leaves the project as it was; a
    // smaller one is added at once. `completion` (may be empty) runs exactly once, after the tags
    // came in or the import ended without them.
    void performTrackImport(const TagExportData& data, const ImportAnchor& anchor, const QUrl& targetVideoURL,
                            const QString& readNotice = {}, std::function<void()> completion = {});
    static constexpr size_t kBackgroundTags = 20'000;

    void presentImportFailureAlert(const QString& what, const QString& detail);
    void presentOpenVideoFirstAlert(const QString& text);

    // "A track needs footage to attach to. Open a video before importing tags."
    static const QString& needsFootageText();
    // "The file is unreadable or isn’t a valid Zentu file. Nothing was changed."
    static const QString& unreadableFileText();
    // Told when the tags of an import could not be saved with the project's own.
    static const QString& tooManyTagsText();

private:
    using Completion = std::function<void()>;
    // Read data travels between the threads and the dialogs without copies.
    using Data = std::shared_ptr<const TagExportData>;
    // Runs on the worker queue; the control carries progress and cancel.
    using Parse = std::function<TagExportData(TagListReadControl*)>;
    // The candidates are there when the read was asked to list them.
    using OnRead = std::function<void(const Data& data, const SharedImportAnchorCandidates& candidates,
                                      const TagListReadControl& read)>;
    // A read that lists the alignment sheet's candidates too, placed by `group` (the import source
    // group, taken on the main thread when the read starts).
    struct Listing {
        std::optional<SourceGroup> group;
    };
    // A copy of the store's lists for work on the worker queue.
    struct HeldTags {
        std::vector<TagCategory> categories;
        std::vector<VideoTag> tags;
    };
    // One import on its way into the store, once the user chose where it lands.
    struct Addition {
        Data data;
        QUrl target;
        double offset = 0;
        std::optional<SourceGroup> group;
        QString readNotice;
    };

    // A progress sheet titled `title` whose Cancel cancels `control`; the control's progress moves
    // it. None where the dialogs show none.
    std::shared_ptr<InterchangeDialogs::Progress>
    showJobProgress(const QString& title, const std::shared_ptr<TagListReadControl>& control);
    // Parses on the worker queue under a progress sheet with Cancel; with `fitOn`, there too checks
    // that the project can still be saved with the tags on that video; with `listing`, there too
    // lists the alignment sheet's candidates, so that the main thread only shows them. Back on the
    // main thread, while this object lives and the user did not cancel: `onRead`, the alert of a
    // list past what a project keeps, or `onFailure`; then `finally` (may be empty) in every case.
    void parseThen(const QString& fileName, Parse parse, const std::optional<QUrl>& fitOn,
                   std::optional<Listing> listing, OnRead onRead, std::function<void()> onFailure,
                   Completion finally);
    // parseThen(), then the alignment dialog; `completion` runs exactly once.
    void parseThenAlign(const QString& fileName, Parse parse, const QUrl& target,
                        const Completion& completion, std::function<void()> onFailure);
    // `notice`, when not empty, is told after the tags came in; `howRead` is shown in the dialog.
    void presentImportSyncDialog(const Data& data, SharedImportAnchorCandidates candidates,
                                 const QUrl& target, const Completion& completion, const QString& notice = {},
                                 const QString& howRead = {});
    void performTrackImport(const Data& data, const ImportAnchor& anchor, const QUrl& targetVideoURL,
                            const QString& readNotice, std::function<void()> completion);
    // Works the plan out on the worker queue against a copy of the store, then finishImport();
    // again when the store changed meanwhile. `done` runs once at the end.
    void addInBackground(const Addition& addition, const Completion& done);
    // Commits the plan, then the rows, the timeline and what the user is told.
    void finishImport(const Addition& addition, TagImportPlan plan);
    void presentSiblingOffer(const QString& sibling, const std::optional<TagExportData>& data);
    void presentTagListFailureAlert(const QString& fileName);
    // What the reader left out of `fileName`, in sentences; empty when nothing.
    static QString readNotice(const QString& fileName, const TagListReadControl& read);
    // The project's sources as the import sees them: the document's group, or for a project of one
    // video, that video with its known length. None when nothing is known.
    std::optional<SourceGroup> importSourceGroup(const QUrl& target) const;
    void ensureRows(const TagExportData& data);
    // Alerts and returns true when the store with `data` added could not be saved and opened again.
    bool refuseUnstorableImport(const TagExportData& data, const QUrl& target);

    Context m_context;
    std::unique_ptr<Platform::SerialQueue> m_parseQueue;
    // The reads and additions under way, cancelled when the window goes.
    std::vector<std::weak_ptr<TagListReadControl>> m_jobs;
    bool m_didOfferSibling = false;
};
