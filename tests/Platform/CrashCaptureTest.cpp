#include "Platform/CrashReportFile.h"
#include "Platform/CrashReportScrubber.h"
#include "Platform/CrashReporter.h"
#include "Platform/CrashSignalHandler.h"
#include "Platform/HangWatchdog.h"
#include "Platform/Log.h"
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

using Platform::CrashReporter;
using Platform::CrashReportFile;

namespace {

const char* const kChildReportVariable = "ZENTU_TEST_CRASH_REPORT";

[[noreturn]] void crashWithSegmentationFault() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    std::abort(); // not reached
}

mode_t permissions(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

class CrashCapture : public ::testing::Test {
protected:
    void SetUp() override {
        CrashReporter::shared().stop();
        defaults().remove(CrashReporter::kDisabledKey);
        defaults().remove(CrashReporter::kEndpointKey);
        QDir(CrashReporter::reportsFolder()).removeRecursively();
    }
    void TearDown() override {
        CrashReporter::shared().stop();
        defaults().remove(CrashReporter::kDisabledKey);
        defaults().remove(CrashReporter::kEndpointKey);
    }
    static Platform::UserDefaults& defaults() { return Platform::UserDefaults::standard(); }
};

} // namespace

TEST_F(CrashCapture, AChildKilledBySegmentationFaultLeavesAReportThatTheNextRunSendsOrKeeps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs this body again in a fresh process: both sides share the report path.
    if (qEnvironmentVariableIsEmpty(kChildReportVariable)) {
        const QString folder =
            QDir::tempPath() + QStringLiteral("/zentu-crash-test-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(folder);
        qputenv(kChildReportVariable, (folder + QStringLiteral("/run-999999999-1.crash")).toUtf8());
    }
    const QString reportPath = qEnvironmentVariable(kChildReportVariable);
    QFile::remove(reportPath);

    EXPECT_EXIT(
        {
            Platform::CrashSignalHandler::install(reportPath, CrashReportFile::header("zentu-linux@9.9"));
            crashWithSegmentationFault();
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    ASSERT_TRUE(QFile::exists(reportPath));
    EXPECT_EQ(permissions(reportPath), mode_t(0600));
    const std::optional<CrashReportFile> report = CrashReportFile::read(reportPath);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->signal, SIGSEGV);
    EXPECT_EQ(report->release, "zentu-linux@9.9");
    EXPECT_EQ(report->address, 0u);
    ASSERT_FALSE(report->frames.empty());
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    bool sawOwnProgram = false;
    for (const QString& frame : report->frames) {
        EXPECT_FALSE(frame.contains('/')) << frame.toStdString(); // module names only, no folders
        sawOwnProgram = sawOwnProgram || frame.startsWith(executable + "+0x");
    }
    EXPECT_TRUE(sawOwnProgram);

    // The next launch: a started reporter turns the file into one fatal event. Without a reporting
    // address the report stays on this machine, under a name no later launch reads again, and the
    // log says where; with one it is sent and goes.
    const QString folder = QFileInfo(reportPath).absolutePath();
    const QString kept = folder + "/" + CrashReporter::kKeptReportPrefix + QFileInfo(reportPath).fileName();
    ASSERT_TRUE(QFile::copy(reportPath, reportPath + ".copy"));
    QStringList logged;
    Platform::Log::setSink([&](Platform::Log::Level, const QString& line) { logged << line; });
    struct SinkReset {
        ~SinkReset() { Platform::Log::setSink({}); }
    } sinkReset;
    CrashReporter::shared().start({{}, "zentu-linux@10.0", "release"});
    EXPECT_EQ(CrashReporter::shared().sendPendingCrashReports(folder), 1);
    EXPECT_FALSE(QFile::exists(reportPath));
    EXPECT_TRUE(QFile::exists(kept)) << "no reporting address: the report is kept";
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("ended with SIGSEGV; its crash report is kept at " + kept))
        << logged[0].toStdString();
    EXPECT_EQ(CrashReporter::shared().sendPendingCrashReports(folder), 0)
        << "a kept report is not read again";
    EXPECT_TRUE(QFile::exists(kept));

    ASSERT_TRUE(QFile::rename(reportPath + ".copy", reportPath));
    CrashReporter::shared().stop();
    CrashReporter::shared().start({QUrl("https://127.0.0.1:9/report"), "zentu-linux@10.0", "release"});
    EXPECT_EQ(CrashReporter::shared().sendPendingCrashReports(folder), 1);
    EXPECT_FALSE(QFile::exists(reportPath)) << "sent: the file goes";
    const auto events = CrashReporter::shared().capturedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, CrashReporter::Level::fatal);
    EXPECT_EQ(events[0].message, "Fatal signal SIGSEGV");
    EXPECT_EQ(events[0].release, "zentu-linux@9.9"); // the release that crashed
    EXPECT_EQ(events[0].scope.tags.value("signal"), "SIGSEGV");
    const QByteArray json = CrashReporter::eventJson(events[0]);
    EXPECT_FALSE(json.contains(QDir::homePath().toUtf8()));
    EXPECT_FALSE(json.contains(QByteArray(QDir::tempPath().toUtf8() + "/")));
    QDir(folder).removeRecursively();
}

