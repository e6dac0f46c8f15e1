#pragma once

#include "Platform/DocumentError.h"
#include "Platform/FileTree.h"
#include "Platform/PackageSafeWrite.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

class SerialQueue;

// How a save was asked for; the numbers are the ones diagnostics print.
enum class SaveOperation : int {
    save = 0,
    saveAs = 1,
    saveTo = 2,
    autosaveElsewhere = 3,
    autosaveInPlace = 4,
    autosaveAs = 5,
};

// The document machinery a folder-package document stands on: a file location and type, a change
// count, reading from a package, and saving through the safe write of PackageSafeWrite.h.
//
// Saving: save() assembles the package on the main thread (prepareWrite(), which by default asks
// fileWrapper()), writes it on the document's own writer thread and, back on the main thread, calls
// finishWrite() and then the completion exactly once. Writes of one document never overlap: a save
// asked for while another writes waits for it. Main thread, except where a member says otherwise.
class Document : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const std::optional<DocumentError>& error)>;

    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // --- location and type -------------------------------------------------------------------
    // The absolute path of the document's package; none until it was saved or read.
    const std::optional<QString>& fileURL() const { return m_fileURL; }
    void setFileURL(std::optional<QString> path);
    virtual QString fileType() const { return m_fileType; }
    virtual void setFileType(const QString& type) { m_fileType = type; }
    // The file name without its extension, or "Untitled" for a document never saved.
    virtual QString displayName() const;
    // The modification date of the package as the document last wrote or read it.
    const std::optional<QDateTime>& fileModificationDate() const { return m_fileModificationDate; }
    void setFileModificationDate(std::optional<QDateTime> date) { m_fileModificationDate = std::move(date); }
    // Where a copy of the previous version lies while a save keeps one. The safe write keeps the
    // previous version only in its own hidden scratch place, so there is none by default.
    virtual std::optional<QString> backupFileURL() const { return std::nullopt; }

    // --- change tracking ---------------------------------------------------------------------
    enum class ChangeKind { done, cleared };
    // `done` counts one more change; `cleared` marks every change so far as saved.
    void updateChangeCount(ChangeKind kind);
    bool isDocumentEdited() const { return m_changeToken != m_savedToken; }
    // Grows by one with every change; a save remembers the value its package was assembled at.
    quint64 changeToken() const { return m_changeToken; }
    // Marks the changes up to `token` as saved; later changes keep the document edited.
    void markSavedAt(quint64 token);
    // The token at which the most recent package was assembled.
    quint64 assembledChangeToken() const { return m_assembledToken; }
    // The token at which the package of the write whose completion runs now was assembled (valid
    // inside a completion called by this class; later writes may have been assembled since).
    quint64 completedWriteToken() const { return m_completedToken; }
    // Called on the main thread when the edited state flips.
    std::function<void(bool edited)> onEditedChanged;

    // --- reading -----------------------------------------------------------------------------
    // Reads the package at `path` (a folder; a plain file reaches read() as a file member) and
    // fills the document through read(); first puts back a package left only in a sibling by an
    // interrupted save. Sets the file location, type and modification date and
    // clears the change count. Throws DocumentError.
    void readFromURL(const QString& path, const QString& type);
    virtual void read(const FileTree& package, const QString& type) = 0;
    // The two halves of readFromURL(). readContents() puts back an interrupted save and reads the
    // package through read(); it touches nothing but the document's own fields, so it may run on a
    // worker thread while no other thread uses the document. adoptReadLocation() then sets the
    // location, type and modification date and clears the change count (main thread).
    void readContents(const QString& path, const QString& type);
    void adoptReadLocation(const QString& path, const QString& type);

    // --- writing -----------------------------------------------------------------------------
    // The package's members for a save of `type`. Main thread. Throws DocumentError.
    virtual FileTree fileWrapper(const QString& type) = 0;
    // The write step's first half (main thread): what to write at `destination`. By default the
    // members of fileWrapper() and no media. Throws DocumentError.
    virtual PackageWritePlan prepareWrite(const QString& destination, const QString& type,
                                          SaveOperation operation,
                                          const std::optional<QString>& originalContentsURL);
    // The write step's second half (main thread), after the package is in place at `destination`.
    virtual void finishWrite(const PackageWritePlan& plan, const PackageWriteReport& report,
                             const QString& destination, SaveOperation operation);

    // Writes the document to `destination`. On success a save, save-as or autosave in place makes
    // `destination` the document's location, marks the changes contained in the package as saved
    // and records the modification date; a save-to changes none of that. `completion` runs once,
    // on the main thread, also when the document is destroyed meanwhile (then with an error).
    virtual void save(const QString& destination, const QString& type, SaveOperation operation,
                      Completion completion);
    // The same write, without touching location or change count.
    void writeSafely(const QString& destination, const QString& type, SaveOperation operation,
                     Completion completion);
    // Saves in place as an autosave; fails when the document has no location. The first failure
    // after a write that succeeded goes to onPresentError; failures after it are not shown again.
    void autosave(Completion completion);
    // The "Save" command: saves in place, or first asks saveLocationProvider for a location.
    // A failure goes to onPresentError.
    virtual void saveDocument();
    // The "Save As…" command: asks saveLocationProvider for a location and saves there. A failure
    // goes to onPresentError.
    void saveDocumentAs();

    bool isWriting() const { return m_writing; }

    // The outcome of the latest save command or autosave to finish: none when it succeeded (or
    // none has finished yet). A document closes only when its changes reached the disk.
    const std::optional<DocumentError>& lastSaveError() const { return m_lastSaveError; }
    // Shows lastSaveError() through onPresentError unless it has been shown already.
    void presentLastSaveError();

    // Asked by the save commands for a location (the window installs a save panel); returns none
    // when the user cancels.
    std::function<std::optional<QString>(const QString& suggestedName)> saveLocationProvider;
    // Shows a failed save or autosave to the user (installed by the window).
    std::function<void(const DocumentError&)> onPresentError;
    // Told the outcome of every save command and autosave once it is recorded (after a failure was
    // shown): none when it succeeded. Main thread; none by default.
    std::function<void(const std::optional<DocumentError>& error)> onSaveFinished;
    // A test seam, called on the writer thread at every stage of a write (see PackageWritePlan); the
    // program needs only the outcome (onSaveFinished), so it may stay empty.
    std::function<void(SaveStage, const QString& detail)> onSaveStage;

