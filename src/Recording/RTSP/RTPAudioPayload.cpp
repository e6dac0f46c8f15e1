/*
 * Turns RTP audio payloads and their out-of-band configuration into pieces a decoder can take.
 * Bit-packed fields go through PayloadBitReader, which refuses to read past its limit, so
 * truncated input surfaces as an empty optional and not as a stray read. The two AAC splitters
 * return whole access units and keep those found before the first inconsistent one, while G.711 is
 * decoded directly through lookup tables.
 */
#include "Recording/RTSP/RTPAudioPayload.h"

#include <array>

namespace {

// Indexed by the 4-bit sampling frequency index of MPEG-4 audio. The zeros mark indexes without a
// rate in the table, which audioSpecificConfig() refuses.
constexpr std::array<int, 16> kSamplingFrequencies{96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                                   16000, 12000, 11025, 8000,  7350,  0,     0,     0};

// Reads fields from the most significant bit down. It keeps a reference, so the array must outlive
// the reader, and the limit must not exceed the array's size in bits, because bits() checks
// nothing else before indexing.
class PayloadBitReader {
public:
    PayloadBitReader(const QByteArray& bytes, qsizetype limitBits)
        : m_bytes(bytes)
        , m_limit(limitBits) {}

    qsizetype remaining() const { return m_limit - m_position; }
    qsizetype position() const { return m_position; }

    // None when the field does not lie wholly inside the limit.
    std::optional<std::uint32_t> bits(int count) {
        // A refused read leaves the position where it was. Example: the first 5 bits of 0x12
        // (00010010) give 2.
        if (count < 0 || count > 32 || remaining() < count)
            return std::nullopt;
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++m_position) {
            const auto byte = static_cast<unsigned char>(m_bytes[m_position / 8]);
            value = value << 1 | ((byte >> (7 - m_position % 8)) & 1);
        }
        return value;
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_limit;
    qsizetype m_position = 0;
};

// µ-law bytes are stored inverted: sign, 3 bits of exponent, 4 bits of mantissa, with a bias of
// 0x84 that is removed at the end. Example: 0x80 inverts to 0x7F, t is (120 + 132) << 7 = 32256,
// and the sample is 32124.
std::array<std::int16_t, 256> makeMuLawTable() {
    std::array<std::int16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        const int u = ~byte & 0xFF;
        const int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
        table[byte] = static_cast<std::int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
    }
    return table;
}

std::array<std::int16_t, 256> makeALawTable() {
    std::array<std::int16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        // A-law bytes have every other bit flipped. Example: 0xD5 becomes 0x80, segment 0 with
        // sign bit set, which gives +8.
        const int a = byte ^ 0x55;
        const int t = (a & 0x0F) << 4;
        const int segment = (a & 0x70) >> 4;
        int value = segment == 0 ? t + 8 : t + 0x108;
        // Segments 0 and 1 share one step size, so the shift begins at segment 2. Example: 0xAA
        // becomes 0xFF, and (240 + 264) << 6 = 32256.
        if (segment > 1)
            value <<= segment - 1;
        table[byte] = static_cast<std::int16_t>((a & 0x80) ? value : -value);
    }
    return table;
}

} // namespace