TEST_F(CrashCapture, EmptyReportsOfLiveRunsStayAndThoseOfEndedRunsGo) {
    TestSupport::TempDir dir;
    const QString live =
        dir.write(QStringLiteral("run-%1-5.crash").arg(QCoreApplication::applicationPid()), {});
    const QString ended = dir.write("run-999999999-5.crash", {});
    const QString garbage = dir.write("run-999999998-5.crash", "not a report");
    CrashReporter::shared().start({});
    EXPECT_EQ(CrashReporter::shared().sendPendingCrashReports(dir.path()), 0);
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_FALSE(QFile::exists(ended));
    EXPECT_FALSE(QFile::exists(garbage));
}

TEST_F(CrashCapture, OptionsComeFromTheSettingsAndOnlyHttpsEndpointsAreUsed) {
    QCoreApplication::setApplicationVersion("2.3.4");
    const struct {
        const char* setting;
        const char* expected;
    } cases[] = {
        {"https://reports.example.org/api/1/store", "https://reports.example.org/api/1/store"},
        {"http://reports.example.org/api", ""},
        {"file:///tmp/reports", ""},
        {"https://", ""},
        {"not a url at all", ""},
    };
    for (const auto& c : cases) {
        defaults().set(CrashReporter::kEndpointKey, QString(c.setting));
        const CrashReporter::Options options = CrashReporter::optionsFromSettings();
        EXPECT_EQ(options.endpoint.toString(), QString(c.expected)) << c.setting;
        EXPECT_EQ(options.release, "zentu-linux@2.3.4");
        EXPECT_EQ(options.environment, "release");
    }
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(CrashReporter::optionsFromSettings().release, "zentu-linux@unknown");
}

TEST_F(CrashCapture, TheOptOutIsReadAtEveryCall) {
    defaults().set(CrashReporter::kDisabledKey, true);
    CrashReporter::startIfEnabled();
    EXPECT_FALSE(CrashReporter::shared().isStarted());
    EXPECT_FALSE(Platform::CrashSignalHandler::isInstalled());

    defaults().set(CrashReporter::kDisabledKey, false);
    CrashReporter::startIfEnabled();
    ASSERT_TRUE(CrashReporter::shared().isStarted());
    ASSERT_TRUE(Platform::CrashSignalHandler::isInstalled());
    const QString reportPath = Platform::CrashSignalHandler::reportPath();
    EXPECT_TRUE(reportPath.startsWith(CrashReporter::reportsFolder()));
    EXPECT_EQ(permissions(reportPath), mode_t(0600));
    EXPECT_EQ(permissions(CrashReporter::reportsFolder()), mode_t(0700));
    CrashReporter::note("[Save] first");
    EXPECT_EQ(CrashReporter::shared().capturedEvents().size(), 1u);

    // Switched off while running: nothing more is captured, even before the reporter is closed.
    defaults().set(CrashReporter::kDisabledKey, true);
    CrashReporter::note("[Save] second");
    EXPECT_EQ(CrashReporter::shared().capturedEvents().size(), 1u);

    const QString waiting = CrashReporter::reportsFolder() + "/run-999999999-1.crash";
    QFile file(waiting);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(CrashReportFile::header("x") + "signal 11\n");
    file.close();
    CrashReporter::close();
    EXPECT_FALSE(CrashReporter::shared().isStarted());
    EXPECT_FALSE(Platform::CrashSignalHandler::isInstalled());
    EXPECT_FALSE(QFile::exists(reportPath)); // empty: the run did not crash
    EXPECT_FALSE(QFile::exists(waiting));    // opted out: never sent
}

