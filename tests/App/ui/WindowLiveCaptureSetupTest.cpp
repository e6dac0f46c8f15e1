// The window's side of a live capture's set-up: a capture asked for in a window that shows a video
// starts in a new project window that tags with the same template; a live session makes one timeline
// row per tag button of the template when the user asked for it, once; and the source panel the
// window makes checks network cameras with the RTSP client.
#include "App/AppDelegate.h"
#include "App/Footage/VideoLoading.h"
#include "App/LiveCapture/WindowLiveCapture.h"
#include "App/MainWindow.h"
#include "App/MainWindowController.h"
#include "App/MultiRowTrackControllerPane.h"
#include "App/TagWindowViewControllerPane.h"
#include "Controls/ui/PrimaryButton.h"
#include "Document/ProjectDocument.h"
#include "Platform/Media/CaptureDeviceInput.h"
#include "Platform/UserDefaults.h"
#include "Recording/LiveCapture.h"
#include "Recording/Stream/StreamError.h"
#include "Recording/ui/LiveSourcePanel.h"
#include "Recording/ui/ProbeStatusView.h"
#include "TagWindows/TagWindowPresets.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/TagWindowTrackRow.h"

#include "FakeFootageDialogs.h"
#include "support/MediaFixtures.h"
#include "support/RTSPTestServer.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class WindowLiveCaptureSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::Media::SimulatedCaptureDevices::add({Platform::Media::CaptureDevice::Kind::camera,
                                                       QStringLiteral("stand-in:template-test"),
                                                       QStringLiteral("Template Test Camera")},
                                                      QStringLiteral("testsrc2=size=320x240:rate=30"));
        delegate = std::make_unique<AppDelegate>();
        MainWindow::installWindowHooks(*delegate);
        delegate->terminate = [] {};
        document = delegate->newEmptyProject();
        ASSERT_NE(document, nullptr);
        window = qobject_cast<MainWindow*>(delegate->window(document));
        ASSERT_NE(window, nullptr);
        live().showAlert = [this](const QString& title, const QString& text) {
            alerts << title + ": " + text;
        };
        live().ask = [](const QString&, const QString&, const QStringList&) { return 0; };
    }
    void TearDown() override {
        Platform::UserDefaults::standard().remove(TagWindowViewController::prepopulateRowsKey());
        Platform::UserDefaults::standard().remove(QStringLiteral("ZentuSkipLiveTagModeSwitch"));
        delegate.reset();
        Platform::Media::SimulatedCaptureDevices::removeAll(); // other tests count the cameras
    }

    WindowLiveCapture& live() { return window->controller().liveCapture(); }
    static TagWindowViewController* tagWindow(MainWindowController& controller) {
        auto* pane = dynamic_cast<TagWindowViewControllerPane*>(controller.tagWindowPane());
        return pane ? pane->controller() : nullptr;
    }
    // The timeline's row titles, sorted.
    static QStringList rowLabels(MainWindow& shown) {
        auto* pane = dynamic_cast<MultiRowTrackControllerPane*>(shown.controller().timelinePane());
        QStringList labels;
        if (pane && pane->controller().trackView()) {
            for (const TagWindowTrackRow* row : pane->controller().trackView()->rows())
                labels << row->button().label;
        }
        labels.sort();
        return labels;
    }

    std::unique_ptr<AppDelegate> delegate;
    ProjectDocument* document = nullptr;
    MainWindow* window = nullptr;
    QStringList alerts;
    TestSupport::TempDir folder;
};

} // namespace

