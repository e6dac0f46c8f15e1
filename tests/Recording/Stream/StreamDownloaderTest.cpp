#include "Platform/Media/StreamDownloader.h"
#include "StreamTestServer.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using Platform::Media::StreamAddressRules;
using Platform::Media::StreamDownload;
using Failure = StreamDownload::Failure;

namespace {

struct DownloaderTest : ::testing::Test {
    TestSupport::TempDir folder;
    StreamTest::Server server{folder.path()};

    StreamDownload::Request local(const QString& path) {
        StreamDownload::Request request;
        request.url = server.url(path);
        request.rules.allowsLocalAddresses = true;
        request.timeoutMs = 3000;
        return request;
    }
};

} // namespace

TEST(StreamAddressRules, LocalAddresses) {
    struct Case {
        const char* address;
        bool local;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.8.9.1", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.1", true},
        {"172.32.0.1", false},
        {"192.168.1.1", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"0.0.0.0", true},
        {"224.0.0.1", true},
        {"255.255.255.255", true},
        {"8.8.8.8", false},
        {"93.184.216.34", false},
        {"::1", true},
        {"::", true},
        {"fe80::1", true},
        {"fd00::5", true},
        {"fc00::1", true},
        {"ff02::1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"64:ff9b::a00:1", true},
        {"2001:4860:4860::8888", false},
        {"2001:db8::1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StreamAddressRules::isLocalAddress(QHostAddress(QString(c.address))), c.local) << c.address;

    for (const char* bad :
         {"file:///etc/passwd", "ftp://host/x", "rtsp://cam/live", "data:text/plain,x", "http://"})
        EXPECT_FALSE(StreamAddressRules::isAllowedScheme(QUrl(bad))) << bad;
    EXPECT_TRUE(StreamAddressRules::isAllowedScheme(QUrl("HTTPS://cdn.example/a.m3u8")));
    // The stream's own home decides: a stream on this machine may use local addresses.
    EXPECT_TRUE(StreamAddressRules::forStream(QUrl("http://localhost:8080/x.m3u8")).allowsLocalAddresses);
    EXPECT_TRUE(StreamAddressRules::forStream(QUrl("http://192.168.0.9/x.m3u8")).allowsLocalAddresses);
    EXPECT_FALSE(StreamAddressRules::forStream(QUrl("http://8.8.8.8/x.m3u8")).allowsLocalAddresses);
}

TEST_F(DownloaderTest, BodiesRangesAndCountedBytes) {
    folder.write("a.bin", QByteArray(5000, 'a') + QByteArray(5000, 'b'));
    std::atomic<std::int64_t> counted{0};
    StreamDownload whole([&](std::int64_t n) { counted += n; });
    const auto result = whole.fetch(local("/a.bin"));
    ASSERT_TRUE(result.ok()) << StreamDownload::describe(result).toStdString();
    EXPECT_EQ(result.body.size(), 10000);
    EXPECT_EQ(counted.load(), 10000);
    EXPECT_EQ(result.status, 200);

    auto ranged = local("/a.bin");
    ranged.range = std::pair<std::int64_t, std::int64_t>{4990, 20};
    const auto part = StreamDownload().fetch(ranged);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, QByteArray(10, 'a') + QByteArray(10, 'b'));
    EXPECT_TRUE(server.requests().contains("GET /a.bin bytes=4990-5009"));

    // A download runs once.
    EXPECT_EQ(whole.fetch(local("/a.bin")).failure, Failure::Cancelled);
}

// A server that ignores Range answers with the whole file: a download that takes its range out of
// such an answer gets the range's bytes and ends once they have come, however long the rest would
// take; one that does not fails as before.
TEST_F(DownloaderTest, ARangeOutOfAWholeAnswer) {
    folder.write("a.bin", QByteArray(5000, 'a') + QByteArray(5000, 'b'));
    folder.write("big.bin", QByteArray(4 << 20, 'c'));
    ASSERT_TRUE(StreamDownload().fetch(local("/_/ignore-ranges")).ok());
    // The big file comes at 200 KB/s: whole, in some 20 s.
    ASSERT_TRUE(StreamDownload().fetch(local("/_/throttle/200000/600/big")).ok());
    struct Case {
        const char* name;
        const char* path;
        std::pair<std::int64_t, std::int64_t> range;
        bool fromWhole;
        Failure failure;
        QByteArray body;
    };
    const Case cases[] = {
        {"the first bytes", "/a.bin", {0, 20}, true, Failure::None, QByteArray(20, 'a')},
        {"bytes past the first",
         "/a.bin",
         {4990, 20},
         true,
         Failure::None,
         QByteArray(10, 'a') + QByteArray(10, 'b')},
        {"a range past the file's end", "/a.bin", {9990, 100}, true, Failure::None, QByteArray(10, 'b')},
        {"the first bytes of a large file sent slowly",
         "/big.bin",
         {0, 16384},
         true,
         Failure::None,
         QByteArray(16384, 'c')},
        {"not asked to take it from a whole answer", "/a.bin", {0, 20}, false, Failure::HttpStatus, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = local(c.path);
        request.range = c.range;
        request.rangeFromWholeAnswer = c.fromWhole;
        // Well within the whole large file's time on a busy machine.
        request.totalTimeoutMs = 8000;
        const auto result = StreamDownload().fetch(request);
        EXPECT_EQ(result.failure, c.failure) << StreamDownload::describe(result).toStdString();
        EXPECT_EQ(result.body, c.body);
    }
    ASSERT_TRUE(StreamDownload().fetch(local("/_/ignore-ranges/off")).ok());
}

TEST_F(DownloaderTest, FailuresTable) {
    struct Case {
        const char* name;
        QString path;
        std::int64_t cap;
        bool ranged;
        Failure expected;
    };
    const std::vector<Case> cases = {
        {"404", "/_/status/404", 1 << 20, false, Failure::HttpStatus},
        {"500", "/_/status/500", 1 << 20, false, Failure::HttpStatus},
        {"missing file", "/nothing.ts", 1 << 20, false, Failure::HttpStatus},
        {"range answered with 200", "/_/range-ignored", 1 << 20, true, Failure::HttpStatus},
        {"reset mid-body", "/_/reset", 1 << 20, false, Failure::Network},
        {"announced too large", "/_/biglen/2000000", StreamDownload::kPlaylistCap, false, Failure::TooLarge},
        {"streamed too large", "/_/big/3000000", StreamDownload::kPlaylistCap, false, Failure::TooLarge},
        {"packed, unpacks past the cap", "/_/gzip/3000000", StreamDownload::kPlaylistCap, false,
         Failure::Unpacking},
        {"packed, unpacks far within the cap", "/_/gzip/20000000", StreamDownload::kSegmentCap, false,
         Failure::None},
        {"five redirects are fine", "/_/redirect/5", 1 << 20, false, Failure::None},
        {"six are too many", "/_/redirect/6", 1 << 20, false, Failure::TooManyRedirects},
        {"redirect to file:", "/_/to?file:///etc/passwd", 1 << 20, false, Failure::NotAllowed},
    };
    for (const auto& c : cases) {
        auto request = local(c.path);
        // No case waits for silence; the server takes a while to pack 20 MB on busy cores.
        request.timeoutMs = int(TestSupport::stretchedMost(request.timeoutMs));
        request.maxBytes = c.cap;
        if (c.ranged)
            request.range = std::pair<std::int64_t, std::int64_t>{0, 100};
        const auto result = StreamDownload().fetch(request);
        EXPECT_EQ(result.failure, c.expected)
            << c.name << ": " << StreamDownload::describe(result).toStdString();
    }
}

TEST_F(DownloaderTest, LocalAddressesOnlyForALocalStream) {
    // A stream out on the internet may not lead the program to this machine: not by an address, not
    // by a name that resolves to loopback, not by a redirect.
    for (const QString& address : {server.url("/_/status/200").toString(),
                                   QStringLiteral("http://localhost:%1/_/status/200").arg(server.port()),
                                   QStringLiteral("http://[::1]:%1/_/status/200").arg(server.port())}) {
        StreamDownload::Request request;
        request.url = QUrl(address);
        request.timeoutMs = 3000;
        EXPECT_EQ(StreamDownload().fetch(request).failure, Failure::AddressRefused) << address.toStdString();
    }
    // A redirect is checked like the first address: a local stream may hop to localhost, and the
    // login written into an address is never sent.
    auto hop = local(QStringLiteral("/_/to?http://user:secret@localhost:%1/_/headers").arg(server.port()));
    const auto result = StreamDownload().fetch(hop);
    ASSERT_TRUE(result.ok()) << StreamDownload::describe(result).toStdString();
    EXPECT_TRUE(result.body.contains(QStringLiteral("Host: localhost:%1").arg(server.port()).toUtf8()))
        << result.body.toStdString();
    EXPECT_FALSE(result.body.contains("Authorization"));
    // https never leads to http.
    StreamDownload::Request secure;
    secure.url = QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(server.port()));
    secure.rules.allowsLocalAddresses = true;
    secure.timeoutMs = 3000;
    EXPECT_EQ(StreamDownload().fetch(secure).failure, Failure::Network) << "no TLS here, but it was tried";
}

TEST_F(DownloaderTest, StallsAndTricklesTimeOutAndCancelReturnsAtOnce) {
    auto stalled = local("/_/stall");
    stalled.timeoutMs = 700;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(StreamDownload().fetch(stalled).failure, Failure::TimedOut);
    EXPECT_LT(clock.elapsed(), 3000);

    stalled.timeoutMs = 20000;
    StreamDownload download;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        download.cancel();
    });
    clock.restart();
    EXPECT_EQ(download.fetch(stalled).failure, Failure::Cancelled);
    EXPECT_LT(clock.elapsed(), 2000);
    canceller.join();

    // A server that keeps sending a byte now and then never lets the idle time-out fire: the
    // overall deadline ends it.
    auto trickle = local("/_/trickle/200/20");
    trickle.timeoutMs = 20000;
    trickle.totalTimeoutMs = 1500;
    clock.restart();
    EXPECT_EQ(StreamDownload().fetch(trickle).failure, Failure::TimedOut);
    EXPECT_LT(clock.elapsed(), 3000);

    // A server that took the request and stays silent is given up on at the answer's own limit, long
    // before the idle one; once an answer began (its headers came), only the idle limit ends it.
    auto silent = local("/_/mute");
    silent.timeoutMs = 20000;
    silent.answerTimeoutMs = 700;
    clock.restart();
    const StreamDownload::Result unanswered = StreamDownload().fetch(silent);
    EXPECT_EQ(unanswered.failure, Failure::TimedOut);
    EXPECT_TRUE(unanswered.unanswered);
    EXPECT_LT(clock.elapsed(), 5000);
    auto begun = local("/_/silent");
    begun.timeoutMs = 2000;
    begun.answerTimeoutMs = 300;
    clock.restart();
    const StreamDownload::Result slow = StreamDownload().fetch(begun);
    EXPECT_EQ(slow.failure, Failure::TimedOut);
    EXPECT_FALSE(slow.unanswered);
    EXPECT_GE(clock.elapsed(), 1900) << "ended at the answer's limit though its answer had begun";

    // Asked again until answered: a silent server is asked anew at each answer limit until the
    // overall deadline; a request without a deadline is asked once, or nothing would end it.
    auto again = local("/_/mute");
    again.timeoutMs = 20000;
    again.answerTimeoutMs = 400;
    again.totalTimeoutMs = 1500;
    clock.restart();
    const StreamDownload::Result askedAgain = StreamDownload::fetchUntilAnswered(again);
    EXPECT_EQ(askedAgain.failure, Failure::TimedOut);
    EXPECT_TRUE(askedAgain.unanswered);
    EXPECT_GE(clock.elapsed(), 1400) << "gave up before the overall deadline";
    EXPECT_LT(clock.elapsed(), 6000);
    again.totalTimeoutMs = 0;
    clock.restart();
    EXPECT_TRUE(StreamDownload::fetchUntilAnswered(again).unanswered);
    EXPECT_LT(clock.elapsed(), 5000) << "a request without a deadline was asked without end";

    StreamDownload early;
    early.cancel();
    EXPECT_EQ(early.fetch(local("/_/status/200")).failure, Failure::Cancelled);
}

