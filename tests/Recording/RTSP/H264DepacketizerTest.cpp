// H.264 over RTP into access units: the three packet kinds, the keyframe gate, the parameter sets
// that describe the stream, and the bounds on one access unit.
#include "Recording/RTSP/H264Depacketizer.h"

#include "Platform/Log.h"

#include <gtest/gtest.h>

namespace {

// Writes a baseline-profile SPS for a picture size, cropping to sizes that are not a multiple of 16.
class SPSWriter {
public:
    void bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            m_bits.push_back((value >> i) & 1);
    }
    void unsignedGolomb(std::uint32_t value) {
        const std::uint32_t code = value + 1;
        int length = 0;
        while ((code >> length) > 1)
            ++length;
        bits(0, length);
        bits(code, length + 1);
    }
    QByteArray nal() {
        bits(1, 1); // stop bit
        while (m_bits.size() % 8)
            m_bits.push_back(0);
        QByteArray bytes(1, char(0x67));
        for (size_t i = 0; i < m_bits.size(); i += 8) {
            int byte = 0;
            for (size_t j = 0; j < 8; ++j)
                byte = byte << 1 | m_bits[i + j];
            bytes.append(char(byte));
        }
        return bytes;
    }

private:
    std::vector<int> m_bits;
};

QByteArray spsFor(int width, int height) {
    SPSWriter writer;
    writer.bits(66, 8);
    writer.bits(0, 8);
    writer.bits(31, 8);
    writer.unsignedGolomb(0); // id
    writer.unsignedGolomb(0); // log2 max frame number - 4
    writer.unsignedGolomb(2); // picture order count type
    writer.unsignedGolomb(1); // reference frames
    writer.bits(0, 1);
    const int widthInMacroblocks = (width + 15) / 16;
    const int heightInMacroblocks = (height + 15) / 16;
    writer.unsignedGolomb(widthInMacroblocks - 1);
    writer.unsignedGolomb(heightInMacroblocks - 1);
    writer.bits(1, 1); // frames only
    writer.bits(1, 1);
    const int cropRight = (widthInMacroblocks * 16 - width) / 2;
    const int cropBottom = (heightInMacroblocks * 16 - height) / 2;
    writer.bits(cropRight || cropBottom ? 1 : 0, 1);
    if (cropRight || cropBottom) {
        writer.unsignedGolomb(0);
        writer.unsignedGolomb(cropRight);
        writer.unsignedGolomb(0);
        writer.unsignedGolomb(cropBottom);
    }
    writer.bits(0, 1); // no VUI
    return writer.nal();
}

const QByteArray kPPS = QByteArray::fromHex("68ce3c80");
const QByteArray kIDR = QByteArray::fromHex("65888000aa");
const QByteArray kSlice = QByteArray::fromHex("419a0011");

RTPPacket packet(const QByteArray& payload, std::uint32_t timestamp, bool marker) {
    RTPPacket p;
    p.payload = payload;
    p.timestamp = timestamp;
    p.marker = marker;
    return p;
}

QByteArray stapA(const QList<QByteArray>& nals) {
    QByteArray payload(1, char(24));
    for (const QByteArray& nal : nals) {
        payload.append(char(nal.size() >> 8));
        payload.append(char(nal.size()));
        payload.append(nal);
    }
    return payload;
}

QByteArray lengthPrefixed(const QList<QByteArray>& nals) {
    QByteArray data;
    for (const QByteArray& nal : nals) {
        const auto size = static_cast<std::uint32_t>(nal.size());
        data.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
        data.append(nal);
    }
    return data;
}

struct Recorder {
    explicit Recorder(H264Depacketizer& depacketizer) {
        depacketizer.onAccessUnit = [this](const H264Depacketizer::AccessUnit& unit) {
            units.push_back(unit);
        };
        Platform::Log::setSink([this](Platform::Log::Level, const QString& line) { logLines << line; });
    }
    ~Recorder() { Platform::Log::setSink(nullptr); }
    std::vector<H264Depacketizer::AccessUnit> units;
    QStringList logLines;
};

} // namespace

