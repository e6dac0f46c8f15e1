#pragma once

#include "Shared/SourceGroup.h"
#include "Tagging/ImportAnchor.h"
#include "Tagging/TagExportData.h"
#include "Tagging/TagListReadControl.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class InterchangeDialogs;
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
// only then does the tag store change: one undoable step, with the missing timeline rows.
//
// Every import that takes a completion calls it exactly once, after its dialog was answered or
// after the alert that ended it, so a chain of dropped files can go on. One per window (made by the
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
    void performTrackImport(const TagExportData& data, const ImportAnchor& anchor, const QUrl& targetVideoURL,
                            const QString& readNotice = {});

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
    // Runs on the worker queue; the control carries progress and cancel.
    using Parse = std::function<TagExportData(TagListReadControl*)>;
    using OnRead = std::function<void(const TagExportData& data, const TagListReadControl& read)>;

    // Parses on the worker queue under a progress sheet with Cancel. Back on the main thread, while
    // this object lives and the user did not cancel: `onRead` or `onFailure`; then `finally` (may be
    // empty) in every case.
    void parseThen(const QString& fileName, Parse parse, OnRead onRead, std::function<void()> onFailure,
                   Completion finally);
    // parseThen(), then the alignment dialog; `completion` runs exactly once.
    void parseThenAlign(const QString& fileName, Parse parse, const QUrl& target,
                        const Completion& completion, std::function<void()> onFailure);
    // `notice`, when not empty, is told after the tags came in; `howRead` is shown in the dialog.
    void presentImportSyncDialog(const TagExportData& data, const QUrl& target, const Completion& completion,
                                 const QString& notice = {}, const QString& howRead = {});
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
    bool m_didOfferSibling = false;
};
