// The AAC and G.711 payload readers: configurations from the SDP, access units out of one RTP
// payload, and G.711 expansion.
#include "Recording/RTSP/RTPAudioPayload.h"

#include <gtest/gtest.h>

using namespace RTPAudioPayload;

TEST(RTPAudioPayload, AudioSpecificConfigs) {
    struct Case {
        const char* config;
        bool isLATM;
        double sampleRate; // 0: nothing
        int channels;
        const char* bytes;
    };
    const Case cases[] = {
        {"1210", false, 44100, 2, "1210"},
        {"1190", false, 48000, 2, "1190"},
        {"1408", false, 16000, 1, "1408"},
        {"1180", false, 48000, 1, "1180"}, // channel configuration 0
        {"1290", false, 32000, 2, "1290"},
        {"16a0", false, 0, 0, ""},       // index 13
        {"1720", false, 0, 0, ""},       // index 14
        {"17805dc010", false, 0, 0, ""}, // index 15 with an explicit 48000
        {"f80000", false, 0, 0, ""},     // escaped object type
        {"12", false, 0, 0, ""},         // one byte: the fields do not fit
        // StreamMuxConfig version 0: the same fields from bit 15 on (AAC LC, 24 kHz, mono).
        {"40002610", true, 24000, 1, "1308"},
        {"400026", true, 0, 0, ""},
        // Version 1 with audioMuxVersionA set is unusable.
        {"c0", true, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const auto config = audioSpecificConfig(QByteArray::fromHex(c.config), c.isLATM);
        ASSERT_EQ(config.has_value(), c.sampleRate != 0) << c.config;
        if (!config)
            continue;
        EXPECT_EQ(config->sampleRate, c.sampleRate) << c.config;
        EXPECT_EQ(config->channels, c.channels) << c.config;
        EXPECT_EQ(config->framesPerPacket, 1024);
        EXPECT_EQ(config->bytes, QByteArray::fromHex(c.bytes)) << c.config;
    }
}

TEST(RTPAudioPayload, Mpeg4GenericAccessUnits) {
    struct Case {
        const char* name;
        QByteArray payload;
        int sizeLength;
        int indexLength;
        QList<QByteArray> units;
    };
    // Two headers in 32 bits: sizes 2 and 3.
    const QByteArray two = QByteArray::fromHex("0020") + QByteArray::fromHex("00100018") + "xyabc";
    const Case cases[] = {
        {"one unit", QByteArray::fromHex("00100018") + "abc", 13, 3, {"abc"}},
        {"two units back to back", two, 13, 3, {"xy", "abc"}},
        {"second unit overruns", two.left(two.size() - 1), 13, 3, {"xy"}},
        {"size length 0", two, 0, 3, {}},
        {"size length 33", two, 33, 3, {}},
        {"headers length 0", QByteArray::fromHex("00000018") + "abc", 13, 3, {}},
        {"header section past the end", QByteArray::fromHex("00400018"), 13, 3, {}},
        {"first size 0", QByteArray::fromHex("00100000") + "abc", 13, 3, {}},
        {"too short", QByteArray::fromHex("0010"), 13, 3, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mpeg4GenericAccessUnits(c.payload, c.sizeLength, c.indexLength), c.units) << c.name;
}

TEST(RTPAudioPayload, LatmAccessUnits) {
    const QByteArray long260(260, 'L');
    struct Case {
        const char* name;
        QByteArray payload;
        QList<QByteArray> units;
    };
    const Case cases[] = {
        {"length run of FF", QByteArray::fromHex("ff05") + long260, {long260}},
        {"two units", QByteArray::fromHex("03") + "abc" + QByteArray::fromHex("02") + "de", {"abc", "de"}},
        {"zero length ends", QByteArray::fromHex("03") + "abc" + QByteArray::fromHex("00") + "zz", {"abc"}},
        {"overrun ends", QByteArray::fromHex("03") + "abc" + QByteArray::fromHex("09") + "zz", {"abc"}},
        {"FF run to the end", QByteArray::fromHex("ffff"), {}},
        {"empty", QByteArray(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(latmAccessUnits(c.payload), c.units) << c.name;
}

TEST(RTPAudioPayload, G711AndDecodability) {
    EXPECT_TRUE(decodeG711({}, false).empty());
    EXPECT_EQ(decodeG711(QByteArray::fromHex("ff7f00"), false), (std::vector<std::int16_t>{0, 0, -32124}));
    EXPECT_EQ(decodeG711(QByteArray::fromHex("d555aa"), true), (std::vector<std::int16_t>{8, -8, 32256}));

    struct Case {
        const char* encoding;
        const char* config; // nullptr: none
        bool decodable;
    };
    const Case cases[] = {{"PCMU", nullptr, true},           {"PCMA", nullptr, true},
                          {"MPEG4-GENERIC", "1190", true},   {"MP4A-LATM", "", true},
                          {"MPEG4-GENERIC", nullptr, false}, {"MPEG4-GENERIC", "11 90", false},
                          {"OPUS", nullptr, false},          {"L16", nullptr, false}};
    for (const Case& c : cases) {
        SDPDescription::MediaTrack track;
        track.kind = SDPDescription::MediaTrack::Kind::Audio;
        track.encodingName = c.encoding;
        if (c.config)
            track.formatParameters.insert("config", c.config);
        EXPECT_EQ(canDecode(track), c.decodable) << c.encoding;
    }
}