TEST(H264FormatDescription, ReadsThePictureSizeOfAnSPS) {
    for (const auto& [width, height] : {std::pair{1920, 1080}, {1280, 720}, {640, 360}, {16, 16}}) {
        const auto size = H264FormatDescription::pictureSize(spsFor(width, height));
        ASSERT_TRUE(size) << width;
        EXPECT_EQ(size->width, width);
        EXPECT_EQ(size->height, height);
    }
    // An SPS from a real encoder (x264, 1280x720 high profile, with emulation prevention bytes).
    const auto encoded = H264FormatDescription::pictureSize(
        QByteArray::fromHex("6764001facd9405005bb0110000003001000000303c0f1831960"));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->width, 1280);
    EXPECT_EQ(encoded->height, 720);
    const QByteArray whole = spsFor(1920, 1080);
    for (qsizetype cut = 1; cut < whole.size() - 1; ++cut)
        EXPECT_FALSE(H264FormatDescription::pictureSize(whole.left(cut))) << cut;
    EXPECT_FALSE(H264FormatDescription::make(whole, QByteArray::fromHex("41")));
}

TEST(H264Depacketizer, StapAWithParameterSetsOpensTheGate) {
    H264Depacketizer depacketizer;
    Recorder recorder(depacketizer);
    depacketizer.handle(packet(kSlice, 100, true)); // before any parameter set
    depacketizer.handle(packet(stapA({spsFor(1280, 720), kPPS, kIDR}), 3100, true));
    ASSERT_EQ(recorder.units.size(), 1u);
    EXPECT_TRUE(recorder.units[0].isKeyframe);
    EXPECT_EQ(recorder.units[0].rtpTimestamp, 3100u);
    EXPECT_EQ(recorder.units[0].data, lengthPrefixed({kIDR}));
    EXPECT_EQ(recorder.units[0].formatDescription.width, 1280);
    EXPECT_TRUE(recorder.logLines.filter("video format 1280x720").size() == 1);
    EXPECT_TRUE(recorder.logLines.filter("first keyframe").size() == 1);
}

TEST(H264Depacketizer, KeyframeGate) {
    struct Case {
        const char* name;
        bool parameterSetsFirst;
        std::vector<QByteArray> pictures; // one access unit each, marker set
        std::vector<bool> emittedKeyframes;
    };
    const Case cases[] = {
        {"slices before the first IDR are discarded", true, {kSlice, kSlice, kIDR, kSlice}, {true, false}},
        {"an IDR before the parameter sets stays closed", false, {kIDR, kSlice}, {}},
    };
    for (const Case& c : cases) {
        H264Depacketizer depacketizer(c.parameterSetsFirst ? QList<QByteArray>{spsFor(640, 360), kPPS}
                                                           : QList<QByteArray>{});
        Recorder recorder(depacketizer);
        std::uint32_t timestamp = 0;
        for (const QByteArray& picture : c.pictures)
            depacketizer.handle(packet(picture, timestamp += 3000, true));
        std::vector<bool> keyframes;
        for (const auto& unit : recorder.units)
            keyframes.push_back(unit.isKeyframe);
        EXPECT_EQ(keyframes, c.emittedKeyframes) << c.name;
    }

    // After reset the next unit must again be a keyframe.
    H264Depacketizer depacketizer({spsFor(640, 360), kPPS});
    Recorder recorder(depacketizer);
    depacketizer.handle(packet(kIDR, 1, true));
    depacketizer.reset();
    depacketizer.handle(packet(kSlice, 2, true));
    depacketizer.handle(packet(kIDR, 3, true));
    ASSERT_EQ(recorder.units.size(), 2u);
    EXPECT_TRUE(recorder.units[1].isKeyframe);
}

