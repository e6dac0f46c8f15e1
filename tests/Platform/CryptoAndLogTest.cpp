#include "Platform/Crypto.h"
#include "Platform/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

namespace Crypto = Platform::Crypto;

namespace {

// A worker that has used OpenSSL and ends only when the exit handlers end it.
struct LateCryptoWorker {
    std::promise<void> end;
    std::thread thread;
};
LateCryptoWorker* lateCryptoWorker = nullptr;

} // namespace

TEST(Crypto, SealedBoxHasNonceCipherAndTagAndOpens) {
    const QByteArray key(32, '\x42');
    const QByteArray plain = "a tag list worth keeping";
    const auto box = Crypto::sealAesGcm(plain, key);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->size(), 12 + plain.size() + 16);
    EXPECT_EQ(Crypto::openAesGcm(*box, key), plain);
    EXPECT_NE(Crypto::sealAesGcm(plain, key)->left(12), box->left(12)); // a fresh nonce each time
    EXPECT_EQ(Crypto::openAesGcm(*Crypto::sealAesGcm({}, key), key), QByteArray());
}

TEST(Crypto, TamperedBoxesAndWrongKeysAreRefused) {
    const QByteArray key(32, '\x01');
    const QByteArray box = *Crypto::sealAesGcm("payload", key);
    for (qsizetype i = 0; i < box.size(); ++i) {
        QByteArray flipped = box;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
        EXPECT_FALSE(Crypto::openAesGcm(flipped, key).has_value()) << "byte " << i;
    }
    EXPECT_FALSE(Crypto::openAesGcm(box, QByteArray(32, '\x02')).has_value());
    EXPECT_FALSE(Crypto::openAesGcm(box.left(27), key).has_value());
    EXPECT_FALSE(Crypto::sealAesGcm("x", QByteArray(16, '\x01')).has_value());
}

TEST(Crypto, DigestsMatchKnownVectors) {
    EXPECT_EQ(Crypto::sha256("abc").toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Crypto::md5("").toHex(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Crypto::randomBytes(32).size(), 32);
    EXPECT_NE(Crypto::randomBytes(16), Crypto::randomBytes(16));
}

// A thread ending while the process winds down (after OpenSSL's own exit handler would have run)
// still frees its OpenSSL state. Only a leak checker sees the fault: the sanitizer build's reports
// it at the child's exit and fails it.
TEST(Crypto, AThreadEndingAtExitLeavesNoOpenSslStateBehind) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: OpenSSL not yet set up
    EXPECT_EXIT(
        {
            // Registered before OpenSSL is set up, so it runs after anything OpenSSL registers, as
            // the destructor of a static made early ends its worker.
            std::atexit([] {
                lateCryptoWorker->end.set_value();
                lateCryptoWorker->thread.join();
            });
            Crypto::initialize();
            lateCryptoWorker = new LateCryptoWorker;
            std::promise<bool> used;
            std::future<bool> usedResult = used.get_future();
            lateCryptoWorker->thread = std::thread([&used, ended = lateCryptoWorker->end.get_future()] {
                const QByteArray key(32, '\x07');
                QByteArray box = Crypto::sealAesGcm("clip", key).value_or(QByteArray());
                box[box.size() - 1] = static_cast<char>(box[box.size() - 1] ^ 1);
                // A refused box leaves an error on the thread's queue.
                used.set_value(!Crypto::openAesGcm(box, key).has_value() && Crypto::sha256("x").size() == 32);
                ended.wait();
            });
            std::exit(usedResult.get() ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Log, LinesCarryThePrefixAndUrlsHideSecrets) {
    QStringList lines;
    Platform::Log::setSink([&lines](Platform::Log::Level, const QString& line) { lines << line; });
    Platform::Log::info("[Zentu.RTSP]", "connected");
    Platform::Log::setSink({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first(), "[Zentu.RTSP] connected");

    struct Case {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"rtsp://admin:secret@192.0.2.4:554/live?token=abc", "rtsp://192.0.2.4:554/live?…"},
        {"https://cdn.example/stream.m3u8", "https://cdn.example/stream.m3u8"},
        {"http://user@host/a#frag", "http://host/a#…"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::Log::redactedUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.logged));
}

// The live-review server's token is a folder of the address: only the file's name is logged.
TEST(Log, AnAddressWithASecretPathKeepsOnlyItsName) {
    struct Case {
        const char* url;
        const char* logged;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/0123456789abcdef0123456789abcdef/seg3.m4s",
         "http://127.0.0.1:8080/…/seg3.m4s"},
        {"http://127.0.0.1:8080/index.m3u8?x=1", "http://127.0.0.1:8080/index.m3u8?…"},
        {"http://u:p@127.0.0.1:8080/t/index.m3u8", "http://127.0.0.1:8080/…/index.m3u8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::Log::redactedUrlKeepingName(QUrl(QString::fromUtf8(c.url))),
                  QString::fromUtf8(c.logged));
}
