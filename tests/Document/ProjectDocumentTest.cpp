// Document state, the debounced autosave and the save guard.
#include "ProjectTestSupport.h"

#include "support/TempDir.h"

#include <QElapsedTimer>

#include <mutex>

#include <gtest/gtest.h>

using namespace ProjectTests;
using Platform::SaveOperation;

// A new document already has a stack name, yet it counts as empty: the name alone is not content.
// The file type is fixed, so setting another one changes nothing.
TEST(ProjectDocumentTest, NewDocumentDefaultsAndTypeAnswers) {
    ProjectDocument document;
    EXPECT_EQ(document.currentStackName, "Default");
    EXPECT_TRUE(document.tagsData.categories.empty());
    EXPECT_TRUE(document.tagsData.tags.empty());
    EXPECT_TRUE(document.trackRowStore.rows().empty());
    EXPECT_FALSE(document.hasContent());
    EXPECT_EQ(document.fileType(), "com.tovaldri.Zentu.project");
    document.setFileType("public.movie");
    EXPECT_EQ(document.fileType(), "com.tovaldri.Zentu.project");
    EXPECT_EQ(ProjectDocument::fileNameExtension("anything", SaveOperation::saveTo), "zentu");
    EXPECT_TRUE(ProjectDocument::autosavesInPlace());
    EXPECT_EQ(ProjectDocument::writableTypes(), QStringList{"com.tovaldri.Zentu.project"});

    struct Case {
        const char* what;
        std::function<void(ProjectDocument&)> change;
    };
    const Case cases[] = {
        {"an edit", [](ProjectDocument& d) { d.notifyDataChanged(); }},
        {"a video", [](ProjectDocument& d) { d.videoURL = QUrl::fromLocalFile("/v.mov"); }},
        {"a tag",
         [](ProjectDocument& d) { d.tagsData.tags.push_back(makeTag("Pass", QUrl::fromLocalFile("/v"))); }},
        {"a stack", [](ProjectDocument& d) { d.stacksData["Game"] = emptyStack(); }},
        {"a file", [](ProjectDocument& d) { d.setFileURL("/tmp/x.zentu"); }},
    };
    // Each case starts from a fresh document, so its one change must be enough by itself to make
    // the document count as having content.
    for (const Case& c : cases) {
        ProjectDocument changed;
        c.change(changed);
        EXPECT_TRUE(changed.hasContent()) << c.what;
    }
}

// An absent path leaves its key out of the JSON, and decoding gives back an equal reference. Name
// and id are both required: the first text below lacks the name, the second the id, and each
// throws.
TEST(ProjectDocumentTest, TemplateRefJsonOmitsAnAbsentSourcePath) {
    const TemplateRef plain{"Match", QUuid::createUuid(), std::nullopt};
    EXPECT_FALSE(plain.encode().contains("sourcePath"));
    EXPECT_EQ(TemplateRef::decode(plain.encode()), plain);
    const TemplateRef withPath{"Match", plain.id, "/templates/Match.zentu-tags"};
    EXPECT_EQ(TemplateRef::decode(withPath.encode()), withPath);
    EXPECT_THROW(TemplateRef::decode(R"({"id":"11111111-1111-1111-1111-111111111111"})"), JsonDecodeError);
    EXPECT_THROW(TemplateRef::decode(R"({"name":"x"})"), JsonDecodeError);

    ProjectDocument document;
    document.setTemplateRef("Match", plain.id, std::nullopt);
    // Setting the reference counts as an edit: it sets the mark and starts the autosave timer,
    // even though this document has no file yet.
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_TRUE(document.isAutosaveScheduled());
    document.clearTemplateRef();
    EXPECT_FALSE(document.templateRef);
}

// The tag window's mode travels with the reference; a text that names no mode reads as none.
TEST(ProjectDocumentTest, TemplateRefKeepsTheTagWindowMode) {
    const QUuid id = QUuid::createUuid();
    for (const char* mode : {"tag", "build"}) {
        const TemplateRef saved{"Match", id, std::nullopt, QString::fromUtf8(mode)};
        EXPECT_EQ(TemplateRef::decode(saved.encode()), saved) << mode;
    }
    const TemplateRef without{"Match", id, std::nullopt};
    EXPECT_FALSE(without.encode().contains("tagWindowMode"));
    // Modes are matched with their case: "tag" is kept above, while "Tag" here reads as no mode,
    // and the rest of the reference still decodes.
    const QByteArray odd =
        R"({"id":"11111111-1111-1111-1111-111111111111","name":"x","tagWindowMode":"Tag"})";
    EXPECT_FALSE(TemplateRef::decode(odd).tagWindowMode);
}

