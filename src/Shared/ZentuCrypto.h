#pragma once

#include "Shared/ZentuError.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>

// The sealed-file codec for every file of the program's own kinds.
//
// Layout: 5 bytes of magic (0x00 'Z' 'V' 'Q' 0x01), one flag byte (bit 0: the content was
// compressed with raw DEFLATE before encryption), then the AES-256-GCM box (12-byte nonce,
// ciphertext, 16-byte tag) passed through a fixed self-inverse scrambling step. Every non-empty
// content is compressed. Data of 6 bytes or less, or without the magic, is plain content and opens
// as it is. Both operations are stateless and may run on any thread.
class ZentuCrypto {
public:
    // Any damage to a sealed file (short box, wrong key, tampering, truncation, failed or runaway
    // inflation) is `damaged`; content larger than the caller's bound, or than any sealed file may
    // hold, is `tooLarge`. Nothing is returned in part.
    class CryptoError : public ZentuError {
    public:
        enum Code { damaged = 1, tooLarge = 2 };
        explicit CryptoError(Code code = damaged)
            : ZentuError(QStringLiteral("ZentuCrypto"), code,
                         code == tooLarge ? QStringLiteral("The content is too large.")
                                          : QStringLiteral("The file is damaged.")) {}
    };

    static constexpr qsizetype kMagicSize = 5;
    static constexpr qsizetype kHeaderSize = 6;
    // The most content one sealed file holds. seal() refuses more, so whatever it writes, open()
    // reads back; open() inflates in growing chunks and never past this (or the caller's) bound,
    // whatever the compression ratio.
    static constexpr qsizetype kMaxContentBytes = qsizetype(1) << 30;
    // The most bytes seal() ever writes for `contentBytes` of content (deflate's bound for content it
    // cannot shrink, the header and the box), so a reader's cap of
    // maxSealedBytes(kMaxContentBytes) admits every sealed file.
    static qint64 maxSealedBytes(qint64 contentBytes);

    // The setting that holds the key material. When it is absent the built-in material applies, so
    // files sealed by any build open in every other.
    static const QString& keyMaterialSettingKey();

    static const QByteArray& magic();

    // Throws CryptoError(tooLarge) for content over kMaxContentBytes, CryptoError(damaged) when
    // encryption yields no box.
    static QByteArray seal(const QByteArray& content);

    // Takes the content piece by piece, in order.
    using ContentSink = std::function<void(std::string_view)>;
    // Seals the content `produce` hands to its sink, deflating each piece as it comes so that the
    // content is never held whole. It writes what seal() writes for the same content: raw DEFLATE's
    // output does not depend on how its input is split, and the box, flag and scrambling are
    // seal()'s. Throws as seal() does, CryptoError(tooLarge) as soon as the content passes
    // kMaxContentBytes, and CryptoError(damaged) when compression fails (the content is gone by
    // then, so it cannot be stored uncompressed instead). Whatever `produce` throws passes out;
    // nothing is returned in part.
    static QByteArray sealStreamed(const std::function<void(const ContentSink&)>& produce);

    // Throws CryptoError(damaged) for data that carries the magic but cannot be opened, and
    // CryptoError(tooLarge) when its content is larger than `maxContentBytes` (at most
    // kMaxContentBytes). Plain data passes through as it is.
    static QByteArray open(const QByteArray& data, qsizetype maxContentBytes = kMaxContentBytes);

    // Rereads the key setting. Main thread (the settings are main-thread only); any other thread
    // uses what the main thread read last, or the built-in material before the first read.
    static void reloadKeySetting();

    // The fixed self-inverse transformation applied to the box; exposed for tests and benchmarks.
    static void scramble(QByteArray& box);
};
