// RTP packets as they arrive interleaved: which bytes are a packet, where the payload is, and the
// sender wall-clock time in a header extension.
#include "Recording/RTSP/RTPPacket.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

TEST(RTPPacket, ParsesOrRefusesPackets) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* payload; // nullptr: no packet
    };
    const Case cases[] = {
        {"bare header", "80 60 0001 00000002 00000003", ""},
        {"payload", "80 e0 0001 00000002 00000003 aabb", "aabb"},
        {"short", "80 60 0001 00000002 000000", nullptr},
        {"version 1", "40 60 0001 00000002 00000003 aa", nullptr},
        {"version 3", "c0 60 0001 00000002 00000003 aa", nullptr},
        {"three CSRCs skipped", "83 60 0001 00000002 00000003 11111111 22222222 33333333 cc", "cc"},
        {"CSRC list past the end", "83 60 0001 00000002 00000003 11111111 22222222 333333", nullptr},
        {"padding removed", "a0 60 0001 00000002 00000003 aabb 0000 03", "aabb"},
        {"padding of the whole payload", "a0 60 0001 00000002 00000003 0000 03", ""},
        {"padding count 0", "a0 60 0001 00000002 00000003 aa 00", nullptr},
        {"padding past the payload", "a0 60 0001 00000002 00000003 aa 05", nullptr},
        {"padding on a bare header", "a0 60 0001 00000002 00000003", nullptr},
        {"extension skipped", "90 60 0001 00000002 00000003 bede 0001 10ff0000 dd", "dd"},
        {"empty extension", "90 60 0001 00000002 00000003 bede 0000 dd", "dd"},
        {"extension past the end", "90 60 0001 00000002 00000003 bede 0002 10ff0000", nullptr},
        {"extension head past the end", "90 60 0001 00000002 00000003 bede", nullptr},
    };
    for (const Case& c : cases) {
        const auto packet = RTPPacket::parse(hex(c.bytes));
        ASSERT_EQ(packet.has_value(), c.payload != nullptr) << c.name;
        if (packet) {
            EXPECT_EQ(packet->payload, hex(c.payload)) << c.name;
        }
    }
    const auto packet = RTPPacket::parse(hex("80 e0 fffe 80000001 deadbeef"));
    ASSERT_TRUE(packet);
    EXPECT_TRUE(packet->marker);
    EXPECT_EQ(packet->payloadType, 0x60);
    EXPECT_EQ(packet->sequenceNumber, 0xFFFE);
    EXPECT_EQ(packet->timestamp, 0x80000001u);
    EXPECT_EQ(packet->ssrc, 0xDEADBEEFu);
    EXPECT_FALSE(packet->extensionProfile);
}

TEST(RTPPacket, HeaderExtensionElements) {
    struct Case {
        const char* name;
        const char* extension; // profile, length, block
        int id;
        const char* value; // nullptr: nothing
    };
    const Case cases[] = {
        {"one-byte form", "bede 0002 00 22 aabbcc 00 10 dd", 2, "aabbcc"},
        {"one-byte padding skipped", "bede 0002 00 22 aabbcc 00 10 dd", 1, "dd"},
        {"one-byte id 15", "bede 0001 f1 aabb 00", 15, "aabb"},
        {"one-byte absent", "bede 0001 f1 aabb 00", 3, nullptr},
        {"one-byte value past the block", "bede 0001 17 000000", 1, nullptr},
        {"two-byte form", "1000 0002 00 05 02 aabb 000000", 5, "aabb"},
        {"two-byte last profile", "100f 0001 05 00 0000", 5, ""},
        {"two-byte value past the block", "1003 0001 05 03 aabb", 5, nullptr},
        {"unknown profile", "1010 0001 05 01 aa 00", 5, nullptr},
    };
    for (const Case& c : cases) {
        const auto packet = RTPPacket::parse(hex("90 60 0001 00000002 00000003") + hex(c.extension));
        ASSERT_TRUE(packet) << c.name;
        const auto value = packet->headerExtensionValue(static_cast<std::uint8_t>(c.id));
        ASSERT_EQ(value.has_value(), c.value != nullptr) << c.name;
        if (value) {
            EXPECT_EQ(*value, hex(c.value)) << c.name;
        }
    }
}

TEST(RTPPacket, SenderNTPTime) {
    const auto packet = RTPPacket::parse(hex("90 60 0001 00000002 00000003 bede 0003 37 0000000180000000 "
                                             "46 00000001000000 00"));
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->senderNTPSeconds(3), 1.5);
    EXPECT_FALSE(packet->senderNTPSeconds(4)); // 7 bytes
    EXPECT_FALSE(packet->senderNTPSeconds(9));
}
