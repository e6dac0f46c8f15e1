// Players made and dropped again and again, as the live review's standby and scrub players are:
// each takes its decoder threads, the decoder it put aside and the frames it kept for scrubbing
// with it.
#include "MediaTestSupport.h"

#include "Platform/Media/Player.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENTU_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZENTU_ADDRESS_SANITIZER)
#define ZENTU_ADDRESS_SANITIZER 1
#endif

#ifdef ZENTU_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

int processThreadCount() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// What the process holds for its data. Under AddressSanitizer freed blocks wait in its quarantine
// (up to 256 MB) and stay resident, so there the heap's live allocations are counted instead: a
// player left behind holds its frames either way.
double processHeldMegabytes() {
#ifdef ZENTU_ADDRESS_SANITIZER
    return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1 << 20);
#else
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1 << 20) : 0;
#endif
}

bool seekDisposable(Player& player, double seconds) {
    std::optional<bool> finished;
    player.seek(MediaTime::fromSeconds(seconds, 600), MediaTime::zero(), MediaTime::zero(),
                [&](bool done) { finished = done; });
    return MediaTest::waitUntil([&] { return finished.has_value(); }) && *finished;
}

} // namespace

TEST(PlayerLifetime, DroppedPlayersLeaveNoThreadsOrDecodedFramesBehind) {
    MovieRecipe recipe;
    recipe.durationSeconds = 3;
    recipe.keyFrameInterval = 60;
    recipe.withAudio = false;
    const QString path = MediaFixtures::movie(recipe);
    // Each cycle plays a moment, jumps (the reader changes its decoder and puts the other aside) and
    // scrubs back exactly (the reader keeps the frames it decodes for the next target back).
    auto cycle = [&] {
        auto player = std::make_unique<Player>();
        player->replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(path)));
        ASSERT_TRUE(MediaTest::waitUntil([&] { return player->currentFrame() != nullptr; }));
        player->play();
        MediaTest::spin(30);
        ASSERT_TRUE(seekDisposable(*player, 1.9));
        ASSERT_TRUE(seekDisposable(*player, 1.6));
        ASSERT_TRUE(seekDisposable(*player, 1.3));
    };
    auto settle = [](int limit) {
        // Probing threads end on their own shortly after the asset they served.
        MediaTest::waitUntil([&] { return processThreadCount() <= limit; }, 5000);
    };
    cycle(); // the pools made once per process (Qt's, the audio search's) are there from now on
    MediaTest::spin(300);
    const int threadsBefore = processThreadCount();
    const double memoryBefore = processHeldMegabytes();
    for (int i = 0; i < 100 && !HasFatalFailure(); ++i)
        cycle();
    settle(threadsBefore);
    EXPECT_LE(processThreadCount(), threadsBefore);
    // A kept run of this movie is some 6 MB: a hundred left behind would be hundreds of MB.
    EXPECT_LT(processHeldMegabytes() - memoryBefore, 120.0);
}