TEST(ProjectDocumentTest, TemplateSourcePathIsCheckedBeforeUse) {
    TestSupport::TempDir dir;
    const QString good = dir.write("Match.zentu-tags", "{}");
    dir.write("notes.txt", "x");
    // Writing a file inside it makes a folder whose name ends in the right extension, so a check
    // of the name alone would let it through.
    dir.write("Folder.zentu-tags/inside", "x");
    EXPECT_EQ(TemplateRef({"M", QUuid(), good}).validatedSourcePath(), good);
    // Each path breaks a different condition: the extension, being a file and not a folder,
    // existing, and being absolute.
    for (const QString& bad : {dir.filePath("notes.txt"), dir.filePath("Folder.zentu-tags"),
                               dir.filePath("missing.zentu-tags"), QString("relative/Match.zentu-tags")}) {
        EXPECT_FALSE(TemplateRef({"M", QUuid(), bad}).validatedSourcePath()) << bad.toStdString();
    }
}

TEST(ProjectDocumentTest, EditsDebounceIntoOneAutosave) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    // The document needs a file before it can autosave, so it is saved once first. The hook is set
    // afterwards, which keeps this save out of the recorded writes.
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    QElapsedTimer clock;
    clock.start();
    // The save stages are reported from another thread than the one making the edits, so the list
    // is locked on both sides.
    std::mutex mutex;
    std::vector<qint64> writes; // when each autosave began writing
    document.onSaveStage = [&](Platform::SaveStage stage, const QString&) {
        if (stage == Platform::SaveStage::membersWritten) {
            std::lock_guard lock(mutex);
            writes.push_back(clock.elapsed());
        }
    };
    std::vector<qint64> edits;
    for (int i = 0; i < 5; ++i) {
        // The time is taken before the edit is announced, so a measured delay can't come out
        // shorter than the real one.
        edits.push_back(clock.elapsed());
        document.notifyDataChanged();
        spin(300);
    }
    ASSERT_TRUE(waitUntil([&] { return !document.isDocumentEdited(); }, 5000));
    // Longer than the one-second delay, so a surplus autosave would have begun by now and be in
    // the list.
    spin(1300);
    std::lock_guard lock(mutex);
    // Each autosave starts a second after the edit before it, and edits closer together than a
    // second never cause one of their own (a stalled machine may split the run, nothing more).
    int longGaps = 0;
    // Edits at 0, 300, 600, 900 and 1200 ms have no long gap, so one write is allowed. If a stall
    // stretched one gap to 1100 ms, two would be.
    for (size_t i = 1; i < edits.size(); ++i) {
        longGaps += edits[i] - edits[i - 1] >= 1000 ? 1 : 0;
    }
    ASSERT_FALSE(writes.empty());
    EXPECT_LE(int(writes.size()), 1 + longGaps);
    // Finds the last edit at or before each write. With edits up to 1200 ms and a write at 2210,
    // the delay is 1010. The limit of 950 leaves 50 ms for timer inaccuracy.
    for (qint64 write : writes) {
        qint64 lastEdit = -1;
        for (qint64 edit : edits) {
            lastEdit = edit <= write ? edit : lastEdit;
        }
        EXPECT_GE(write - lastEdit, 950);
    }
}

TEST(ProjectDocumentTest, UntitledProjectsAreMarkedButNeverAutosaved) {
    ProjectDocument document;
    document.notifyDataChanged();
    EXPECT_TRUE(document.isDocumentEdited());
    // Past the one-second delay, so an autosave would have had its chance. With no file to write
    // to, the edit stays marked and nothing is written.
    spin(1300);
    EXPECT_FALSE(document.isWriting());
    EXPECT_FALSE(document.fileURL());
    EXPECT_TRUE(document.isDocumentEdited());
}

TEST(ProjectDocumentTest, ChangesDuringAssemblyAreIgnoredAndLaterChangesKeepTheMark) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    // This hook runs as part of the save itself. If its change counted as an edit, every save
    // would leave the document marked and lead to another autosave.
    document.onWillSave = [&document] { document.notifyDataChanged(); };
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_FALSE(document.isAutosaveScheduled());

    // A change that arrives after the package was assembled is not in it: the mark stays.
    document.onWillSave = nullptr;
    SaveResult result;
    document.save(dir.filePath("Game.zentu"), ProjectDocument::typeName(), SaveOperation::save,
                  result.completion());
    // The edit comes right after the call returns, when the package is already assembled. Clearing
    // the mark on completion would lose track of this tag.
    document.tagsData.tags.push_back(makeTag("Pass", QUrl::fromLocalFile("/v.mov")));
    document.notifyDataChanged();
    ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }));
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(document.isDocumentEdited());
}