TEST(H264Depacketizer, AssemblesUnitsFromEveryPacketKind) {
    const QByteArray fuStart = QByteArray::fromHex("7c85") + "aa";
    const QByteArray fuMiddle = QByteArray::fromHex("7c05") + "bb";
    const QByteArray fuEnd = QByteArray::fromHex("7c45") + "cc";
    const QByteArray aud = QByteArray::fromHex("0910");
    struct Case {
        const char* name;
        std::vector<RTPPacket> packets;
        std::vector<QByteArray> units;
        int dropped;
    };
    const Case cases[] = {
        {"FU-A in three parts",
         {packet(fuStart, 9, false), packet(fuMiddle, 9, false), packet(fuEnd, 9, true)},
         {lengthPrefixed({QByteArray::fromHex("65") + "aabbcc"})},
         0},
        {"FU-A start and end in one packet",
         {packet(QByteArray::fromHex("7cc5") + "dd", 9, true)},
         {lengthPrefixed({QByteArray::fromHex("65") + "dd"})},
         0},
        {"FU-A without its start", {packet(fuMiddle, 9, false), packet(fuEnd, 9, true)}, {}, 2},
        {"a new timestamp ends a unit without marker",
         {packet(kIDR, 9, false), packet(kSlice, 9, false), packet(kSlice, 12, true)},
         {lengthPrefixed({kIDR, kSlice}), lengthPrefixed({kSlice})},
         0},
        {"delimiters and a repeated SPS add nothing",
         {packet(stapA({aud, spsFor(640, 360), kPPS, kIDR}), 9, true)},
         {lengthPrefixed({kIDR})},
         0},
        {"STAP-A with a zero size keeps what came before",
         {packet(stapA({kIDR}) + QByteArray::fromHex("0000aa"), 9, true)},
         {lengthPrefixed({kIDR})},
         1},
        {"STAP-A size past the end",
         {packet(stapA({kIDR}) + QByteArray::fromHex("0009aa"), 9, true)},
         {lengthPrefixed({kIDR})},
         1},
        {"empty payloads and short fragments",
         {packet({}, 9, false), packet(QByteArray::fromHex("7c"), 9, true)},
         {},
         2},
    };
    for (const Case& c : cases) {
        H264Depacketizer depacketizer({spsFor(640, 360), kPPS});
        Recorder recorder(depacketizer);
        for (const RTPPacket& p : c.packets)
            depacketizer.handle(p);
        std::vector<QByteArray> units;
        for (const auto& unit : recorder.units)
            units.push_back(unit.data);
        EXPECT_EQ(units, c.units) << c.name;
        EXPECT_EQ(depacketizer.droppedPacketCount(), c.dropped) << c.name;
    }
}

TEST(H264Depacketizer, UnsupportedTypesAreLoggedOnceAndCounted) {
    H264Depacketizer depacketizer({spsFor(640, 360), kPPS});
    Recorder recorder(depacketizer);
    depacketizer.handle(packet(QByteArray::fromHex("19aa"), 1, false));
    depacketizer.handle(packet(QByteArray::fromHex("19bb"), 1, true));
    EXPECT_EQ(depacketizer.droppedPacketCount(), 2);
    EXPECT_EQ(recorder.logLines.filter("ignoring unsupported RTP packetization type 25").size(), 1);
}

TEST(H264Depacketizer, NewParameterSetsChangeTheDescription) {
    H264Depacketizer depacketizer({spsFor(640, 360), kPPS});
    Recorder recorder(depacketizer);
    depacketizer.adoptParameterSets({spsFor(640, 360), kPPS});
    EXPECT_TRUE(recorder.logLines.isEmpty());
    depacketizer.handle(packet(stapA({spsFor(1920, 1080), kIDR}), 5, true));
    ASSERT_EQ(recorder.units.size(), 1u);
    EXPECT_EQ(recorder.units[0].formatDescription.height, 1080);
    EXPECT_EQ(recorder.logLines.filter("video format 1920x1080").size(), 1);
    // A parameter set that does not read keeps the description in force.
    depacketizer.adoptParameterSets({QByteArray::fromHex("6742")});
    ASSERT_TRUE(depacketizer.formatDescription());
    EXPECT_EQ(depacketizer.formatDescription()->width, 1920);
}

TEST(H264Depacketizer, AccessUnitsAreBounded) {
    H264Depacketizer depacketizer({spsFor(640, 360), kPPS});
    Recorder recorder(depacketizer);
    depacketizer.handle(packet(kIDR, 1, true));

    // Too many NAL units under one timestamp: the unit is dropped whole, the next one flows.
    for (int i = 0; i <= H264Depacketizer::kMaximumNALUnitsPerAccessUnit; ++i)
        depacketizer.handle(packet(kSlice, 2, false));
    depacketizer.handle(packet(kSlice, 3, true));
    // Too many bytes: fragments of one NAL unit that never ends.
    const QByteArray body(60000, 'x');
    depacketizer.handle(packet(QByteArray::fromHex("5c81") + body, 4, false));
    for (int i = 0; i < 150; ++i)
        depacketizer.handle(packet(QByteArray::fromHex("5c01") + body, 4, false));
    depacketizer.handle(packet(QByteArray::fromHex("5c41") + body, 4, true));
    depacketizer.handle(packet(kSlice, 5, true));

    std::vector<std::uint32_t> timestamps;
    for (const auto& unit : recorder.units) {
        timestamps.push_back(unit.rtpTimestamp);
        EXPECT_LE(unit.data.size(), H264Depacketizer::kMaximumAccessUnitBytes);
    }
    EXPECT_EQ(timestamps, (std::vector<std::uint32_t>{1, 3, 5}));
    EXPECT_EQ(depacketizer.droppedAccessUnitCount(), 1);
    EXPECT_GE(depacketizer.droppedPacketCount(), 1);
}
