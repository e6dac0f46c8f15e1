#include "Shared/ZentuCrypto.h"

#include "Platform/Crypto.h"
#include "Platform/SerialQueue.h"
#include "Platform/UserDefaults.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

constexpr char kMagicBytes[ZentuCrypto::kMagicSize] = {'\x00', 'Z', 'V', 'Q', '\x01'};
constexpr char kFlagStored = 0;
constexpr char kFlagDeflated = 1;
constexpr int kRawDeflateWindowBits = -15;
constexpr qsizetype kBoxOverhead = Platform::Crypto::kAesGcmNonceSize + Platform::Crypto::kAesGcmTagSize;

// The key material is assembled from pieces at run time, so the whole text is never stored in the
// binary; the key itself is the SHA-256 of the material.
QString builtInKeyMaterial() {
    static const char* const kPieces[] = {"zentu", "sealed", "files", "v1", "7f3a91c2", "tovaldri"};
    QStringList parts;
    for (const char* piece : kPieces) {
        parts.append(QString::fromLatin1(piece));
    }
    return parts.join(QLatin1Char(':'));
}

struct KeyState {
    std::mutex mutex;
    std::optional<QString> settingValue; // what the main thread read last
    bool loaded = false;
};

KeyState& keyState() {
    static KeyState state;
    return state;
}

QString readKeySetting() {
    return Platform::UserDefaults::standard()
        .string(ZentuCrypto::keyMaterialSettingKey())
        .value_or(builtInKeyMaterial());
}

QByteArray buildKey() {
    KeyState& state = keyState();
    std::unique_lock lock(state.mutex);
    if (!state.loaded && Platform::isMainThread()) {
        lock.unlock();
        ZentuCrypto::reloadKeySetting();
        lock.lock();
    }
    const QString material = state.settingValue.value_or(builtInKeyMaterial());
    lock.unlock();
    return Platform::Crypto::sha256(material.toUtf8());
}

// 256 pseudo-random bytes from a fixed linear congruential sequence; XOR with them is its own inverse.
const std::array<std::uint64_t, 32>& scramblePad() {
    static const std::array<std::uint64_t, 32> pad = [] {
        std::array<std::uint64_t, 32> words{};
        std::uint32_t x = 0x5A17C3E9u;
        std::array<unsigned char, 256> bytes{};
        for (unsigned char& b : bytes) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(x >> 24);
        }
        std::memcpy(words.data(), bytes.data(), bytes.size());
        return words;
    }();
    return pad;
}

std::optional<QByteArray> deflateRaw(const QByteArray& input) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    QByteArray output(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(input.size()))),
                      Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, Z_FINISH);
    const qsizetype written = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        return std::nullopt;
    }
    output.truncate(written);
    return output;
}