// A capture asked for beside a video asks for its source in a new project window that already tags
// with the same template. Cancelled there, at the source or at the save panel, the new window stays
// open as an ordinary new project holding that template, changed as setting a template changes it;
// the window of the video is left as it was.
TEST_F(WindowLiveCaptureSetupTest, ACaptureAskedForBesideAVideoAsksInANewWindowThatStaysWithTheTemplate) {
    TagWindowViewController* tags = tagWindow(window->controller());
    ASSERT_NE(tags, nullptr);
    const CustomTagWindow preset = TagWindowPresets::all().front();
    tags->adoptPreset(preset);
    window->controller().footage().loadVideoFile(QUrl::fromLocalFile(TestSupport::MediaFixtures::movie()),
                                                 true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->controller().shownVideoURL().has_value(); }, 15000));
    int savesAsked = 0;
    delegate->askSaveChanges = [&](ProjectDocument&) {
        ++savesAsked;
        return ShellPrompts::SaveChangesAnswer::cancel;
    };

    const struct {
        const char* what;
        bool chooseCamera; // then the save panel is cancelled
    } cases[] = {{"the source cancelled", false}, {"the save panel cancelled", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> opened;
        ProjectDocument* openedDocument = nullptr;
        std::optional<QString> templateWhenAsked;
        std::optional<QUuid> projectTemplateWhenAsked;
        std::shared_ptr<FakeFootageDialogs> dialogs = std::make_shared<FakeFootageDialogs>();
        live().newProjectWindow = [&]() -> WindowLiveCapture* {
            MainWindowController* other =
                MainWindow::newProjectWindow ? MainWindow::newProjectWindow() : nullptr;
            if (!other)
                return nullptr;
            openedDocument = other->currentDocument();
            opened = delegate->window(openedDocument);
            other->setFootageDialogs(dialogs);
            other->liveCapture().chooseSource = [&, other](QWidget*) -> std::optional<LiveSourceChoice> {
                TagWindowViewController* carried = tagWindow(*other);
                const auto& selected = carried ? carried->windowState().selectedTemplate() : std::nullopt;
                templateWhenAsked =
                    selected ? std::optional<QString>(selected->tagWindow.name) : std::nullopt;
                if (const ProjectDocument* asked = other->currentDocument(); asked && asked->templateRef)
                    projectTemplateWhenAsked = asked->templateRef->id;
                if (!c.chooseCamera)
                    return std::nullopt;
                LiveSourceChoice choice;
                choice.videoID = QStringLiteral("stand-in:template-test");
                return choice;
            };
            return &other->liveCapture();
        };
        live().menuToggleLiveCapture();
        ASSERT_TRUE(QTest::qWaitFor([&] { return templateWhenAsked.has_value(); }, 10000))
            << "the new window asks for the source, with the template already in place";
        EXPECT_EQ(*templateWhenAsked, preset.name);
        EXPECT_EQ(projectTemplateWhenAsked, preset.id);
        EXPECT_EQ(dialogs->savePanels.size(), c.chooseCamera ? 1u : 0u);

        // The panel was answered: the new window is still there, its project unsaved and changed by
        // the template it carries.
        ASSERT_FALSE(opened.isNull()) << "the new window stays open";
        EXPECT_TRUE(opened->isVisible());
        ASSERT_NE(openedDocument, nullptr);
        EXPECT_EQ(delegate->documents(), (std::vector<ProjectDocument*>{document, openedDocument}));
        EXPECT_FALSE(openedDocument->fileURL().has_value());
        EXPECT_TRUE(openedDocument->isDocumentEdited());
        ASSERT_TRUE(openedDocument->templateRef.has_value());
        EXPECT_EQ(openedDocument->templateRef->id, preset.id);
        EXPECT_EQ(savesAsked, 0);
        EXPECT_EQ(window->controller().shownVideoURL(),
                  QUrl::fromLocalFile(TestSupport::MediaFixtures::movie()));
        EXPECT_FALSE(live().hasCoordinator());
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QStringLiteral(" | ")).toStdString();
        openedDocument->updateChangeCount(Platform::Document::ChangeKind::cleared);
        opened->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); }, 10000));
    }
}

