/*
 * Exercises diagnostics, their throttle and the activation funnel against the process-wide crash
 * reporter and log sink. ReporterTest restarts the reporter and collects log lines in a list, so a
 * test can compare what was logged with what the reporter captured. FunnelTest also clears the
 * stored milestone dates, because those dates decide whether a milestone counts as new. A new
 * milestone leaves a stored date, a breadcrumb and an event, which the tests read back. The
 * throttle tests build their own instances and need no fixture.
 */
#include "Utilities/Diagnostics.h"
#include "Platform/CrashReporter.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "Utilities/ActivationFunnel.h"
#include "Utilities/DiagnosticThrottle.h"

#include <gtest/gtest.h>

#include <thread>

using Platform::CrashReporter;

class ReporterTest : public ::testing::Test {
protected:
    // The reporter is one shared object, so it is restarted to keep an earlier test's events out
    // of the exact comparisons below.
    void SetUp() override {
        CrashReporter::shared().stop();
        CrashReporter::shared().start({});
        Platform::Log::setSink([this](Platform::Log::Level, const QString& line) { lines << line; });
    }
    // The sink captures this, so it has to be replaced before the fixture is destroyed; otherwise
    // a later log line would append to a dead list.
    void TearDown() override {
        Platform::Log::setSink({});
        CrashReporter::shared().stop();
    }
    QStringList messages() const {
        QStringList list;
        for (const auto& event : CrashReporter::shared().capturedEvents()) {
            list << event.message;
        }
        return list;
    }
    QStringList lines;
};

// Category and message together identify a diagnostic: the third Save call is occurrence 3, while
// Stack with the same message starts afresh and gets no suffix. Only first occurrences reach the
// reporter, so four calls give two events.
TEST_F(ReporterTest, DiagnosticsLogEveryTimeAndForwardOnce) {
    zentuDiagnostic("Save", "write failed");
    zentuDiagnostic("Save", "write failed");
    zentuDiagnostic("Save", "write failed");
    zentuDiagnostic("Stack", "write failed");
    EXPECT_EQ(lines, QStringList({"[Zentu.Diag][Save] write failed",
                                  "[Zentu.Diag][Save] write failed (occurrence 2 this run)",
                                  "[Zentu.Diag][Save] write failed (occurrence 3 this run)",
                                  "[Zentu.Diag][Stack] write failed"}));
    EXPECT_EQ(messages(), QStringList({"[Save] write failed", "[Stack] write failed"}));
    EXPECT_EQ(CrashReporter::shared().capturedEvents()[0].level, CrashReporter::Level::error);
}

TEST_F(ReporterTest, NothingIsForwardedWhileReportingIsOff) {
    CrashReporter::shared().stop();
    // The text appears nowhere else in these tests, so the empty event list must come from the
    // stop and not from the throttle having seen the text before.
    zentuDiagnostic("Trim", "unique text for the opt-out case");
    EXPECT_EQ(lines.size(), 1);
    EXPECT_TRUE(CrashReporter::shared().capturedEvents().empty());
}

TEST(DiagnosticThrottle, ForwardsAtMostTheBudgetOfDistinctTexts) {
    DiagnosticThrottle throttle(1, 50);
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(throttle.admit(QString::number(i)).forwards());
    }
    // With 50 distinct texts admitted the budget is spent, so a new one is not forwarded and stays
    // at occurrence 1 however often it is asked for. A text admitted earlier goes on counting: 7
    // now returns 2.
    const auto late = throttle.admit("new");
    EXPECT_FALSE(late.forwards());
    EXPECT_EQ(late.occurrence, 1);
    EXPECT_EQ(throttle.admit("new").occurrence, 1); // never counted
    const auto seen = throttle.admit("7");
    EXPECT_EQ(seen.occurrence, 2);
    EXPECT_FALSE(seen.forwards());
}

// However the threads interleave, exactly one call may see the text as new. The last check shows
// that no count is lost: 4 threads of 100 calls make 400, so the next call is occurrence 401.
TEST(DiagnosticThrottle, TwoThreadsForwardANewTextOnce) {
    DiagnosticThrottle throttle(1, 50);
    std::atomic<int> forwarded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                forwarded += throttle.admit(QStringLiteral("same")).forwards() ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(forwarded, 1);
    EXPECT_EQ(throttle.admit("same").occurrence, 401);
}

// The closure must not run at all here, so work the program depends on cannot be placed inside
// one.
TEST(DiagnosticLog, IsDiscardedUnbuilt) {
    bool built = false;
    zentuLog([&] {
        built = true;
        return QString();
    });
    EXPECT_FALSE(built);
}

class FunnelTest : public ReporterTest {
protected:
    // Milestone dates live in the standard defaults and outlast a test, so every key is removed
    // first; a leftover date would make record return false.
    void SetUp() override {
        ReporterTest::SetUp();
        for (auto m : {ActivationFunnel::Milestone::installed, ActivationFunnel::Milestone::firstVideoLoaded,
                       ActivationFunnel::Milestone::firstTagCreated, ActivationFunnel::Milestone::firstExport,
                       ActivationFunnel::Milestone::activated}) {
            defaults().remove(ActivationFunnel::settingsKey(m));
        }
    }
    static Platform::UserDefaults& defaults() { return Platform::UserDefaults::standard(); }
    // Writes the date directly instead of calling record, so no funnel.installed event or
    // breadcrumb disturbs the counts. A negative argument puts the installation in the future.
    void installedSecondsAgo(qint64 seconds) {
        defaults().set(ActivationFunnel::settingsKey(ActivationFunnel::Milestone::installed),
                       QDateTime::currentDateTimeUtc().addSecs(-seconds));
    }
};

