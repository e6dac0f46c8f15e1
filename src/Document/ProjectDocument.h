#pragma once

#include "Platform/Document.h"
#include "Platform/SerialQueue.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/SourceGroup.h"
#include "Shared/TemplateRef.h"
#include "TagWindows/CustomTagTypes.h"
#include "Tagging/TagExportData.h"
#include "Track/TrackRowStore.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <atomic>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct Stack;

// The document of one open project: a folder package ("zentu") holding its tags, rows, stacks,
// sources, bookmarks, still frames and embedded media. It keeps the project's stored state in
// memory between reading and writing the package, turns the window's change reports into a change
// mark and a debounced autosave, and runs every save through one pipeline (one save at a time,
// a deferred save, a watchdog, a rescue through the safe write, adoption of the packaged videos).
//
// Main thread only. Writing the package to disk runs on the document's writer thread (see
// Platform::Document); everything that touches these fields runs on the main thread.
class ProjectDocument : public Platform::Document {
    Q_OBJECT
public:
    using TemplateRef = ::TemplateRef;

    static const QString& typeName();      // "com.tovaldri.Zentu.project"
    static const QString& fileExtension(); // "zentu"
    static QStringList readableTypes() { return {typeName()}; }
    static QStringList writableTypes() { return {typeName()}; }
    static bool autosavesInPlace() { return true; }
    static QString fileNameExtension(const QString& type, Platform::SaveOperation operation);

    // A pair of video URLs: a source moved from `old` to `replacement`.
    struct SourceRemap {
        QUrl old;
        QUrl replacement;
        friend bool operator==(const SourceRemap&, const SourceRemap&) = default;
    };

    // A frame image the stacks refer to and the video whose frame-store folder holds it.
    struct FrameReference {
        QString filename;
        QUrl videoURL;
        friend bool operator==(const FrameReference&, const FrameReference&) = default;
    };

    // A member of the package that was present but could not be read. Its bytes (when it had
    // any) are kept and written back into the package's "damaged" folder by the next save.
    struct DamagedMember {
        QString member;
        QString reason;
    };

    explicit ProjectDocument(QObject* parent = nullptr);
    ~ProjectDocument() override;

    // --- stored state (read and written by the package) --------------------------------------
    TagExportData tagsData{TagCategory::defaultCategories(), {}, std::nullopt};
    std::map<QString, QByteArray> stacksData;
    QString currentStackName = QStringLiteral("Default");
    std::optional<QString> previousStackName;
    std::optional<QString> activeReportName;
    // Owned for the document's whole life; never replaced.
    TrackRowStore trackRowStore;
    std::optional<TemplateRef> templateRef;
    std::map<QString, QByteArray> legacyTagWindowConfigs;
    std::optional<QUrl> videoURL;
    std::map<QString, QByteArray> videoBookmarks;
    std::optional<QByteArray> legacyVideoBookmark;
    std::optional<double> videoDurationSeconds;
    SourceGroup sourceGroup;
    std::map<QString, QString> embeddedSources;
    std::optional<QString> embeddedVideoFilename;
    std::optional<QUrl> videoURLBeforeEmbed;
    std::optional<QUrl> liveCaptureInProgressURL;
    std::set<QString> moveEligibleSourceKeys;
    // Called by the package writer before it assembles the package (installed by the window).
    std::function<void()> onWillSave;

    // --- what the open window installs ---------------------------------------------------------
    // The window's models move from the outside video to its packaged copy without reloading.
    std::function<void(const QUrl& newVideoURL)> onEmbeddedVideoURLChanged;
    std::function<void(const std::vector<SourceRemap>& remaps, const SourceGroup& sourceGroup)>
        onEmbeddedSourcesRemapped;
    // The windows of the document take this title after a save.
    std::function<void(const QString& title)> onWindowTitleChanged;

