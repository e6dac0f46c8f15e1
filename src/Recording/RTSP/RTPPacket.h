#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// One parsed RTP packet (version 2), as it arrives in one interleaved frame. A plain value.
class RTPPacket {
public:
    // None when the bytes are not an acceptable RTP packet (short, wrong version, a CSRC list,
    // extension or padding that runs past the end).
    static std::optional<RTPPacket> parse(const QByteArray& bytes);

    std::uint8_t payloadType = 0;
    std::uint16_t sequenceNumber = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    bool marker = false;
    QByteArray payload;
    std::optional<std::uint16_t> extensionProfile;
    std::optional<QByteArray> extensionData;

    // The value of one header-extension element (one-byte 0xBEDE or two-byte 0x100x form); none
    // when absent or when the element runs past the block.
    std::optional<QByteArray> headerExtensionValue(std::uint8_t id) const;
    // The sender's 64-bit NTP time carried in the element `extensionID`, in seconds since 1900.
    std::optional<double> senderNTPSeconds(std::uint8_t extensionID) const;
};
