// The stack's export in a project window: the Stack menu's "Export…" asks for the mode and writes a
// movie of the shown stack with its progress on the stack pane, "As Zentu Project…" writes a package
// that opens, and the timeline's export button has its movie exporter.
#include "App/Export/WindowStackExport.h"
#include "App/Export/TimelineMovieExporter.h"
#include "App/MainWindowCommandTable.h"
#include "App/MultiRowTrackControllerPane.h"
#include "App/StackControllerPane.h"
#include "App/Stacks/StackLifecycle.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/FinishedFileNotice.h"
#include "Export/ExportDialogs.h"
#include "Export/ui/StackExportCommands.h"
#include "ProjectWindowTestSupport.h"
#include "Stack/StackManager.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackEditBarView.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalTrackToggleRow.h"
#include "support/EventWait.h"
#include "support/MediaFixtures.h"
#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace {

// Answers the export's questions and panels from a script and records what it was shown.
class ScriptedDialogs : public ExportDialogs {
public:
    std::deque<int> answers;   // ask(): the button index; -1 when none is left
    std::deque<QString> paths; // the panels: a path; Cancel when none is left
    QStringList
        shown; // "ask: <text>", "save", "refused: <why>", "folder", "warning: <message>", "alert: <message>"

    int ask(const QString&, const QString& informativeText, const QStringList&) override {
        shown << QStringLiteral("ask: ") + informativeText;
        return pop(answers, -1);
    }
    // As the program's panel: a path its refusal turns away is told ("refused: <why>") and the panel
    // takes the next path.
    void chooseSaveLocation(const SavePanel& panel, std::function<void(const QString&)> completion) override {
        shown << QStringLiteral("save");
        QString path = pop(paths, QString());
        while (!path.isEmpty() && panel.refusal) {
            const std::optional<QString> why = panel.refusal(path);
            if (!why)
                break;
            shown << QStringLiteral("refused: ") + *why;
            path = pop(paths, QString());
        }
        if (!path.isEmpty())
            completion(path);
    }
    std::optional<QString> chooseFolder(const QString&, const QString&) override {
        shown << QStringLiteral("folder");
        const QString path = pop(paths, QString());
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    void showAlert(Style style, const QString& message, const QString&) override {
        shown << (style == Style::warning ? QStringLiteral("warning: ") : QStringLiteral("alert: ")) +
                     message;
    }
    int count(const QString& kind) const {
        return int(std::count_if(shown.begin(), shown.end(),
                                 [&](const QString& line) { return line.startsWith(kind); }));
    }

private:
    template <typename T>
    static T pop(std::deque<T>& queue, T none) {
        if (queue.empty())
            return none;
        T next = queue.front();
        queue.pop_front();
        return next;
    }
};

bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
    return TestSupport::waitUntil(done, timeoutMs);
}

// A 320 x 240, 30 fps movie with sound.
QString source(double seconds) {
    TestSupport::MovieRecipe recipe;
    recipe.durationSeconds = seconds;
    recipe.keyFrameInterval = 10;
    return TestSupport::MediaFixtures::movie(recipe);
}

StackItem clipItem(const QString& path, double start, double end) {
    StackClip clip;
    clip.sourceTagId = QUuid::createUuid();
    clip.videoURL = QUrl::fromLocalFile(path);
    clip.trimStart = clip.originalTagStart = start;
    clip.trimEnd = clip.originalTagEnd = end;
    return StackItem::make(StackItemContent::clip(clip));
}

// A shown project window with the real stack pane over the stack "Main": one row of two clips of a
// 3-second movie.
struct ExportWindow {
    ExportWindow() {
        window.paneMakers.timeline = [](MainWindowController& owner) {
            return std::make_unique<FakeTimelinePane>(owner.tagManager.get());
        };
        window.paneMakers.stack = [this](MainWindowController& owner) {
            std::unique_ptr<StackPane> pane = StackControllerPane::make(owner);
            stack = static_cast<StackControllerPane*>(pane.get());
            return pane;
        };
        window.paneMakers.tagWindow = nullptr;
        window.trackRowStore = &rows;
        window.stackManager = std::make_shared<StackManager>(Stack::make());
        window.documentProvider = [this] { return document.get(); };
        window.loadView();
        window.stackLifecycle().setupStackController();

        Stack main = Stack::make(QUrl::fromLocalFile(movie));
        StackRow row = StackRow::make(QStringLiteral("Attack"));
        row.items = {clipItem(movie, 0, 1), clipItem(movie, 1, 2)};
        main.rows = {row};
        document->stacksData["Main"] = main.encode();
        document->currentStackName = "Main";
        window.installActiveStackManager(*document);

        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(window.view());
        host.resize(1400, 900);
        host.show();
        QApplication::processEvents();

        window.stackExport().dialogs = dialogs;
        window.stackExport().commands().revealFiles = [this](const QList<QUrl>& files) { revealed += files; };
    }