namespace {
std::mutex qtWarningsLock;
QStringList qtWarnings;
void keepQtWarning(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(qtWarningsLock);
    qtWarnings << text;
}
} // namespace

// Answers of 400 and more, among good ones (a live stream's lists, read again and again): each is a
// failure of its own, and the network layer never complains of a reply ended twice.
TEST_F(DownloaderTest, ErrorAnswersEndTheirRepliesOnce) {
    folder.write("live.m3u8", "#EXTM3U\n");
    qtWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepQtWarning);
    for (int round = 0; round < 4; ++round) {
        for (const char* path : {"/missing.m3u8", "/_/status/500", "/live.m3u8"}) {
            const auto result = StreamDownload().fetch(local(path));
            EXPECT_EQ(result.ok(), QString(path) == "/live.m3u8") << path;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(StreamDownload().fetch(local("/live.m3u8")).ok());
    qInstallMessageHandler(previous);
    std::lock_guard lock(qtWarningsLock);
    EXPECT_FALSE(qtWarnings.join(u'\n').contains("must only be called once"))
        << qtWarnings.join(u'\n').toStdString();
}

// A server that reads requests and never answers them, for a spell, its connections held open: more
// requests than Qt keeps connections to a host, each given up in its own way, close their
// connections, so that once the server answers again a new request is answered at once. Only one
// that had nothing back, not even headers, is told as unanswered (the server's, not the link's).
TEST_F(DownloaderTest, RequestsLeftUnansweredCloseTheirConnectionsOnceGivenUp) {
    folder.write("live.m3u8", "#EXTM3U\n");
    enum class GivenUp { idle, deadline, cancelled, stopped };
    struct Row {
        const char* name;
        GivenUp how;
    };
    const Row rows[] = {
        {"no byte within the time-out", GivenUp::idle},
        {"past the overall deadline", GivenUp::deadline},
        {"cancelled", GivenUp::cancelled},
        {"told to stop", GivenUp::stopped},
    };
    constexpr int kRequests = 8; // Qt keeps at most six connections to a host
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype spellLog = server.requests().size();
        // Long enough for all of them to reach the server; what it read in the spell it never answers.
        ASSERT_TRUE(StreamDownload().fetch(local("/_/hang/10")).ok());
        const auto spellEnds = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::atomic<bool> stop = false;
        std::vector<std::unique_ptr<StreamDownload>> downloads;
        for (int i = 0; i < kRequests; ++i)
            downloads.push_back(std::make_unique<StreamDownload>());
        std::vector<StreamDownload::Result> results(kRequests);
        std::vector<std::thread> fetching;
        for (int i = 0; i < kRequests; ++i) {
            auto request = local("/live.m3u8");
            request.timeoutMs = row.how == GivenUp::idle ? 1500 : 60000;
            request.totalTimeoutMs = row.how == GivenUp::deadline ? 1500 : 0;
            if (row.how == GivenUp::stopped)
                request.shouldStop = [&stop] { return stop.load(); };
            fetching.emplace_back([&, i, request] { results[i] = downloads[i]->fetch(request); });
        }
        if (row.how == GivenUp::cancelled || row.how == GivenUp::stopped) {
            ASSERT_TRUE(
                TestSupport::waitUntil([&] { return server.connections(spellLog).mostHeld >= 6; }, 15000))
                << server.requests().right(2000).toStdString();
            for (const auto& download : downloads)
                if (row.how == GivenUp::cancelled)
                    download->cancel();
            stop = true;
        }
        for (std::thread& thread : fetching)
            thread.join();
        const bool timedOut = row.how == GivenUp::idle || row.how == GivenUp::deadline;
        for (const StreamDownload::Result& result : results)
            EXPECT_EQ(result.failure, timedOut ? Failure::TimedOut : Failure::Cancelled);
        // Each one is unanswered (those that waited for a connection to it too); a cancel tells
        // nothing of it.
        const auto unanswered =
            std::count_if(results.begin(), results.end(),
                          [](const StreamDownload::Result& result) { return result.unanswered; });
        if (timedOut)
            EXPECT_EQ(unanswered, kRequests);
        else
            EXPECT_EQ(unanswered, 0);
        EXPECT_GE(server.connections(spellLog).mostHeld, 6);
        // Every connection the requests were sent on is closed.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return server.connections().held == 0; }, 15000))
            << server.connections().held << " connections still held by requests given up";

        // Once the server answers again, so is the next request, on its first try.
        std::this_thread::sleep_until(spellEnds);
        auto next = local("/live.m3u8");
        next.timeoutMs = 10000;
        const auto result = StreamDownload().fetch(next);
        EXPECT_TRUE(result.ok()) << StreamDownload::describe(result).toStdString();
    }

    // An answer that began and then stalled is no unanswered request: the link may be to blame.
    auto silent = local("/_/silent");
    silent.timeoutMs = 700;
    const auto result = StreamDownload().fetch(silent);
    EXPECT_EQ(result.failure, Failure::TimedOut);
    EXPECT_FALSE(result.unanswered);
}

