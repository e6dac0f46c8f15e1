/*
 * Seals byte content, changes or cuts the result, and opens it again. A sealed file is five magic
 * bytes, one flag byte and a box; opening gives the content, hands plain data back unchanged, or
 * throws a CryptoError that tells damage from too much content. The key material is a setting
 * shared by the whole process, so the test that changes it has to put it back before other tests
 * run.
 */
#include "Shared/ZentuCrypto.h"

#include "Platform/UserDefaults.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The bytes depend only on size and seed, so a failing case can be repeated.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes) {
        b = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

QByteArray sampleJson() {
    return QByteArrayLiteral(R"({"categories":[],"tags":[{"title":"Corner","notes":"Button: Corner"}]})");
}

// True only for the damaged code: a successful open gives false, and so does a CryptoError with
// another code such as tooLarge.
bool isDamaged(const QByteArray& data) {
    try {
        ZentuCrypto::open(data);
        return false;
    } catch (const ZentuCrypto::CryptoError& error) {
        return error.code() == ZentuCrypto::CryptoError::damaged;
    }
}

// Hands `content` to the streamed seal in pieces of `pieceBytes`, after an empty piece.
QByteArray sealInPieces(const QByteArray& content, qsizetype pieceBytes) {
    return ZentuCrypto::sealStreamed([&](const ZentuCrypto::ContentSink& sink) {
        // An empty piece must not end or disturb the stream. With empty content the loop below
        // never runs, and this is the only piece.
        sink({});
        for (qsizetype at = 0; at < content.size(); at += pieceBytes) {
            sink(std::string_view(content.constData() + at,
                                  size_t(std::min(pieceBytes, content.size() - at))));
        }
    });
}

// What is inside a sealed file's box: read as stored, it comes back still deflated.
QByteArray boxContent(QByteArray sealed) {
    // Byte 5 is the flag. Clearing it makes open() skip inflation; the argument is a copy, so the
    // caller's data keeps its flag.
    sealed[5] = 0;
    return ZentuCrypto::open(sealed);
}

} // namespace

TEST(ZentuCrypto, SealsWithMagicFlagAndABox) {
    const QByteArray empty = ZentuCrypto::seal({});
    // Empty content still takes 34 bytes: the 6 of the header and 28 that the box adds.
    EXPECT_EQ(empty.size(), 6 + 28);
    // The length is given because the text begins with a zero byte, where a C string would end.
    EXPECT_EQ(empty.left(5), QByteArray("\0ZVQ\1", 5));
    EXPECT_EQ(empty.at(5), 0);
    EXPECT_EQ(ZentuCrypto::open(empty), QByteArray());

    // Content that grows under compression is still stored compressed.
    const QByteArray tiny = randomBytes(5, 1);
    const QByteArray sealedTiny = ZentuCrypto::seal(tiny);
    EXPECT_EQ(sealedTiny.at(5), 1);
    EXPECT_EQ(ZentuCrypto::open(sealedTiny), tiny);

    const QByteArray first = ZentuCrypto::seal(sampleJson());
    const QByteArray second = ZentuCrypto::seal(sampleJson());
    EXPECT_NE(first, second); // a fresh nonce every time
    EXPECT_EQ(ZentuCrypto::open(first), sampleJson());
    EXPECT_EQ(ZentuCrypto::open(second), sampleJson());
}