    bool enabled(const char* action) const { return window.commands().validate({action}).enabled; }
    QWidget* progressView() const { return stack->stackContainerView()->editBar()->exportProgressView(); }

    QWidget host; // holds the window's view; goes last, after the controller (as in a project window)
    QString movie = source(3.0);
    TestSupport::TempDir dir;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    QList<QUrl> revealed;
    std::unique_ptr<ProjectDocument> document = std::make_unique<ProjectDocument>();
    TrackRowStore rows;
    MainWindowController window;
    StackControllerPane* stack = nullptr;
};

} // namespace

TEST(WindowStackExport, ExportAsksForTheModeAndWritesTheStackAsOneMovie) {
    ExportWindow shown;
    ASSERT_TRUE(shown.enabled("menuExportStack"));
    ASSERT_TRUE(shown.enabled("menuExportSingleVideo"));
    const QString out = shown.dir.filePath("Attack.mp4");
    shown.dialogs->answers = {0}; // Single Video
    shown.dialogs->paths = {out};
    shown.window.commands().perform({"menuExportStack"});
    ASSERT_EQ(shown.dialogs->count("ask"), 1);
    EXPECT_EQ(shown.dialogs->shown.front(), QString::fromUtf8("ask: All 2 clips — choose export mode:"));
    ASSERT_TRUE(shown.window.stackExport().isExporting());
    EXPECT_NE(shown.progressView(), nullptr) << "the progress stands in the stack bar's export button";

    // A second export while this one runs is refused and starts nothing.
    shown.window.commands().perform({"menuExportRowByRow"});
    EXPECT_EQ(shown.dialogs->count("alert"), 1);

    ASSERT_TRUE(waitFor([&] { return !shown.revealed.isEmpty(); }));
    EXPECT_EQ(shown.revealed, QList<QUrl>{QUrl::fromLocalFile(out)});
    EXPECT_EQ(shown.progressView(), nullptr);
    // The window says the export is done and where the movie is.
    const FinishedFileNotice* done = FinishedFileNotice::current(shown.window.view());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->headline(), "Export finished");
    EXPECT_TRUE(done->detail().contains("“Attack.mp4”")) << done->detail().toStdString();
    EXPECT_TRUE(done->detail().contains(QDir::toNativeSeparators(shown.dir.path())))
        << done->detail().toStdString();
    EXPECT_EQ(shown.dialogs->count("warning"), 0);
    const TestSupport::ProbedMovie probed = TestSupport::probeMovie(out);
    ASSERT_NE(probed.video(), nullptr);
    EXPECT_NEAR(probed.duration, 2.0, 0.1);
}

TEST(WindowStackExport, AsProjectWritesAPackageThatOpensAndNeverIntoTheOpenProject) {
    ExportWindow shown;
    ASSERT_TRUE(shown.enabled("menuExportStackAsProject"));

    // The open project's own package is out of bounds: the panel says so and stays open.
    const QString ownPackage = shown.dir.filePath("Game.zentu");
    ASSERT_TRUE(QDir().mkpath(ownPackage));
    shown.document->setFileURL(ownPackage);
    const QString package = shown.dir.filePath("Clips.zentu");
    shown.dialogs->paths = {ownPackage + QStringLiteral("/Inside.zentu"), package};
    shown.window.commands().perform({"menuExportStackAsProject"});
    EXPECT_TRUE(shown.dialogs->shown.contains("refused: Choose a place outside the open projects."))
        << shown.dialogs->shown.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return !shown.revealed.isEmpty(); }, 60000));
    EXPECT_EQ(shown.revealed, QList<QUrl>{QUrl::fromLocalFile(package)});
    const std::unique_ptr<ProjectDocument> opened = ProjectDocument::readForeignBundle(package);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->stacksData.size(), 1u);
    const Stack stack = Stack::decode(opened->stacksData.begin()->second);
    ASSERT_EQ(stack.rows.size(), 1u);
    EXPECT_EQ(stack.rows.front().items.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(ownPackage + QStringLiteral("/Inside.zentu")));
    EXPECT_EQ(shown.dialogs->count("warning"), 0);
}