// How far a download that had no answer got with the server tells whose its failure is: a connect
// never answered (the link gone, or the server's host) reached nobody, also for requests that wait for
// a place behind such connects (Qt keeps at most six to a host); a connection refused, or closed or
// reset before a byte of the answer, is the server's doing on a link that carried it; a request the
// server took and left unanswered is the server's too, and so are those that wait behind it; an
// answer that began and then stalled or broke off is neither (the link may be to blame).
TEST(StreamDownloads, HowFarARequestGotTellsWhoseItsFailureIs) {
    struct Row {
        const char* name;
        const char* script; // run first (a spell of the server's), or none
        const char* path;
        bool overallDeadline; // given up at the overall deadline, not at the answer's limit
        Failure failure;
        bool unreached;
        bool refused;
        bool unanswered;
        int atOnce = 1; // requests made at the same time
    };
    const Row rows[] = {
        {"connects never answered", "/_/unreachable/5", "/a.bin", false, Failure::TimedOut, true, false,
         false},
        {"connects never answered, past the overall deadline", "/_/unreachable/5", "/a.bin", true,
         Failure::TimedOut, true, false, false},
        {"connects refused", "/_/refusing/5", "/a.bin", false, Failure::Network, false, true, false},
        {"connections reset at the answer's first byte", "/_/outage/5", "/a.bin", false, Failure::Network,
         false, true, false},
        {"a request taken and never answered", "/_/hang/5", "/a.bin", false, Failure::TimedOut, false, false,
         true},
        {"a request taken and never answered, past the overall deadline", "/_/hang/5", "/a.bin", true,
         Failure::TimedOut, false, false, true},
        {"eight requests while connects are never answered", "/_/unreachable/5", "/a.bin", false,
         Failure::TimedOut, true, false, false, 8},
        {"eight requests taken and never answered", "/_/hang/5", "/a.bin", false, Failure::TimedOut, false,
         false, true, 8},
        {"an answer reset after its first bytes", nullptr, "/_/reset", false, Failure::Network, false, false,
         false},
        {"an answer that began and stalled", nullptr, "/_/silent", false, Failure::TimedOut, false, false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir folder;
        folder.write("a.bin", QByteArray(1000, 'a'));
        StreamTest::Server server(folder.path());
        const auto request = [&](const QString& path) {
            StreamDownload::Request made;
            made.url = server.url(path);
            made.rules.allowsLocalAddresses = true;
            made.timeoutMs = 10000;
            return made;
        };
        // Heard before the spell: the connection it leaves kept alive is the one a spell closes.
        ASSERT_TRUE(StreamDownload().fetch(request("/a.bin")).ok());
        if (row.script) {
            ASSERT_TRUE(StreamDownload().fetch(request(row.script)).ok()) << server.requests().toStdString();
            // A link fault begins once the server has stopped accepting.
            if (QString(row.script).contains("unreachable") || QString(row.script).contains("refusing")) {
                ASSERT_TRUE(
                    TestSupport::waitUntil([&] { return server.requests().contains("LINK "); }, 10000));
            }
        }
        auto asked = request(row.path);
        asked.timeoutMs = 2000;
        if (row.overallDeadline)
            asked.totalTimeoutMs = 1000;
        else
            asked.answerTimeoutMs = 1000;
        std::vector<StreamDownload::Result> results(std::size_t(row.atOnce));
        std::vector<std::thread> fetching;
        for (StreamDownload::Result& result : results)
            fetching.emplace_back([&result, asked] { result = StreamDownload().fetch(asked); });
        for (std::thread& thread : fetching)
            thread.join();
        for (const StreamDownload::Result& result : results) {
            EXPECT_EQ(result.failure, row.failure) << StreamDownload::describe(result).toStdString();
            EXPECT_EQ(result.unreached, row.unreached) << StreamDownload::describe(result).toStdString();
            EXPECT_EQ(result.refused, row.refused) << StreamDownload::describe(result).toStdString();
            EXPECT_EQ(result.unanswered, row.unanswered) << StreamDownload::describe(result).toStdString();
        }
        if (row.script) {
            // Once the spell is over, the server is heard again at once.
            ASSERT_TRUE(TestSupport::waitUntil(
                [&] {
                    auto again = request("/a.bin");
                    again.totalTimeoutMs = 3000;
                    return StreamDownload().fetch(again).ok();
                },
                20000))
                << server.requests().toStdString();
        }
    }
}