// Raw DEFLATE fed in pieces; the output grows as the stream produces it.
class DeflateStream {
public:
    DeflateStream() {
        if (deflateInit2(&m_stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw ZentuCrypto::CryptoError(ZentuCrypto::CryptoError::damaged);
        }
    }
    ~DeflateStream() { deflateEnd(&m_stream); }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    void write(std::string_view piece) {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        m_stream.avail_in = static_cast<uInt>(piece.size());
        while (m_stream.avail_in > 0) {
            run(Z_NO_FLUSH);
        }
    }

    QByteArray finish() {
        while (run(Z_FINISH) != Z_STREAM_END) {}
        m_output.truncate(m_produced);
        return std::move(m_output);
    }

private:
    int run(int flush) {
        constexpr qsizetype kFirstOutput = qsizetype(1) << 16;
        if (m_output.size() - m_produced < kFirstOutput / 4) {
            m_output.resize(std::max(kFirstOutput, m_output.size() * 2));
        }
        m_stream.next_out = reinterpret_cast<Bytef*>(m_output.data() + m_produced);
        m_stream.avail_out = static_cast<uInt>(m_output.size() - m_produced);
        const int result = deflate(&m_stream, flush);
        m_produced = m_output.size() - qsizetype(m_stream.avail_out);
        // With room to write, only a broken stream makes no progress.
        if (result != Z_OK && result != Z_STREAM_END) {
            throw ZentuCrypto::CryptoError(ZentuCrypto::CryptoError::damaged);
        }
        return result;
    }

    z_stream m_stream{};
    QByteArray m_output;
    qsizetype m_produced = 0;
};

// The sealed form of `body`: the header, then the box encrypted and scrambled.
QByteArray sealBody(const QByteArray& body, char flag) {
    auto box = Platform::Crypto::sealAesGcm(body, buildKey());
    if (!box) {
        throw ZentuCrypto::CryptoError(ZentuCrypto::CryptoError::damaged);
    }
    ZentuCrypto::scramble(*box);
    QByteArray sealed;
    sealed.reserve(ZentuCrypto::kHeaderSize + box->size());
    sealed.append(ZentuCrypto::magic());
    sealed.append(flag);
    sealed.append(*box);
    return sealed;
}

enum class Inflation { done, damaged, tooLarge };

// Inflates the whole stream into `output`, growing it in chunks as the stream produces bytes (so
// memory follows the real content, never a guess from the ratio); output beyond `limit` stops it.
Inflation inflateRaw(const QByteArray& input, qsizetype limit, QByteArray& output) {
    constexpr qsizetype kFirstChunk = qsizetype(1) << 16;
    constexpr qsizetype kLargestStep = qsizetype(64) << 20;
    z_stream stream{};
    if (inflateInit2(&stream, kRawDeflateWindowBits) != Z_OK) {
        return Inflation::damaged;
    }
    const auto finish = [&stream](Inflation result) {
        inflateEnd(&stream);
        return result;
    };
    output.clear();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    qsizetype produced = 0;
    for (;;) {
        if (produced == output.size()) {
            if (produced >= limit) {
                // Full: acceptable only if the stream has nothing more to give.
                char probe = 0;
                stream.next_out = reinterpret_cast<Bytef*>(&probe);
                stream.avail_out = 1;
                const int result = inflate(&stream, Z_FINISH);
                if (result == Z_STREAM_END && stream.avail_out == 1) {
                    break;
                }
                return finish(result == Z_DATA_ERROR ? Inflation::damaged : Inflation::tooLarge);
            }
            const qsizetype step = std::clamp<qsizetype>(produced, kFirstChunk, kLargestStep);
            output.resize(std::min(limit, produced + step));
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
        stream.avail_out = static_cast<uInt>(output.size() - produced);
        const int result = inflate(&stream, Z_NO_FLUSH);
        produced = output.size() - qsizetype(stream.avail_out);
        if (result == Z_STREAM_END) {
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            return finish(Inflation::damaged);
        }
        if (stream.avail_in == 0 && stream.avail_out > 0) {
            return finish(Inflation::damaged); // truncated stream: no input left, no end marker
        }
    }
    // Trailing bytes after the end of the stream mean the content is not what was sealed.
    const bool trailing = stream.avail_in != 0;
    output.truncate(produced);
    return finish(trailing ? Inflation::damaged : Inflation::done);
}

} // namespace

const QString& ZentuCrypto::keyMaterialSettingKey() {
    static const QString key = QStringLiteral("zentu.sealedFiles.keyMaterial");
    return key;
}

qint64 ZentuCrypto::maxSealedBytes(qint64 contentBytes) {
    // compressBound() covers a zlib stream, whose header and trailer a raw stream does without.
    return qint64(compressBound(uLong(std::max<qint64>(contentBytes, 0)))) + kHeaderSize + kBoxOverhead;
}

const QByteArray& ZentuCrypto::magic() {
    static const QByteArray bytes(kMagicBytes, kMagicSize);
    return bytes;
}

void ZentuCrypto::reloadKeySetting() {
    const QString material = readKeySetting();
    KeyState& state = keyState();
    std::lock_guard lock(state.mutex);
    state.settingValue = material;
    state.loaded = true;
}

void ZentuCrypto::scramble(QByteArray& box) {
    const auto& pad = scramblePad();
    char* data = box.data();
    const qsizetype size = box.size();
    qsizetype i = 0;
    // Whole 256-byte blocks word by word; the pad repeats every 256 bytes.
    for (; i + 256 <= size; i += 256) {
        std::uint64_t words[32];
        std::memcpy(words, data + i, sizeof words);
        for (int w = 0; w < 32; ++w) {
            words[w] ^= pad[static_cast<size_t>(w)];
        }
        std::memcpy(data + i, words, sizeof words);
    }
    const auto* padBytes = reinterpret_cast<const unsigned char*>(pad.data());
    for (; i < size; ++i) {
        data[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^ padBytes[i % 256]);
    }
}

QByteArray ZentuCrypto::seal(const QByteArray& content) {
    if (content.size() > kMaxContentBytes) {
        throw CryptoError(CryptoError::tooLarge);
    }
    QByteArray body = content;
    char flag = kFlagStored;
    if (!content.isEmpty()) {
        if (auto compressed = deflateRaw(content)) {
            body = std::move(*compressed);
            flag = kFlagDeflated;
        }
    }
    return sealBody(body, flag);
}

QByteArray ZentuCrypto::sealStreamed(const std::function<void(const ContentSink&)>& produce) {
    DeflateStream deflated;
    qsizetype total = 0;
    produce([&deflated, &total](std::string_view piece) {
        if (qsizetype(piece.size()) > kMaxContentBytes - total) {
            throw CryptoError(CryptoError::tooLarge);
        }
        total += qsizetype(piece.size());
        deflated.write(piece);
    });
    // Empty content is stored, as seal() stores it.
    return total == 0 ? sealBody({}, kFlagStored) : sealBody(deflated.finish(), kFlagDeflated);
}

QByteArray ZentuCrypto::open(const QByteArray& data, qsizetype maxContentBytes) {
    if (data.size() <= kHeaderSize || !data.startsWith(magic())) {
        return data;
    }
    const qsizetype limit = std::clamp<qsizetype>(maxContentBytes, 0, kMaxContentBytes);
    const char flag = data.at(kMagicSize);
    QByteArray box = data.mid(kHeaderSize);
    scramble(box);
    if (box.size() < kBoxOverhead) {
        throw CryptoError(CryptoError::damaged);
    }
    auto plain = Platform::Crypto::openAesGcm(box, buildKey());
    if (!plain) {
        throw CryptoError(CryptoError::damaged);
    }
    if (!(flag & kFlagDeflated)) {
        if (plain->size() > limit) {
            throw CryptoError(CryptoError::tooLarge);
        }
        return *plain;
    }
    QByteArray inflated;
    switch (inflateRaw(*plain, limit, inflated)) {
    case Inflation::done:
        return inflated;
    case Inflation::tooLarge:
        throw CryptoError(CryptoError::tooLarge);
    case Inflation::damaged:
        break;
    }
    throw CryptoError(CryptoError::damaged);
}