    // Told the raw result of every platform save before the pipeline acts on it; none by default.
    static std::function<void(const std::optional<Platform::DocumentError>&, Platform::SaveOperation)>
        observeRawSaveError;

    // --- document type -------------------------------------------------------------------------
    QString fileType() const override { return typeName(); }
    void setFileType(const QString& type) override { Platform::Document::setFileType(type); }
    // True when the project has a file, a video, a tag or a stored stack; otherwise its edited state.
    bool hasContent() const;

    // --- state and autosave --------------------------------------------------------------------
    // Marks the document changed and restarts the 1.0 s autosave; ignored while the package is
    // being assembled.
    void notifyDataChanged();
    // (Re)arms the one-shot 1.0 s autosave without marking anything changed.
    void scheduleAutosave();
    void autosaveCompleted(bool didAutosave);
    void setTemplateRef(const QString& name, const QUuid& id, const std::optional<QString>& sourcePath);
    void clearTemplateRef();

    bool isSaving() const { return m_isSaving; }
    bool isSaveInFlight() const { return m_isSaveInFlight; }
    bool saveRequestedDuringSave() const { return m_saveRequestedDuringSave; }
    bool isAutosaveScheduled() const { return m_autosaveTimer.isActive(); }
    bool isSaveWatchdogArmed() const { return m_saveInFlightWatchdog.isActive(); }
    // The watchdog fires 30 s after a save begins; tests shorten it.
    void setSaveWatchdogInterval(int milliseconds) { m_saveInFlightWatchdog.setInterval(milliseconds); }

    // Members found damaged by the last read. While any is listed (and not yet preserved by a
    // save the user asked for), autosave leaves the package alone.
    const std::vector<DamagedMember>& damagedMembers() const { return m_damagedMembers; }

    // --- stacks --------------------------------------------------------------------------------
    bool createStack(const QString& name, const std::optional<QUrl>& videoURL);
    bool renameCurrentStack(const QString& newName);
    std::optional<QString> deleteStack(const QString& name);
    QString resolvedActiveName(const QString& candidate, const std::map<QString, QByteArray>& stacks) const;
    std::pair<std::map<QString, QByteArray>, QString> persistedStacks() const;
    static bool isEmptyStackData(const QByteArray& data);
    static QByteArray repairedStackData(const QByteArray& data, const QString& name);
    // The same for data already decoded into `decoded`.
    static QByteArray repairedStackData(const QByteArray& data, const Stack& decoded, const QString& name);
    std::vector<FrameReference> referencedFrames() const;
    // Names of stacks the user created or renamed: kept through save and open even while empty.
    const std::set<QString>& userCreatedStackNames() const { return m_userCreatedStackNames; }

    // --- sources -------------------------------------------------------------------------------
    static QString bookmarkFilename(const QString& key);
    void importSourceBookmarks(const std::map<QString, QByteArray>& bookmarks);
    std::optional<QUrl> resolvedURL(const QString& sourceKey) const;
    std::vector<QString> missingSourceKeys() const;
    std::optional<SourceRemap> relocateSource(const QString& key, const QUrl& newURL);
    void registerVideoSource(const QUrl& url, bool moveOnEmbed);
    void seedSourceGroupIfNeeded(const QUrl& activeURL);
    std::optional<QUrl> applyEmbeddedSourceRemap();
    std::optional<QUrl> embeddedMediaURL(const QString& sourceKey) const;
    std::optional<QUrl> resolveSourceBookmark(const QByteArray& bookmark) const;
    // Copies the stills of `from`'s frame-store folder into `to`'s, keeping files already there.
    static void migrateFrameCache(const QUrl& from, const QUrl& to);
    // A new project's videos while its first save moves them into the package (New Project from
    // Videos holds them from before the project's window is made until that save has ended): the
    // save removes their old place, so the window opens none of them meanwhile, and opens them where
    // they are once they are released (in the package, or still at their old place after a failed
    // save).
    void holdVideosForMove() { m_videosHeldForMove = true; }
    bool areVideosHeldForMove() const { return m_videosHeldForMove; }
    // Ends the hold and tells onVideosReleased (once); nothing when none is held.
    void releaseVideosHeldForMove();
    // Installed by the window that waits for held videos.
    std::function<void()> onVideosReleased;

