// Live-review folders across processes: a capture killed with SIGKILL leaves its session folder, which
// the next launch's sweep removes, while the folder of a capture that runs in another instance stays.
// The captures run in child processes: this test program started again on one disabled test.
#include "LiveReviewTestSupport.h"

#include "Platform/SerialQueue.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr const char* kCaptureHomeVariable = "ZENTU_TEST_LIVE_REVIEW_CAPTURE_HOME";
constexpr const char* kFolderMarker = "LIVE-REVIEW-FOLDER ";

// Points the program's home (and so movies()) at `home` for the test's length.
class HomeForTest {
public:
    explicit HomeForTest(const QString& home)
        : m_previous(qgetenv("ZENTU_HOME")) {
        qputenv("ZENTU_HOME", home.toUtf8());
    }
    ~HomeForTest() { qputenv("ZENTU_HOME", m_previous); }
    HomeForTest(const HomeForTest&) = delete;
    HomeForTest& operator=(const HomeForTest&) = delete;

private:
    QByteArray m_previous;
};

// One capture in a process of its own; killed when the test ends, whatever happened.
class CaptureProcess {
public:
    explicit CaptureProcess(const QString& home) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kCaptureHomeVariable), home);
        // The child's own temporary home goes with this test's folder even when the child is killed.
        QDir().mkpath(home + QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
        // A sharded run's settings would leave the child's test out.
        for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT", "GTEST_FILTER"})
            environment.remove(QString::fromLatin1(name));
        m_process.setEnvironment(environment);
        m_process.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=LiveReviewCaptureProcess.DISABLED_CapturesUntilKilled"),
             QStringLiteral("--gtest_also_run_disabled_tests")});
    }
    ~CaptureProcess() { kill(); }
    CaptureProcess(const CaptureProcess&) = delete;
    CaptureProcess& operator=(const CaptureProcess&) = delete;

    // The session folder the child announces once its review has written segments; empty when it
    // never does.
    QString waitForFolder() {
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && m_process.running()) {
            QThread::msleep(50);
            output += m_process.readAllStandardOutput();
            const qsizetype at = output.indexOf(kFolderMarker);
            const qsizetype end = at < 0 ? -1 : output.indexOf('\n', at);
            if (end > at)
                return QString::fromUtf8(
                    output.mid(at + qstrlen(kFolderMarker), end - at - qstrlen(kFolderMarker)));
        }
        ADD_FAILURE() << "the capture process announced no folder:\n"
                      << output.toStdString() << m_process.readAllStandardError().toStdString();
        return {};
    }
    bool isRunning() { return m_process.running(); }
    // SIGKILL: nothing of the child's own runs any more, no stop and no clean-up.
    bool kill() {
        if (!m_process.running())
            return false;
        m_process.kill();
        return m_process.endedBySignal();
    }

private:
    TestSupport::ChildProcess m_process;
};

// The launch hook's way: the sweep of the default root on a queue of its own.
void sweepAsAtLaunch() {
    Platform::SerialQueue queue(QStringLiteral("zentu.test.livehls.sweep"));
    queue.async([] { LiveHLSWriter::sweepOrphans(); });
    queue.drain();
}

int segmentFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("seg*.m4s")}, QDir::Files).size();
}

QString sweepLog() {
    QFile file(RecordingWriter::diagnosticLogPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Runs only in a child process that the crash test starts; it captures until it is killed (at most
// two minutes, and never past the test process that started it).
TEST(LiveReviewCaptureProcess, DISABLED_CapturesUntilKilled) {
    const QByteArray home = qgetenv(kCaptureHomeVariable);
    ASSERT_FALSE(home.isEmpty()) << "started by LiveReviewCrash tests only";
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    qputenv("ZENTU_HOME", home);
    RecordingTest::FakeClock clock;
    RecordingWriter::Options options;
    options.hostClock = clock.function();
    auto recording = RecordingWriter::create(
        QString::fromUtf8(home) + QStringLiteral("/capture-%1.mov").arg(QCoreApplication::applicationPid()),
        320, 240, true, RecordingWriter::Profile::liveCapture, 1'000'000, 30, options);
    ASSERT_TRUE(recording);
    LiveHLSWriter::Options reviewOptions; // the default root under movies(), as a capture has it
    reviewOptions.averageBitRate = 400'000;
    auto review = LiveHLSWriter::create(320, 240, true, reviewOptions);
    ASSERT_TRUE(review);
    recording->setLiveReviewSink(review);
    LiveReviewTest::Capture capture(*recording, *review, clock);
    QElapsedTimer sinceAnnounced;
    double announcedAt = -1;
    capture.run([&](double fed) {
        if (announcedAt < 0 && review->counters().segmentCount >= 2) {
            std::printf("%s%s\n", kFolderMarker, qPrintable(review->sessionDirectory()));
            std::fflush(stdout);
            announcedAt = fed;
            sinceAnnounced.start();
        }
        // From then on at real time, so that segments keep coming while the test looks.
        while (announcedAt >= 0 && fed - announcedAt > sinceAnnounced.elapsed() / 1000.0)
            QThread::msleep(10);
        return announcedAt < 0 || sinceAnnounced.elapsed() < 120000;
    });
}

TEST(LiveReviewCrash, TheNextLaunchSweepsAKilledCaptureButNotOneRunningElsewhere) {
    TestSupport::TempDir home;
    HomeForTest homeForTest(home.path());
    CaptureProcess killed(home.path());
    CaptureProcess running(home.path());
    const QString killedFolder = killed.waitForFolder();
    const QString runningFolder = running.waitForFolder();
    ASSERT_FALSE(killedFolder.isEmpty());
    ASSERT_FALSE(runningFolder.isEmpty());
    // Both under the root the launch sweeps, each named by its session.
    for (const QString& folder : {killedFolder, runningFolder}) {
        EXPECT_EQ(QFileInfo(folder).absolutePath(), LiveHLSWriter::rootDirectory());
        EXPECT_FALSE(QUuid::fromString(QFileInfo(folder).fileName()).isNull());
    }

    ASSERT_TRUE(killed.kill());
    // No stop ran: the folder stays with what it had.
    EXPECT_TRUE(QFileInfo::exists(killedFolder + QStringLiteral("/init.mp4")));
    EXPECT_GE(segmentFiles(killedFolder), 2);

    sweepAsAtLaunch();
    EXPECT_FALSE(QFileInfo::exists(killedFolder));
    EXPECT_TRUE(
        sweepLog().contains(QStringLiteral("[Zentu.LiveHLS] swept 1 orphaned live-review directory")));
    // The other instance's capture goes on writing into its folder, untouched.
    ASSERT_TRUE(running.isRunning());
    EXPECT_TRUE(QFileInfo::exists(runningFolder + QStringLiteral("/init.mp4")));
    EXPECT_TRUE(QFileInfo::exists(runningFolder + QStringLiteral("/index.m3u8")));
    const int segmentsAtSweep = segmentFiles(runningFolder);
    EXPECT_TRUE(QTest::qWaitFor([&] { return segmentFiles(runningFolder) > segmentsAtSweep; }, 20000));

    // Its lock goes with its process: once that is killed too, the next launch takes its folder.
    ASSERT_TRUE(running.kill());
    sweepAsAtLaunch();
    EXPECT_FALSE(QFileInfo::exists(runningFolder));
    EXPECT_TRUE(QDir(LiveHLSWriter::rootDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}