TEST(ZentuCrypto, RoundTripsAnyContent) {
    // Content that itself begins with the magic must be sealed like any other, not taken for a
    // file already sealed.
    const QByteArray magicLike = QByteArray(ZentuCrypto::magic() + QByteArray(1, '\1') + QByteArray(40, 'x'));
    for (const QByteArray& content : {QByteArray("a"), magicLike, randomBytes(100'000, 7),
                                      QByteArray(QByteArray(300'000, ' ') + sampleJson())}) {
        EXPECT_EQ(ZentuCrypto::open(ZentuCrypto::seal(content)), content);
    }
}

// Data counts as sealed only with all five magic bytes and something after the flag. The bare
// header is 6 bytes, one short of that, and a different fifth byte is enough to make it plain.
TEST(ZentuCrypto, PlainDataPassesThrough) {
    const QByteArray headerOnly = ZentuCrypto::magic() + QByteArray(1, '\1');
    for (const QByteArray& plain : {QByteArray(), sampleJson(), headerOnly, QByteArray("\0ZVQ", 4),
                                    QByteArray("\0ZVQ\2 later version", 19), randomBytes(64, 3)}) {
        EXPECT_EQ(ZentuCrypto::open(plain), plain);
    }
}

TEST(ZentuCrypto, AnyChangedOrMissingByteIsDamage) {
    const QByteArray sealed = ZentuCrypto::seal(sampleJson());
    // Starts behind the header: a change in bytes 0 to 4 would turn the file into plain data that
    // passes through, and byte 5 has its own test.
    for (qsizetype i = 6; i < sealed.size(); ++i) {
        QByteArray changed = sealed;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_TRUE(isDamaged(changed)) << "byte " << i;
    }
    // Seven bytes, the header and one byte of the box, is the shortest cut still treated as
    // sealed.
    for (qsizetype length = 7; length < sealed.size(); ++length) {
        EXPECT_TRUE(isDamaged(sealed.left(length))) << "length " << length;
    }
    EXPECT_TRUE(isDamaged(sealed + QByteArray(1, '\0')));
}

TEST(ZentuCrypto, TheFlagIsOutsideTheBox) {
    QByteArray compressed = ZentuCrypto::seal(sampleJson());
    compressed[5] = 0; // now read as stored: the still-compressed bytes come back
    const QByteArray raw = ZentuCrypto::open(compressed);
    EXPECT_NE(raw, sampleJson());
    EXPECT_FALSE(raw.isEmpty());

    QByteArray stored = ZentuCrypto::seal({});
    // The box still opens, but its empty content is not a complete deflate stream, so inflating it
    // fails as damage.
    stored[5] = 1;
    EXPECT_TRUE(isDamaged(stored));

    QByteArray flagThree = ZentuCrypto::seal(sampleJson());
    // Only the lowest bit of the flag counts: 3 has it set and inflates as 1 does, while 2 has it
    // clear and returns the deflated bytes as 0 does.
    flagThree[5] = 3;
    EXPECT_EQ(ZentuCrypto::open(flagThree), sampleJson());
    QByteArray flagTwo = ZentuCrypto::seal(sampleJson());
    flagTwo[5] = 2;
    EXPECT_EQ(ZentuCrypto::open(flagTwo), raw.size() == 0 ? raw : ZentuCrypto::open(compressed));
}

TEST(ZentuCrypto, RandomDataWithTheMagicIsDamage) {
    for (quint32 seed = 0; seed < 200; ++seed) {
        // From 2 to 599 bytes follow the magic, so the smallest case is one flag byte and one byte
        // of box.
        const QByteArray data = ZentuCrypto::magic() + randomBytes(2 + seed * 3, seed);
        EXPECT_TRUE(isDamaged(data)) << "seed " << seed;
    }
}

TEST(ZentuCrypto, WhateverSealWritesOpensAndInflationStaysWithinTheBound) {
    // 20 MiB of repetitive text compress over 300 times: what seal wrote, open reads back.
    QByteArray text;
    while (text.size() < (20 << 20)) {
        text += "{\"title\":\"Pass\",\"notes\":\"Button: Pass | Lead: 2s, Lag: 2s\"},\n";
    }
    const QByteArray sealed = ZentuCrypto::seal(text);
    EXPECT_GT(text.size() / sealed.size(), 64);
    EXPECT_EQ(ZentuCrypto::open(sealed), text);

    // A caller's smaller bound refuses the content as too large, not as damage, and never in part.
    try {
        // The bound applies to the inflated size: the sealed data is well below 1 MiB here, but
        // the text in it is 20 MiB.
        ZentuCrypto::open(sealed, 1 << 20);
        FAIL() << "opened past the bound";
    } catch (const ZentuCrypto::CryptoError& error) {
        EXPECT_EQ(error.code(), ZentuCrypto::CryptoError::tooLarge);
    }
    const QByteArray zeros(40 << 20, '\0');
    EXPECT_EQ(ZentuCrypto::open(ZentuCrypto::seal(zeros)), zeros);
    // The bound is inclusive: 40 MiB of content opens with a bound of exactly 40 MiB and is
    // refused with one byte less.
    EXPECT_THROW(ZentuCrypto::open(ZentuCrypto::seal(zeros), (40 << 20) - 1), ZentuCrypto::CryptoError);
    EXPECT_EQ(ZentuCrypto::open(ZentuCrypto::seal(zeros), 40 << 20), zeros);
}

// Readers cap files at maxSealedBytes() of the most content they take: content that does not
// compress grows a little when sealed, and the cap still admits it.
TEST(ZentuCrypto, TheSealedSizeBoundAdmitsContentThatDoesNotCompress) {
    for (const qsizetype size : {qsizetype(1), qsizetype(4096), qsizetype(3) << 20}) {
        const QByteArray content = randomBytes(size, quint32(size));
        const QByteArray sealed = ZentuCrypto::seal(content);
        EXPECT_GT(sealed.size(), size);
        EXPECT_LE(sealed.size(), ZentuCrypto::maxSealedBytes(size)) << size;
    }
    EXPECT_GT(ZentuCrypto::maxSealedBytes(ZentuCrypto::kMaxContentBytes), ZentuCrypto::kMaxContentBytes);
}

// Sealed once by an earlier build. Every build must open it: the key and the scrambling step never change.
TEST(ZentuCrypto, OpensFilesSealedByEarlierBuilds) {
    // A fixed sample is needed here, because data sealed during the test would only compare the
    // present code with itself. The text of sampleJson() must stay as it is too, or this
    // comparison fails.
    const QByteArray sealed = QByteArray::fromHex(
        "005a56510101"
        "22e851e67d17ad1589bcc786a2b8c4e7cbb7ae815b98e4a613a872d3d5c238b8ca47a8d7a4c7e7a1abd09ea787dd8526"
        "8d359290c6fc8db8cbc6a4520e1a8fb34413be7f2fa93c57477de185de5fa82fae6ac49d36bc59613f02");
    EXPECT_EQ(ZentuCrypto::open(sealed), sampleJson());
}

// Content sealed piece by piece as it is made is sealed as seal() seals it whole: the same header
// and flag, and the same deflated bytes in the box, so open() and earlier builds read it.
TEST(ZentuCrypto, ContentSealedInPiecesIsSealedAsWholeContentIs) {
    QByteArray text;
    for (int i = 0; text.size() < (5 << 20); ++i) {
        text += "{\"title\":\"Pass\",\"notes\":\"Button: Pass | Lead: 2s\",\"timestamp\":" +
                QByteArray::number(i) + "},\n";
    }
    // The text is just over 5 MiB, so it arrives in six pieces of up to 1 MiB or in many of 7777
    // bytes; the short contents fit in a single piece.
    for (const QByteArray& content :
         {QByteArray(), QByteArray("a"), sampleJson(), text, randomBytes(3 << 20, 11)}) {
        const QByteArray whole = ZentuCrypto::seal(content);
        for (const qsizetype pieceBytes : {qsizetype(1) << 20, qsizetype(7777)}) {
            const QByteArray streamed = sealInPieces(content, pieceBytes);
            EXPECT_EQ(streamed.left(ZentuCrypto::kHeaderSize), whole.left(ZentuCrypto::kHeaderSize));
            EXPECT_EQ(streamed.size(), whole.size());
            // The sealed files cannot be compared directly, since their nonces differ, so the
            // opened but still deflated contents are compared.
            EXPECT_EQ(boxContent(streamed), boxContent(whole)) << content.size() << " in " << pieceBytes;
            EXPECT_EQ(ZentuCrypto::open(streamed), content);
        }
    }
}

TEST(ZentuCrypto, KeyMaterialComesFromTheSetting) {
    auto& defaults = Platform::UserDefaults::standard();
    const QByteArray withDefaultKey = ZentuCrypto::seal(sampleJson());

    // A change of the setting is followed by reloadKeySetting() before the next seal or open. Data
    // sealed under another key is then reported as damaged, with no separate error for a wrong
    // key.
    defaults.set(ZentuCrypto::keyMaterialSettingKey(), QStringLiteral("site-specific material"));
    ZentuCrypto::reloadKeySetting();
    const QByteArray withSiteKey = ZentuCrypto::seal(sampleJson());
    EXPECT_EQ(ZentuCrypto::open(withSiteKey), sampleJson());
    EXPECT_TRUE(isDamaged(withDefaultKey));

    // Puts the earlier key back for the tests that follow, and shows that data sealed before the
    // change opens again.
    defaults.remove(ZentuCrypto::keyMaterialSettingKey());
    ZentuCrypto::reloadKeySetting();
    EXPECT_TRUE(isDamaged(withSiteKey));
    EXPECT_EQ(ZentuCrypto::open(withDefaultKey), sampleJson());
}

TEST(ZentuCrypto, AnyThreadMaySealAndOpen) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 20; ++i) {
                // Seeds run from t * 100 to t * 100 + 19, so no two threads work on the same
                // bytes.
                const QByteArray content = randomBytes(1000 + i, static_cast<quint32>(t * 100 + i));
                if (ZentuCrypto::open(ZentuCrypto::seal(content)) != content) {
                    ++failures;
                }
            }
        });
    }
    // The count is read only after the joins, when no thread can still add to it.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
}

TEST(ZentuCrypto, ScramblingIsItsOwnInverse) {
    const QByteArray original = randomBytes(1000, 9);
    // Scrambling works in place; `original` keeps its bytes because QByteArray copies on write.
    QByteArray box = original;
    ZentuCrypto::scramble(box);
    EXPECT_NE(box, original);
    ZentuCrypto::scramble(box);
    EXPECT_EQ(box, original);
}