    // --- migrations ------------------------------------------------------------------------------
    void migrateTrackRowsFromTags(const std::vector<CustomTagWindow>& initialWindows);
    void normalizeEmbeddedVideoURLs(const QUrl& target);

    // --- frames and copies -----------------------------------------------------------------------
    void rehydrateBundledFrames();
    // Writes a complete copy of the package, with the videos of the embedded sources, to
    // `destination`. Members are assembled now; the copy is written on a worker thread (videos are
    // linked or streamed, never read into memory) and `completion` runs on the main thread. The
    // destination appears only once the whole copy is there. The document itself is not changed.
    // Only regular video files are copied, each to its "media/<folder>/<name>" path; other entries
    // are left out. `onProgress` gets the copied fraction (0 … 1) on the main thread.
    void writeSelfContainedCopy(const QString& destination, Completion completion,
                                std::function<void(double fraction)> onProgress = {});
    // Stops the copies under way; each completes with a userCancelled error and writes nothing.
    void cancelSelfContainedCopies();

    // --- reading and writing the package ---------------------------------------------------------
    void read(const Platform::FileTree& package, const QString& type) override;
    Platform::FileTree fileWrapper(const QString& type) override;
    // Reads another project's package into a new, window-less document. Throws DocumentError.
    static std::unique_ptr<ProjectDocument> readForeignBundle(const QString& packagePath);

    // A package read off the main thread, so that a large or damaged package never holds the
    // window: the document (made on the main thread) is filled on the program's one read worker and
    // handed to `completion` on the main thread, or none and the error.
    using ReadCompletion = std::function<void(std::unique_ptr<ProjectDocument> document,
                                              const std::optional<Platform::DocumentError>& error)>;
    // readFromURL() of a new document.
    static void readInBackground(const QString& path, ReadCompletion completion);
    // readForeignBundle().
    static void readForeignBundleInBackground(const QString& packagePath, ReadCompletion completion);
    // Test hook, called on the read worker before each background read; nothing installs it in the
    // program.
    static std::function<void()> beforeBackgroundRead;

    // --- saving ----------------------------------------------------------------------------------
    // The "Save" command: deferred while a save runs.
    void saveDocument() override;
    // Entry of every save (save, save as, autosave).
    void save(const QString& destination, const QString& type, Platform::SaveOperation operation,
              Completion completion) override;

protected:
    Platform::PackageWritePlan prepareWrite(const QString& destination, const QString& type,
                                            Platform::SaveOperation operation,
                                            const std::optional<QString>& originalContentsURL) override;
    void finishWrite(const Platform::PackageWritePlan& plan, const Platform::PackageWriteReport& report,
                     const QString& destination, Platform::SaveOperation operation) override;

private:
    // The single-video placement planned by prepareWrite() for finishWrite().
    struct PlannedSingleVideo {
        QUrl video;
        QString name;
        size_t placementIndex = 0;
    };

    void autosaveStep();
    quint64 beginSaveInFlight();
    void endSaveInFlight(quint64 saveId);
    void saveWatchdogFired();
    void handleSaveCompletion(quint64 saveId, const QString& destination, const QString& type,
                              Platform::SaveOperation operation, bool existedBeforeSave,
                              const std::optional<Platform::DocumentError>& error,
                              const Completion& completion);
    void finishSuccessfulSave(quint64 saveId, const QString& destination, Platform::SaveOperation operation,
                              bool existedBeforeSave,
                              const std::optional<Platform::DocumentError>& rescuedError,
                              const Completion& completion);
    void adoptSingleSourceMedia(const QString& packagePath);
    void adoptMultiSourceMedia(const QString& packagePath);
    void sweepStaleBackup(bool existedBeforeSave);
    void refreshRecordedFileState();