TEST(ProjectDocumentTest, AFailedAutosaveKeepsTheMark) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    std::atomic_bool tried{false};
    document.onSaveStage = [&](Platform::SaveStage stage, const QString&) {
        // Throwing from the stage hook makes the write fail partway, as a full disk would.
        if (stage == Platform::SaveStage::membersWritten) {
            tried = true;
            throw Platform::DocumentError(Platform::DocumentError::fileWriteFailed, "disk full");
        }
    };
    document.notifyDataChanged();
    // Both conditions are needed: before the autosave starts there is no save in flight either, so
    // that alone would end the wait too early.
    ASSERT_TRUE(waitUntil([&] { return tried && !document.isSaveInFlight(); }, 5000)) << "the autosave ends";
    EXPECT_TRUE(document.isDocumentEdited());
}

TEST(ProjectDocumentTest, EditsDuringASaveWaitThenAutosaveOnce) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    std::atomic_bool release{false};
    std::atomic_int writes{0};
    document.onSaveStage = [&](Platform::SaveStage stage, const QString&) {
        // Only the first write is held, since the count is still zero. The autosave that follows
        // passes straight through.
        if (stage == Platform::SaveStage::membersWritten && writes == 0) {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (stage == Platform::SaveStage::finished) {
            ++writes;
        }
    };
    SaveResult slow;
    document.save(dir.filePath("Game.zentu"), ProjectDocument::typeName(), SaveOperation::save,
                  slow.completion());
    document.notifyDataChanged();
    spin(2300); // the autosave fired twice meanwhile and found the save in flight
    EXPECT_TRUE(document.isAutosaveScheduled());
    EXPECT_EQ(writes.load(), 0);
    release = true;
    // Two writes: the held save, which lacks the edit, and one autosave that carries it. The
    // further wait would reveal a third.
    ASSERT_TRUE(waitUntil([&] { return writes.load() == 2; }, 5000));
    spin(1300);
    EXPECT_EQ(writes.load(), 2);
    EXPECT_FALSE(document.isDocumentEdited());
}

TEST(ProjectDocumentTest, SaveCommandsDuringASaveBecomeOneDeferredSave) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    std::atomic_int writes{0};
    document.onSaveStage = [&](Platform::SaveStage stage, const QString&) {
        // Holding the first write for 200 ms keeps it running while the next three commands
        // arrive.
        if (stage == Platform::SaveStage::membersWritten && writes == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        if (stage == Platform::SaveStage::finished) {
            ++writes;
        }
    };
    document.saveDocument();
    EXPECT_TRUE(document.isSaveInFlight());
    document.saveDocument();
    document.saveDocument();
    document.saveDocument();
    EXPECT_TRUE(document.saveRequestedDuringSave());
    // Four commands end in two writes: the first runs at once, and the other three are merged into
    // one that starts when it is done.
    ASSERT_TRUE(waitUntil([&] { return writes.load() == 2 && !document.isSaveInFlight(); }));
    spin(300);
    EXPECT_EQ(writes.load(), 2);
}

TEST(ProjectDocumentTest, TheWatchdogNeverFreesTheGuardWhileAWriteRuns) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    document.setSaveWatchdogInterval(100);
    std::atomic_bool release{false};
    std::atomic_int concurrent{0};
    std::atomic_int maxConcurrent{0};
    std::atomic_int writes{0};
    document.onSaveStage = [&](Platform::SaveStage stage, const QString&) {
        if (stage == Platform::SaveStage::membersWritten) {
            // Counts the writes between these two stages and keeps the highest number seen. If the
            // watchdog freed the guard early, the second save would get here while the first is
            // still held, and the maximum would be 2.
            maxConcurrent = std::max(maxConcurrent.load(), ++concurrent);
            while (writes == 0 && !release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (stage == Platform::SaveStage::finished) {
            --concurrent;
            ++writes;
        }
    };
    document.saveDocument();
    spin(500); // several watchdog periods
    EXPECT_TRUE(document.isSaveInFlight()) << "the guard outlives the watchdog while the write runs";
    // Asked for after several watchdog periods, this save must still be deferred, not started
    // beside the running one.
    document.saveDocument();
    EXPECT_TRUE(document.saveRequestedDuringSave());
    release = true;
    ASSERT_TRUE(waitUntil([&] { return writes.load() == 2 && !document.isSaveInFlight(); }));
    EXPECT_EQ(maxConcurrent.load(), 1);
}
