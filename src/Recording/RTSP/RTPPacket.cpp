/*
 * Splits the raw bytes of one RTP packet into its fields and looks up values in the header
 * extension. parse() walks forward with a running header size, checks each optional part against
 * the total before reading it, and takes padding off the end last. It stores the extension block
 * undecoded; headerExtensionValue() searches it on request, and senderNTPSeconds() builds on that.
 */
#include "Recording/RTSP/RTPPacket.h"

namespace {

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int.
std::uint32_t readBigEndian32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
           std::uint32_t(bytes[3]);
}

} // namespace

std::optional<RTPPacket> RTPPacket::parse(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // 12 bytes is the fixed header, and the top two bits must hold version 2.
    if (n < 12 || (b[0] & 0xC0) != 0x80)
        return std::nullopt;
    RTPPacket packet;
    packet.payloadType = b[1] & 0x7F;
    packet.marker = (b[1] & 0x80) != 0;
    packet.sequenceNumber = static_cast<std::uint16_t>(b[2] << 8 | b[3]);
    packet.timestamp = readBigEndian32(b + 4);
    packet.ssrc = readBigEndian32(b + 8);
    // The low four bits count CSRC entries of 4 bytes, which are skipped: a first byte of 0x82
    // gives 12 + 8 = 20.
    qsizetype header = 12 + 4 * (b[0] & 0x0F);
    if (n < header)
        return std::nullopt;
    if (b[0] & 0x10) {
        if (n < header + 4)
            return std::nullopt;
        packet.extensionProfile = static_cast<std::uint16_t>(b[header] << 8 | b[header + 1]);
        // The length counts 32-bit words without the 4-byte extension header: a value of 2 means 8
        // bytes of data, and the header grows by 12.
        const qsizetype length = qsizetype(b[header + 2] << 8 | b[header + 3]) * 4;
        if (n < header + 4 + length)
            return std::nullopt;
        packet.extensionData = bytes.mid(header + 4, length);
        header += 4 + length;
    }
    qsizetype end = n;
    if (b[0] & 0x20) {
        if (header >= n)
            return std::nullopt;
        // The last byte counts the padding including itself, so zero is invalid. Example: 172
        // bytes with a 12-byte header and padding 4 leave a payload of 156.
        const int padding = b[n - 1];
        if (padding == 0)
            return std::nullopt;
        end = n - padding;
        if (end < header)
            return std::nullopt;
    }
    packet.payload = bytes.mid(header, end - header);
    return packet;
}

std::optional<QByteArray> RTPPacket::headerExtensionValue(std::uint8_t id) const {
    if (!extensionProfile || !extensionData)
        return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(extensionData->constData());
    const qsizetype size = extensionData->size();
    qsizetype cursor = 0;
    if (*extensionProfile == 0xBEDE) {
        while (cursor < size) {
            // A zero byte is padding between elements and has no length.
            if (b[cursor] == 0) {
                ++cursor;
                continue;
            }
            const int elementID = b[cursor] >> 4;
            // The high half is the ID and the low half the length minus one: 0x32 is element 3
            // with 3 bytes.
            const qsizetype length = (b[cursor] & 0x0F) + 1;
            if (cursor + 1 + length > size)
                return std::nullopt;
            if (elementID == id)
                return extensionData->mid(cursor + 1, length);
            cursor += 1 + length;
        }
        return std::nullopt;
    }
    // The low four bits of the profile are ignored. In this form ID and length take a byte each,
    // and the length is exact, so an element may be empty.
    if ((*extensionProfile & 0xFFF0) == 0x1000) {
        while (size - cursor >= 2) {
            if (b[cursor] == 0) {
                ++cursor;
                continue;
            }
            const int elementID = b[cursor];
            const qsizetype length = b[cursor + 1];
            if (cursor + 2 + length > size)
                return std::nullopt;
            if (elementID == id)
                return extensionData->mid(cursor + 2, length);
            cursor += 2 + length;
        }
    }
    return std::nullopt;
}

std::optional<double> RTPPacket::senderNTPSeconds(std::uint8_t extensionID) const {
    const std::optional<QByteArray> value = headerExtensionValue(extensionID);
    if (!value || value->size() != 8)
        return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(value->constData());
    // 32 bits of whole seconds, then 32 bits of fraction in units of 1/2^32: a fraction of
    // 0x80000000 adds 0.5.
    return double(readBigEndian32(b)) + double(readBigEndian32(b + 4)) / 4294967296.0;
}