TEST_F(FunnelTest, RecordsEachMilestoneOnce) {
    EXPECT_TRUE(ActivationFunnel::record(ActivationFunnel::Milestone::installed));
    EXPECT_TRUE(ActivationFunnel::record(ActivationFunnel::Milestone::firstTagCreated));
    EXPECT_FALSE(ActivationFunnel::record(ActivationFunnel::Milestone::firstTagCreated));
    EXPECT_EQ(messages(), QStringList({"funnel.installed", "funnel.first_tag_created"}));
    const auto events = CrashReporter::shared().capturedEvents();
    EXPECT_EQ(events[0].scope.tags.value("days_since_install"), "0");
    EXPECT_EQ(events[1].scope.tags.value("funnel_milestone"), "first_tag_created");
    // The second event carries the breadcrumbs of both milestones, its own last, so a milestone's
    // breadcrumb has to be added before its event is captured.
    ASSERT_EQ(events[1].breadcrumbs.size(), 2u);
    EXPECT_EQ(events[1].breadcrumbs[1].category, "funnel");
    EXPECT_EQ(events[1].breadcrumbs[1].message, "first_tag_created");
}

// One call yields two events in a fixed order, the export and then the activation. The repeated
// call returns false and adds neither again.
TEST_F(FunnelTest, TheFirstExportAlsoActivates) {
    installedSecondsAgo(0);
    EXPECT_TRUE(ActivationFunnel::record(ActivationFunnel::Milestone::firstExport));
    EXPECT_EQ(messages(), QStringList({"funnel.first_export", "funnel.activated"}));
    EXPECT_EQ(CrashReporter::shared().breadcrumbs().size(), 2u);
    EXPECT_FALSE(ActivationFunnel::record(ActivationFunnel::Milestone::firstExport));
    EXPECT_EQ(messages().size(), 2);
}

TEST_F(FunnelTest, DaysSinceInstallationAreBucketed) {
    struct Case {
        qint64 secondsAgo;
        const char* bucket;
        qint64 exact;
    };
    // Whole days are counted and the remainder dropped: 3 days and 23 hours is still 3, in bucket
    // 1-3. Day 30 closes its bucket and day 31 opens 30+. An installation date 5 days ahead is
    // clamped to 0.
    for (const Case& c : {Case{3 * 86400 + 23 * 3600, "1-3", 3}, Case{30 * 86400 + 60, "15-30", 30},
                          Case{31 * 86400 + 60, "30+", 31}, Case{-5 * 86400, "0", 0}}) {
        // Run again by hand because each case records the same milestone and expects a single
        // event; without the reset the second case would be refused as a repeat.
        SetUp();
        installedSecondsAgo(c.secondsAgo);
        ActivationFunnel::record(ActivationFunnel::Milestone::firstVideoLoaded);
        const auto events = CrashReporter::shared().capturedEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].scope.tags.value("days_since_install"), c.bucket) << c.secondsAgo;
        EXPECT_EQ(events[0].scope.extras.value("days_since_install_exact").toLongLong(), c.exact);
    }
}

// The event is still sent without an installation date, but the day tag, the exact day count and
// the breadcrumb data are left out rather than filled with a zero.
TEST_F(FunnelTest, WithoutAnInstallDateThereIsNoDayData) {
    ActivationFunnel::record(ActivationFunnel::Milestone::firstVideoLoaded);
    const auto events = CrashReporter::shared().capturedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].scope.tags.keys(), QStringList({"funnel_milestone"}));
    EXPECT_TRUE(events[0].scope.extras.isEmpty());
    EXPECT_TRUE(events[0].breadcrumbs.back().data.isEmpty());
}

TEST_F(FunnelTest, AValueThatIsNotADateCountsAsNotRecorded) {
    defaults().set(ActivationFunnel::settingsKey(ActivationFunnel::Milestone::firstExport),
                   QStringLiteral("x"));
    EXPECT_FALSE(ActivationFunnel::date(ActivationFunnel::Milestone::firstExport));
    EXPECT_TRUE(ActivationFunnel::record(ActivationFunnel::Milestone::firstExport));
    EXPECT_TRUE(ActivationFunnel::date(ActivationFunnel::Milestone::firstExport));
}

// The stored date does not depend on the reporter, so a milestone reached while reporting is off
// is used up and a later record counts as a repeat.
TEST_F(FunnelTest, WithReportingOffTheDateIsStillStored) {
    CrashReporter::shared().stop();
    EXPECT_TRUE(ActivationFunnel::record(ActivationFunnel::Milestone::firstVideoLoaded));
    EXPECT_TRUE(ActivationFunnel::date(ActivationFunnel::Milestone::firstVideoLoaded));
    EXPECT_TRUE(CrashReporter::shared().capturedEvents().empty());
}