// What the window's capture tells and asks, in the program's own boxes: what a saved recording lacks
// is information, a failure a warning, and the question that deletes the footage answers a stray
// Return with Cancel.
TEST_F(WindowLiveCaptureSetupTest, TheCapturesMessagesSayWhatTheyAreAndReturnNeverDiscards) {
    live().showAlert = nullptr;
    live().ask = nullptr;
    LiveCapture& capture = live().coordinator();
    bool discarded = true;
    const struct {
        const char* what;
        std::function<void()> show;
        QString title;
        QMessageBox::Icon icon;
        QString onReturn; // the default button's title, when the box asks
    } rows[] = {
        {"what a saved recording lacks",
         [&] { capture.presentNotice(QStringLiteral("Part of the game was not recorded.")); },
         QStringLiteral("Live Capture Saved"), QMessageBox::Information, QString()},
        {"a failure", [&] { capture.presentError(QStringLiteral("Could not start the camera.")); },
         QStringLiteral("Live Capture Error"), QMessageBox::Warning, QString()},
        {"discarding the footage", [&] { discarded = capture.confirmDiscard(); },
         QStringLiteral("Discard this live capture?"), QMessageBox::Warning, QStringLiteral("Cancel")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QString title;
        std::optional<QMessageBox::Icon> icon;
        QString onReturn;
        QTimer::singleShot(0, window, [&] {
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            title = box->windowTitle();
            icon = box->icon();
            if (box->defaultButton())
                onReturn = box->defaultButton()->text();
            QTest::keyClick(box, Qt::Key_Return);
            if (box->isVisible())
                box->reject();
        });
        row.show();
        EXPECT_EQ(title, row.title);
        EXPECT_EQ(icon, row.icon);
        if (!row.onReturn.isEmpty()) {
            EXPECT_EQ(onReturn, row.onReturn);
        }
    }
    EXPECT_FALSE(discarded) << "Return keeps the footage";
}

// With the setting on, the live session switches the tag window to Tag mode and gives every tag
// button of the template its row before the first tag; the timeline's reloads while the recording
// grows add none twice. The control that skips the mode switch skips the rows too.
TEST_F(WindowLiveCaptureSetupTest, TheLiveSessionPrepopulatesOneRowPerTagButtonOnce) {
    Platform::UserDefaults::standard().set(TagWindowViewController::prepopulateRowsKey(), true);
    for (const bool skipTagMode : {false, true}) {
        SCOPED_TRACE(skipTagMode ? "tag-mode switch skipped" : "tag-mode switch");
        Platform::UserDefaults::standard().set(QStringLiteral("ZentuSkipLiveTagModeSwitch"), skipTagMode);
        // A fresh project window for each case.
        ProjectDocument* project = delegate->newEmptyProject();
        auto* shown = project ? qobject_cast<MainWindow*>(delegate->window(project)) : nullptr;
        ASSERT_NE(shown, nullptr);
        WindowLiveCapture& capture = shown->controller().liveCapture();
        capture.showAlert = [this](const QString& title, const QString& text) {
            alerts << title + ": " + text;
        };
        capture.ask = [](const QString&, const QString&, const QStringList&) { return 0; };
        TagWindowViewController* tags = tagWindow(shown->controller());
        ASSERT_NE(tags, nullptr);
        tags->adoptPreset(TagWindowPresets::all().front());
        QStringList buttons;
        for (const CustomTagButton& button : tags->windowState().selectedTemplate()->tagWindow.allButtons()) {
            if (button.kind != CustomTagButtonKind::label)
                buttons << button.label;
        }
        buttons.sort();
        ASSERT_FALSE(buttons.isEmpty());
        EXPECT_TRUE(rowLabels(*shown).isEmpty()) << "no footage yet, no rows";
        const std::optional<TagWindowMode> modeBefore = tags->windowState().currentMode();
        ASSERT_NE(modeBefore, std::optional<TagWindowMode>(TagWindowMode::tag));

        const QString package =
            folder.filePath(skipTagMode ? QStringLiteral("Skipped.zentu") : QStringLiteral("Derby.zentu"));
        ASSERT_TRUE(QDir().mkpath(package));
        project->setFileURL(package);
        LiveSourceChoice choice;
        choice.videoID = QStringLiteral("stand-in:template-test");
        capture.startWithChoice(choice);
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture.isLiveSessionWired(); }, 40000))
            << alerts.join(QStringLiteral(" | ")).toStdString();
        const QStringList expected = skipTagMode ? QStringList() : buttons;
        EXPECT_EQ(tags->windowState().currentMode(), skipTagMode ? modeBefore : TagWindowMode::tag);
        EXPECT_EQ(rowLabels(*shown), expected);

        // Two growth ticks reload the timeline; asking again adds nothing.
        QTest::qWait(4500);
        ASSERT_TRUE(capture.applyPrepopulateIfEnabled);
        capture.applyPrepopulateIfEnabled();
        EXPECT_EQ(rowLabels(*shown), expected);

        capture.menuToggleLiveCapture(); // "Stop Capture"
        ASSERT_TRUE(QTest::qWaitFor([&] { return !capture.coordinator().isFinalizing(); }, 60000));
    }
}

// The program's panel checks a network camera with a short session of the RTSP client: the picture
// and its sound first, then the frame rate measured from the pictures; a refused login is told.
TEST_F(WindowLiveCaptureSetupTest, TheSourcePanelChecksANetworkCameraWithTheRtspClient) {
    RTSPTestServer server;
    QString why;
    if (!server.start({"--audio", "aac", "--auth", "digest", "--user", "coach", "--password", "pitch"}, &why))
        GTEST_SKIP() << why.toStdString();
    const std::unique_ptr<LiveSourcePanel> panel = live().makeSourcePanel();
    panel->switchMode(LiveSourcePanel::Mode::link);
    const struct {
        const char* password;
        LiveSourcePanel::ProbeState state;
        QString text;
    } cases[] = {
        {"wrong", LiveSourcePanel::ProbeState::failed,
         StreamFailureCopy::message(StreamError::fromRtsp(RTSPFailure::of(RTSPFailure::Kind::Unauthorized)),
                                    QUrl(server.url()))},
        {"pitch", LiveSourcePanel::ProbeState::verified,
         QStringLiteral("H.264 · 320 × 240 · 30 fps · with audio")},
    };
    for (const auto& c : cases) {
        panel->addressField()->setText(server.url());
        panel->userField()->setText(QStringLiteral("coach"));
        panel->passwordField()->setText(QString::fromLatin1(c.password));
        ASSERT_EQ(panel->startButton()->text(), QStringLiteral("Check Feed"));
        panel->startButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel->probeStatus()->text() == c.text; }, 30000))
            << c.password << ": " << panel->probeStatus()->text().toStdString();
        EXPECT_EQ(panel->probeState(), c.state) << c.password;
        EXPECT_FALSE(panel->isWaitingForStream()) << c.password;
    }
}