    void planEmbeddedSources();
    // True when a source, tag or stack clip names the file at `relative` inside the package.
    bool isNamedBySource(const QString& relative) const;
    std::optional<QUrl> resolvedSourceFile(const QString& key) const;
    void remapSourceURLInModels(const QUrl& old, const QUrl& replacement);
    // Points the items of every stored stack whose video `shouldRemap` accepts at `replacement`.
    void remapStoredStackVideos(const std::function<bool(const QUrl&)>& shouldRemap, const QUrl& replacement);
    std::optional<QByteArray> makeSourceBookmark(const QUrl& url) const;
    std::optional<QString> packagePath() const { return fileURL(); }

    // What one decoding of a stored stack tells: emptiness and the frames it refers to.
    struct StackSummary {
        bool isEmpty = false;
        std::vector<FrameReference> frames;
    };
    using EmptinessTest = std::function<bool(const QString& name, const QByteArray& data)>;
    std::map<QString, StackSummary> summarizeStacks() const;
    QString resolveActiveName(const QString& candidate, const std::map<QString, QByteArray>& stacks,
                              const EmptinessTest& isEmpty) const;
    std::pair<std::map<QString, QByteArray>, QString> persistedStacks(const EmptinessTest& isEmpty) const;
    Platform::FileTree assemblePackage() const;
    // readForeignBundle()'s reading, into `document` (any thread, see readInBackground()).
    static void readForeignBundleInto(ProjectDocument& document, const QString& packagePath);
    static void readOnWorker(std::unique_ptr<ProjectDocument> document,
                             std::function<void(ProjectDocument&)> read,
                             std::function<void(ProjectDocument&)> finishOnMain, ReadCompletion completion);
    void readMembers(const Platform::FileTree& package, ProjectPackageSupport::ReadBudget& budget);
    void readStacks(const Platform::FileTree& package, ProjectPackageSupport::ReadBudget& budget);
    void noteDamaged(const QString& member, const QString& reason, const Platform::FileTree* entry);
    bool keepDamagedEntry(const QString& member, const QByteArray& nativePath);
    QString keptDamagedName(const QString& member) const;
    void noteUnknownEntries(const Platform::FileTree& package);
    // Damage for each entry of `folder` whose name cannot be read, shown under `prefix`.
    void noteUnlistedEntries(const Platform::FileTree& folder, const QString& prefix);
    void readFrames(const Platform::FileTree& frames);
    QString packageBeingRead() const;

    bool m_isSaving = false;
    bool m_isSaveInFlight = false;
    bool m_saveRequestedDuringSave = false;
    quint64 m_nextSaveId = 0;
    quint64 m_guardSaveId = 0;
    QTimer m_autosaveTimer;
    QTimer m_saveInFlightWatchdog;
    std::optional<PlannedSingleVideo> m_plannedSingleVideo;
    // Worker of writeSelfContainedCopy(); its copies stop early when the document goes away.
    std::unique_ptr<Platform::SerialQueue> m_copyQueue;
    std::shared_ptr<std::atomic_bool> m_copiesCancelled = std::make_shared<std::atomic_bool>(false);

    std::set<QString> m_userCreatedStackNames;
    std::vector<DamagedMember> m_damagedMembers;
    // Bytes of the members found damaged by the last read, by the name they get in the package's
    // "damaged" folder (whose earlier files every save carries over).
    std::map<QString, QByteArray> m_preservedDamagedMembers;
    // Damaged entries of the package (unknown ones too), carried by path (relative, as bytes) into
    // its "damaged" folder under the name they are kept by.
    std::map<QString, QByteArray> m_carriedDamagedMembers;
    QString m_readPackagePath;
    // True while a damage found by the last read has not yet been preserved by a user's save.
    bool m_hasUnpreservedDamage = false;
    bool m_videosHeldForMove = false;
};