namespace RTPAudioPayload {

bool canDecode(const SDPDescription::MediaTrack& track) {
    if (track.encodingName == "PCMU" || track.encodingName == "PCMA")
        return true;
    if (track.encodingName == "MP4A-LATM" || track.encodingName == "MPEG4-GENERIC") {
        // Only the presence and the hexadecimal form are checked here; audioSpecificConfig() may
        // still refuse the content.
        const auto config = track.formatParameters.constFind("config");
        return config != track.formatParameters.constEnd() && bytesFromHex(*config).has_value();
    }
    return false;
}

std::optional<AudioSpecificConfig> audioSpecificConfig(const QByteArray& config, bool isLATM) {
    PayloadBitReader reader(config, config.size() * 8);
    if (isLATM) {
        const auto version = reader.bits(1);
        if (!version)
            return std::nullopt;
        // Version 1 inserts taraBufferFullness after audioMuxVersionA (which must be 0) and the
        // length of the first AudioSpecificConfig before it, both as LatmGetValue fields.
        auto skipLatmValue = [&reader]() {
            // A 2-bit count, then count + 1 bytes: a count of 1 skips 16 bits. The largest, 3,
            // skips 32 bits, just what one bits() call can read.
            const auto bytesForValue = reader.bits(2);
            return bytesForValue && reader.bits(8 * (int(*bytesForValue) + 1)).has_value();
        };
        if (*version == 1) {
            const auto versionA = reader.bits(1);
            if (!versionA || *versionA != 0 || !skipLatmValue())
                return std::nullopt;
        }
        // allStreamsSameTimeFraming, numSubFrames, numProgram, numLayer.
        if (!reader.bits(1) || !reader.bits(6) || !reader.bits(4) || !reader.bits(3))
            return std::nullopt;
        if (*version == 1 && !skipLatmValue())
            return std::nullopt;
    }
    const auto objectTypeField = reader.bits(5);
    if (!objectTypeField)
        return std::nullopt;
    std::uint32_t objectType = *objectTypeField;
    // 31 is the escape value: six more bits follow, counted from 32. They must be read to reach
    // the frequency field, even though such types are refused below.
    if (objectType == 31) {
        const auto extension = reader.bits(6);
        if (!extension)
            return std::nullopt;
        objectType = 32 + *extension;
    }
    const auto frequencyIndex = reader.bits(4);
    if (!frequencyIndex)
        return std::nullopt;
    if (*frequencyIndex == 15) {
        const auto explicitFrequency = reader.bits(24);
        if (!explicitFrequency || *explicitFrequency == 0)
            return std::nullopt;
    }
    const auto channelConfiguration = reader.bits(4);
    // The two-byte form built below has 5 bits for the type and no room for an explicit frequency,
    // so larger types and index 15 end here.
    if (!channelConfiguration || objectType > 31 || *frequencyIndex > 14 ||
        kSamplingFrequencies[*frequencyIndex] == 0)
        return std::nullopt;
    AudioSpecificConfig result;
    result.sampleRate = kSamplingFrequencies[*frequencyIndex];
    // Configuration 0 names no channel count and is taken as mono; the bytes below keep the
    // original 0.
    result.channels = *channelConfiguration == 0 ? 1 : int(*channelConfiguration);
    result.objectType = int(objectType);
    // Packs type (5 bits), frequency index (4) and channels (4), with three zero bits after them.
    // Example: type 2, index 3 (48000 Hz) and 2 channels give 0x11 0x90.
    result.bytes.append(static_cast<char>(objectType << 3 | *frequencyIndex >> 1));
    result.bytes.append(static_cast<char>((*frequencyIndex & 1) << 7 | *channelConfiguration << 3));
    return result;
}

QList<QByteArray> mpeg4GenericAccessUnits(const QByteArray& payload, int sizeLength, int indexLength) {
    const qsizetype n = payload.size();
    if (n < 3)
        return {};
    const auto* b = reinterpret_cast<const unsigned char*>(payload.constData());
    // The first two bytes count the bits of all AU headers, and the units start after the headers
    // are padded to a whole byte. Example: 00 10 0C 80 with lengths 13 and 3 has 16 header bits,
    // the size is 0x0C80 >> 3 = 400, and the data starts at byte 4.
    const qsizetype headersLength = b[0] << 8 | b[1];
    if (headersLength == 0)
        return {};
    const qsizetype section = (headersLength + 7) / 8;
    if (n < section + 2)
        return {};
    // Both lengths come from the description, any int: their sum is taken in 64 bits.
    if (sizeLength < 1 || sizeLength > 32 ||
        headersLength < qsizetype(sizeLength) + qsizetype(qMax(indexLength, 0)) || section * 8 < sizeLength)
        return {};
    const QByteArray headers = payload.mid(2, section);
    PayloadBitReader reader(headers, section * 8);
    const qsizetype perHeader = sizeLength + (indexLength >= 1 && indexLength <= 32 ? indexLength : 0);
    QList<qsizetype> sizes;
    qsizetype counted = 0;
    while (reader.remaining() >= sizeLength) {
        sizes << qsizetype(*reader.bits(sizeLength));
        // The index is read only to move past it; units are returned in payload order.
        if (indexLength >= 1 && indexLength <= 32 && reader.remaining() >= indexLength)
            reader.bits(indexLength);
        counted += perHeader;
        // Stops when another header would exceed the declared bit count, so padding is not read as
        // a header. Example: 32 bits at 16 per header give two sizes.
        if (counted + perHeader > headersLength)
            break;
    }
    QList<QByteArray> units;
    qsizetype cursor = 2 + section;
    for (const qsizetype size : sizes) {
        // A unit that continues beyond this payload is not returned in part.
        if (size < 1 || cursor + size > n)
            break;
        units << payload.mid(cursor, size);
        cursor += size;
    }
    return units;
}

QList<QByteArray> latmAccessUnits(const QByteArray& payload) {
    QList<QByteArray> units;
    const auto* b = reinterpret_cast<const unsigned char*>(payload.constData());
    qsizetype cursor = 0;
    while (cursor < payload.size()) {
        qsizetype length = 0;
        while (cursor < payload.size()) {
            const unsigned char byte = b[cursor++];
            // The length is a sum of bytes that ends with the first one below 0xFF: FF 2D means
            // 255 + 45 = 300, and FF 00 means 255.
            length += byte;
            if (byte != 0xFF)
                break;
        }
        if (length == 0 || cursor + length > payload.size())
            break;
        units << payload.mid(cursor, length);
        cursor += length;
    }
    return units;
}

std::vector<std::int16_t> decodeG711(const QByteArray& payload, bool isALaw) {
    // Static locals are built once, on the first call, and C++ makes that initialisation
    // thread-safe.
    static const std::array<std::int16_t, 256> muLaw = makeMuLawTable();
    static const std::array<std::int16_t, 256> aLaw = makeALawTable();
    const auto& table = isALaw ? aLaw : muLaw;
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<size_t>(payload.size()));
    // The cast matters where char is signed: 0x80 would otherwise index at -128.
    for (const char byte : payload)
        samples.push_back(table[static_cast<unsigned char>(byte)]);
    return samples;
}

} // namespace RTPAudioPayload