TEST_F(CrashCapture, ReportsCarryNoPathsOrLoginName) {
    const QString user = Platform::CrashReportScrubber::userName();
    const struct {
        QString input;
        QString expected;
    } cases[] = {
        {"could not write /home/ann/Games/Final 2024.zentu/tags.json: disk full", "could not write <path>"},
        {"open \"/srv/clips/match.mp4\" failed", "open \"<path>\" failed"},
        {"url=file:///home/ann/v 2.mp4 gone", "url=<path>"},
        {"moved to ~/Videos/x.mp4", "moved to <path>"},
        {"ratio 3/4 and 1.5s - 2.0s", "ratio 3/4 and 1.5s - 2.0s"},
        {"save 2 still running after 30 s", "save 2 still running after 30 s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::CrashReportScrubber::scrub(c.input), c.expected) << c.input.toStdString();
    }
    if (user.size() >= 2) {
        EXPECT_EQ(Platform::CrashReportScrubber::scrub("owner " + user + " denied"), "owner <user> denied");
    }

    CrashReporter reporter;
    reporter.start({});
    reporter.addBreadcrumb(
        {CrashReporter::Level::info, "c", "opened /home/ann/a.zentu", {{"path", "/x/y"}}, {}});
    reporter.captureMessage("failed at /home/ann/a.zentu", CrashReporter::Level::error,
                            [](CrashReporter::Scope& scope) {
                                scope.setTag("file", "/home/ann/a.zentu");
                                scope.setExtra("list", QStringList{"/a/b", "ok"});
                            });
    const QByteArray json = CrashReporter::eventJson(reporter.capturedEvents().at(0));
    EXPECT_FALSE(json.contains("/home/ann")) << json.toStdString();
    EXPECT_FALSE(json.contains("/x/y"));
    EXPECT_FALSE(json.contains("/a/b"));
}

// The reporter takes breadcrumbs from other threads while the process winds down, after the
// function-local statics made during the run are gone: the scrubber still removes paths then.
TEST(CrashReportScrubberAtExit, ScrubsInExitHandlersThatRunAfterItsFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: nothing scrubbed yet
    EXPECT_EXIT(
        {
            // Registered before the first scrub, so it runs after what that scrub set up is torn down.
            std::atexit([] {
                const QString scrubbed =
                    Platform::CrashReportScrubber::scrub(QStringLiteral("at /home/ann/a.mp4"));
                std::_Exit(scrubbed == QStringLiteral("at <path>") ? 0 : 3);
            });
            if (Platform::CrashReportScrubber::scrub(QStringLiteral("first /tmp/x")) !=
                QStringLiteral("first <path>")) {
                std::_Exit(4);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(HangWatchdog, ReportsAStuckMainThreadOnceWithItsFrames) {
    std::atomic<int> reports{0};
    std::vector<QString> frames;
    std::mutex framesMutex;
    // A main thread that only waits for its share of a busy machine is not stuck.
    const int thresholdMs = static_cast<int>(TestSupport::stretchedNow(300));
    {
        Platform::HangWatchdog watchdog(std::chrono::milliseconds(thresholdMs),
                                        [&](std::chrono::milliseconds stuckFor, std::vector<QString> sample) {
                                            EXPECT_GE(stuckFor.count(), thresholdMs);
                                            std::lock_guard lock(framesMutex);
                                            frames = std::move(sample);
                                            ++reports;
                                        });
        QTest::qWait(2 * thresholdMs); // beats: no hang
        EXPECT_EQ(reports.load(), 0);
        // The main thread is stuck (no event loop turns) until the watchdog has told.
        const TestSupport::WaitLimit stuck(10 * thresholdMs);
        while (reports.load() == 0 && !stuck.passed())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(reports.load(), 1);
        QTest::qWait(2 * thresholdMs); // beats again: the hang is over and told once
        EXPECT_EQ(reports.load(), 1);
    }
    std::lock_guard lock(framesMutex);
    ASSERT_FALSE(frames.empty());
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [&](const QString& frame) { return frame.startsWith(executable + "+0x"); }));
}
