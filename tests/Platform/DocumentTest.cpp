#include "Platform/Document.h"
#include "Platform/FileOperations.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>

using namespace Platform;

namespace {

using TestSupport::waitUntil;

// A document whose package holds one text member.
class TextDocument : public Document {
public:
    QString text;
    std::function<void()> duringAssembly;

    void read(const FileTree& package, const QString&) override {
        const FileTree* member = package.child("text.txt");
        if (!package.isDirectory() || !member) {
            throw DocumentError(DocumentError::invalidFormat, "Invalid package");
        }
        text = QString::fromUtf8(member->regularFileContents().value_or(QByteArray()));
    }
    FileTree fileWrapper(const QString&) override {
        if (duringAssembly) {
            duringAssembly();
        }
        FileTree root = FileTree::directory();
        root.addChild("text.txt", FileTree::file(text.toUtf8()));
        return root;
    }
};

struct Outcome {
    int calls = 0;
    std::optional<DocumentError> error;
    Document::Completion completion() {
        return [this](const std::optional<DocumentError>& result) {
            ++calls;
            error = result;
        };
    }
};

QString readText(const QString& package) {
    QFile file(package + "/text.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(DocumentTest, SaveWritesMovesAndClearsTheEditedMark) {
    TestSupport::TempDir dir;
    TextDocument document;
    document.text = "hello";
    document.updateChangeCount(Document::ChangeKind::done);
    EXPECT_EQ(document.displayName(), "Untitled");
    Outcome outcome;
    document.save(dir.filePath("Notes.zentu"), "type", SaveOperation::saveAs, outcome.completion());
    EXPECT_EQ(outcome.calls, 0) << "the completion never runs inside save()";
    ASSERT_TRUE(waitUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(document.fileURL(), dir.filePath("Notes.zentu"));
    EXPECT_EQ(document.displayName(), "Notes");
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_TRUE(document.fileModificationDate());
    EXPECT_EQ(readText(dir.filePath("Notes.zentu")), "hello");
}

TEST(DocumentTest, ChangesAfterAssemblyKeepTheDocumentEdited) {
    TestSupport::TempDir dir;
    TextDocument document;
    document.text = "v1";
    document.updateChangeCount(Document::ChangeKind::done);
    Outcome outcome;
    document.save(dir.filePath("Notes.zentu"), "type", SaveOperation::saveAs, outcome.completion());
    // A change made after the package was assembled is not in it.
    document.text = "v2";
    document.updateChangeCount(Document::ChangeKind::done);
    ASSERT_TRUE(waitUntil([&] { return outcome.calls > 0; }));
    EXPECT_FALSE(outcome.error);
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(readText(dir.filePath("Notes.zentu")), "v1");
}

TEST(DocumentTest, SaveToAndWriteSafelyLeaveLocationAndChangeCount) {
    TestSupport::TempDir dir;
    TextDocument document;
    document.text = "x";
    document.updateChangeCount(Document::ChangeKind::done);
    Outcome saveTo;
    Outcome safe;
    document.save(dir.filePath("Copy.zentu"), "type", SaveOperation::saveTo, saveTo.completion());
    document.writeSafely(dir.filePath("Safe.zentu"), "type", SaveOperation::save, safe.completion());
    ASSERT_TRUE(waitUntil([&] { return saveTo.calls > 0 && safe.calls > 0; }));
    EXPECT_FALSE(document.fileURL());
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(readText(dir.filePath("Copy.zentu")), "x");
    EXPECT_EQ(readText(dir.filePath("Safe.zentu")), "x");
}

TEST(DocumentTest, WritesOfOneDocumentNeverOverlap) {
    TestSupport::TempDir dir;
    TextDocument document;
    std::atomic_int inFlight{0};
    std::atomic_int maxInFlight{0};
    document.onSaveStage = [&](SaveStage stage, const QString&) {
        if (stage == SaveStage::membersWritten) {
            maxInFlight = std::max(maxInFlight.load(), ++inFlight);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (stage == SaveStage::finished) {
            --inFlight;
        }
    };
    std::vector<Outcome> outcomes(4);
    for (int i = 0; i < 4; ++i) {
        document.text = QString::number(i);
        document.save(dir.filePath("Notes.zentu"), "type", SaveOperation::save, outcomes[i].completion());
    }
    ASSERT_TRUE(waitUntil([&] { return outcomes.back().calls > 0; }));
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.error);
    }
    EXPECT_EQ(maxInFlight.load(), 1);
    EXPECT_EQ(readText(dir.filePath("Notes.zentu")), "3");
}

TEST(DocumentTest, FailuresReachTheCompletionAndKeepTheOldPackage) {
    TestSupport::TempDir dir;
    TextDocument document;
    document.text = "old";
    Outcome first;
    document.save(dir.filePath("Notes.zentu"), "type", SaveOperation::saveAs, first.completion());
    ASSERT_TRUE(waitUntil([&] { return first.calls > 0; }));

    document.text = "new";
    document.updateChangeCount(Document::ChangeKind::done);
    document.onSaveStage = [](SaveStage stage, const QString& detail) {
        if (stage == SaveStage::writingMember && detail == "text.txt") {
            throw DocumentError(DocumentError::fileWriteFailed, "No space left on device");
        }
    };
    Outcome failed;
    document.save(dir.filePath("Notes.zentu"), "type", SaveOperation::save, failed.completion());
    ASSERT_TRUE(waitUntil([&] { return failed.calls > 0; }));
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->description(), "No space left on device");
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(readText(dir.filePath("Notes.zentu")), "old");

    document.onSaveStage = nullptr;
    document.duringAssembly = [] { throw DocumentError(DocumentError::fileWriteFailed, "cannot encode"); };
    Outcome assembly;
    document.save(dir.filePath("Notes.zentu"), "type", SaveOperation::save, assembly.completion());
    ASSERT_TRUE(waitUntil([&] { return assembly.calls > 0; }));
    ASSERT_TRUE(assembly.error);
    EXPECT_EQ(assembly.error->description(), "cannot encode");
    EXPECT_EQ(readText(dir.filePath("Notes.zentu")), "old");
}

TEST(DocumentTest, SaveCommandAsksForALocationAndPresentsErrors) {
    TestSupport::TempDir dir;
    TextDocument document;
    int asked = 0;
    document.saveLocationProvider = [&](const QString& suggested) -> std::optional<QString> {
        ++asked;
        EXPECT_EQ(suggested, "Untitled");
        return std::nullopt; // cancelled
    };
    document.saveDocument();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(document.isWriting());

    document.saveLocationProvider = [&](const QString&) -> std::optional<QString> {
        return dir.filePath("missing-folder/deeper/Notes.zentu");
    };
    std::optional<DocumentError> presented;
    document.onPresentError = [&](const DocumentError& error) { presented = error; };
    document.saveDocument();
    ASSERT_TRUE(waitUntil([&] { return presented.has_value(); }));
    EXPECT_FALSE(document.fileURL());
}

TEST(DocumentTest, ReadFromUrlFillsTheDocumentAndClearsChanges) {
    TestSupport::TempDir dir;
    dir.write("Notes.zentu/text.txt", "stored");
    TextDocument document;
    document.updateChangeCount(Document::ChangeKind::done);
    document.readFromURL(dir.filePath("Notes.zentu"), "type");
    EXPECT_EQ(document.text, "stored");
    EXPECT_EQ(document.fileURL(), dir.filePath("Notes.zentu"));
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_THROW(document.readFromURL(dir.filePath("nothing.zentu"), "type"), DocumentError);
}

TEST(DocumentTest, AutosaveNeedsALocation) {
    TextDocument document;
    Outcome outcome;
    document.autosave(outcome.completion());
    ASSERT_TRUE(waitUntil([&] { return outcome.calls > 0; }));
    EXPECT_TRUE(outcome.error);
}

TEST(DocumentTest, DestroyingADocumentStillCompletesItsSaves) {
    TestSupport::TempDir dir;
    auto document = std::make_unique<TextDocument>();
    Outcome running;
    Outcome waiting;
    document->save(dir.filePath("Notes.zentu"), "type", SaveOperation::saveAs, running.completion());
    document->save(dir.filePath("Notes.zentu"), "type", SaveOperation::save, waiting.completion());
    document.reset();
    ASSERT_TRUE(waitUntil([&] { return running.calls > 0 && waiting.calls > 0; }));
    EXPECT_EQ(running.calls, 1);
    EXPECT_EQ(waiting.calls, 1);
    EXPECT_TRUE(waiting.error);
}

TEST(DocumentTest, AFailingAutosaveIsShownOnceAndRememberedUntilAWriteSucceeds) {
    TestSupport::TempDir dir;
    TextDocument document;
    Outcome first;
    document.save(dir.filePath("Notes.zentu"), "type", SaveOperation::saveAs, first.completion());
    ASSERT_TRUE(waitUntil([&] { return first.calls > 0; }));
    std::vector<QString> shown;
    document.onPresentError = [&](const DocumentError& error) { shown.push_back(error.description()); };
    std::atomic_bool diskFull = true; // read on the writer thread
    document.onSaveStage = [&](SaveStage stage, const QString&) {
        if (diskFull && stage == SaveStage::writingMember) {
            throw DocumentError(DocumentError::fileWriteFailed, "No space left on device");
        }
    };
    const auto autosave = [&] {
        Outcome outcome;
        document.autosave(outcome.completion());
        EXPECT_TRUE(waitUntil([&] { return outcome.calls > 0; }));
        return outcome.error;
    };

    EXPECT_TRUE(autosave());
    EXPECT_TRUE(autosave());
    EXPECT_EQ(shown.size(), 1u) << "one failing autosave after another is told once";
    ASSERT_TRUE(document.lastSaveError());
    EXPECT_EQ(document.lastSaveError()->description(), "No space left on device");
    document.presentLastSaveError(); // a close that waited for it tells the latest one
    document.presentLastSaveError();
    EXPECT_EQ(shown.size(), 2u) << "once";

    document.saveDocument(); // the user asked: always told
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 3; }));

    diskFull = false;
    EXPECT_FALSE(autosave());
    EXPECT_FALSE(document.lastSaveError());
    diskFull = true;
    EXPECT_TRUE(autosave());
    EXPECT_EQ(shown.size(), 4u) << "a new run of failures is told again";
}

TEST(DocumentTest, SaveAsMovesTheDocumentToThePlaceChosen) {
    TestSupport::TempDir dir;
    TextDocument document;
    document.text = "kept";
    std::optional<QString> place;
    QStringList suggestions;
    document.saveLocationProvider = [&](const QString& suggested) {
        suggestions << suggested;
        return place;
    };
    document.saveDocumentAs(); // cancelled
    EXPECT_FALSE(document.isWriting());

    place = dir.filePath("First.zentu");
    document.saveDocument();
    ASSERT_TRUE(waitUntil([&] { return document.fileURL() == place; }));
    place = dir.filePath("Second.zentu");
    document.saveDocumentAs();
    ASSERT_TRUE(waitUntil([&] { return document.fileURL() == place; }));
    EXPECT_EQ(suggestions, QStringList({"Untitled", "Untitled", "First"}));
    EXPECT_EQ(readText(dir.filePath("First.zentu")), "kept");
    EXPECT_EQ(readText(dir.filePath("Second.zentu")), "kept");
}
