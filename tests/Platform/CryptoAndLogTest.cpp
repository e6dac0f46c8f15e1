#include "Platform/Crypto.h"
#include "Platform/Log.h"

#include <gtest/gtest.h>

namespace Crypto = Platform::Crypto;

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