protected:
    // Reads the modification date of the document's package into fileModificationDate().
    void recordModificationDateFromDisk();

private:
    enum class WriteKind { save, writeSafely };
    void enqueueWrite(QString destination, QString type, SaveOperation operation, WriteKind kind,
                      Completion completion);
    void startWrite(QString destination, QString type, SaveOperation operation, WriteKind kind,
                    Completion completion);
    void finishWriteOnMain(QString destination, SaveOperation operation, WriteKind kind, quint64 token,
                           std::shared_ptr<PackageWritePlan> plan, std::optional<PackageWriteReport> report,
                           std::optional<DocumentError> error, Completion completion);
    void startNextWrite();
    void setEditedFromTokens(bool wasEdited);
    // Wraps a save command's or autosave's completion: records its outcome in lastSaveError() and
    // shows a failure (an autosave's only when the write before it succeeded).
    Completion recordingOutcome(bool askedByUser, Completion completion);

    std::optional<QString> m_fileURL;
    QString m_fileType;
    std::optional<QDateTime> m_fileModificationDate;
    quint64 m_changeToken = 0;
    quint64 m_savedToken = 0;
    quint64 m_assembledToken = 0;
    quint64 m_completedToken = 0;
    std::optional<DocumentError> m_lastSaveError;
    bool m_lastSaveErrorShown = false;

    struct PendingWrite {
        QString destination;
        QString type;
        SaveOperation operation;
        WriteKind kind;
        Completion completion;
    };
    bool m_writing = false;
    std::deque<PendingWrite> m_pendingWrites;
    std::shared_ptr<std::atomic_bool> m_cancelled;
    std::unique_ptr<SerialQueue> m_writer;
};

} // namespace Platform