// The stack's movie and project panels ask before they close: nothing is written through a link
// (the panel stays open and takes the next name), and the link's target is left alone.
TEST(WindowStackExport, TheSavePanelsTurnALinkAwayBeforeTheyClose) {
    struct Case {
        const char* what;
        const char* action;
        const char* extension;
    };
    const Case cases[] = {
        {"a movie", "menuExportStack", "mp4"},
        {"a project", "menuExportStackAsProject", "zentu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportWindow shown;
        const QString target = shown.dir.write("Keep.txt", "another program's file");
        const QString link = shown.dir.filePath(QStringLiteral("Taken.") + c.extension);
        ASSERT_TRUE(QFile::link(target, link));
        const QString other = shown.dir.filePath(QStringLiteral("Other.") + c.extension);
        shown.dialogs->answers = {0}; // Single Video, for the movie
        shown.dialogs->paths = {link, other};
        shown.window.commands().perform({c.action});
        EXPECT_EQ(shown.dialogs->count("refused"), 1) << shown.dialogs->shown.join('\n').toStdString();
        ASSERT_TRUE(waitFor([&] { return !shown.revealed.isEmpty(); }, 60000));
        EXPECT_EQ(shown.revealed, QList<QUrl>{QUrl::fromLocalFile(other)});
        EXPECT_EQ(shown.dialogs->count("warning"), 0) << shown.dialogs->shown.join('\n').toStdString();
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "another program's file");
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

TEST(WindowStackExport, TheTimelinesExportButtonHasAMovieExporterThatSparesTheProject) {
    QWidget host; // holds the window's view; goes last
    std::unique_ptr<ProjectDocument> document = std::make_unique<ProjectDocument>();
    TrackRowStore rows;
    MainWindowController window;
    window.trackRowStore = &rows;
    window.documentProvider = [&] { return document.get(); };
    window.paneMakers.stack = [](MainWindowController&) { return std::make_unique<FakeStackPane>(); };
    window.paneMakers.tagWindow = nullptr;
    window.loadView();
    (new QVBoxLayout(&host))->addWidget(window.view());
    auto* timeline = dynamic_cast<MultiRowTrackControllerPane*>(window.timelinePane());
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(timeline->controller().toolbarView()->exportButton()->isButtonEnabled());
    auto* exporter =
        dynamic_cast<TimelineMovieExporter*>(timeline->controller().trackView()->exportManager());
    ASSERT_NE(exporter, nullptr);
    ASSERT_TRUE(exporter->protectedFoldersProvider);
    EXPECT_TRUE(exporter->protectedFoldersProvider().isEmpty()); // an untitled project has no package
    TestSupport::TempDir dir;
    document->setFileURL(dir.filePath("Game.zentu"));
    EXPECT_EQ(exporter->protectedFoldersProvider(), QStringList{dir.filePath("Game.zentu")});
}

TEST(TimelineMovieExporter, RefusesAMovieInsideTheFoldersItIsToldAtEachRequest) {
    const QString movie = source(3.0);
    TestSupport::TempDir dir;
    auto dialogs = std::make_shared<ScriptedDialogs>();
    auto exporter = std::make_shared<TimelineMovieExporter>(dialogs);
    QString guarded = dir.filePath("First.zentu");
    exporter->protectedFoldersProvider = [&] { return QStringList{guarded}; };
    QStringList errors;
    std::vector<QUrl> movies;
    exporter->onExportError = [&](const QString& message) { errors << message; };
    exporter->onExportCompleted = [&](const QUrl& written) { movies.push_back(written); };
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.timestamp = 0.5;
    tag.duration = 1;
    tag.title = QStringLiteral("Goal");
    tag.videoURL = QUrl::fromLocalFile(movie);
    exporter->videoURL = tag.videoURL;

    // The project was saved elsewhere since the exporter was made: the new package is the one spared.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Second.zentu")));
    guarded = dir.filePath("Second.zentu");
    dialogs->answers = {0}; // Merge All
    dialogs->paths = {dir.filePath("Second.zentu/Goal.mp4"), dir.filePath("Goal.mp4")};
    exporter->exportSelectedTags({tag});
    // Refused in the panel, which then takes the next name.
    EXPECT_TRUE(dialogs->shown.contains("refused: Choose a place outside the open projects."))
        << dialogs->shown.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty() || !movies.empty(); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(movies, std::vector<QUrl>{QUrl::fromLocalFile(dir.filePath("Goal.mp4"))});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Second.zentu/Goal.mp4")));
}
