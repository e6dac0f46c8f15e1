// Which packets a fresh decoder may start from and give the same pictures as a running one.
#include "Platform/Media/RandomAccessPoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Platform::Media;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A decoder configuration record as MP4 carries it, saying how many bytes lead each unit.
Bytes avcConfiguration(int lengthSize) {
    return {1, 0x64, 0, 0x1f, std::uint8_t(0xfc | (lengthSize - 1)), 0xe0};
}
Bytes hevcConfiguration(int lengthSize) {
    Bytes record(23, 0);
    record[0] = 1;
    record[21] = std::uint8_t(0xfc | (lengthSize - 1));
    return record;
}

// Units led by their length in `lengthSize` bytes; each unit is its header byte and two more.
Bytes lengthPrefixed(int lengthSize, const Bytes& headers) {
    Bytes data;
    for (const std::uint8_t header : headers) {
        for (int i = lengthSize - 1; i >= 0; --i)
            data.push_back(std::uint8_t(3 >> (8 * i)));
        data.insert(data.end(), {header, 0x88, 0x84});
    }
    return data;
}

Bytes startCoded(const Bytes& headers) {
    Bytes data;
    for (const std::uint8_t header : headers)
        data.insert(data.end(), {0, 0, 0, 1, header, 0x88, 0x84});
    return data;
}

struct Case {
    const char* name;
    AVCodecID codec;
    Bytes extradata;
    Bytes packet;
    bool independent;
};
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class RandomAccessPoint : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(RandomAccessPoint, TellsARefreshPictureFromAnyOtherKeyFrame) {
    const Case& c = GetParam();
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = c.codec;
    if (!c.extradata.empty()) {
        parameters->extradata =
            static_cast<std::uint8_t*>(av_mallocz(c.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(parameters->extradata, c.extradata.data(), c.extradata.size());
        parameters->extradata_size = int(c.extradata.size());
    }
    AVPacket* packet = av_packet_alloc();
    ASSERT_EQ(av_new_packet(packet, int(c.packet.size())), 0);
    if (!c.packet.empty())
        std::memcpy(packet->data, c.packet.data(), c.packet.size());

    EXPECT_EQ(startsIndependentPictures(*parameters, *packet), c.independent);
    av_packet_free(&packet);
    avcodec_parameters_free(&parameters);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, RandomAccessPoint,
    ::testing::Values(
        // H.264: type 5 is a refresh slice, 1 an ordinary one; 6, 7, 8, 9 lead an access unit.
        Case{"H264Mp4Refresh", AV_CODEC_ID_H264, avcConfiguration(4),
             lengthPrefixed(4, {0x09, 0x67, 0x68, 0x65}), true},
        Case{"H264Mp4OpenGroupKeyFrame", AV_CODEC_ID_H264, avcConfiguration(4),
             lengthPrefixed(4, {0x06, 0x41}), false},
        Case{"H264Mp4TwoByteLengths", AV_CODEC_ID_H264, avcConfiguration(2), lengthPrefixed(2, {0x06, 0x65}),
             true},
        Case{"H264Mp4LengthPastTheEnd", AV_CODEC_ID_H264, avcConfiguration(4), Bytes{0, 0, 0, 9, 0x65, 0x88},
             false},
        Case{"H264StartCodesRefresh", AV_CODEC_ID_H264, {}, startCoded({0x09, 0x67, 0x65}), true},
        Case{"H264StartCodesOrdinary", AV_CODEC_ID_H264, {}, startCoded({0x09, 0x41}), false},
        // HEVC: 19 and 20 refresh; 21 (clean random access) may be followed by pictures shown
        // before it that refer to the group before.
        Case{"HevcRefreshWithLeadingPictures", AV_CODEC_ID_HEVC, hevcConfiguration(4),
             lengthPrefixed(4, {0x40, 0x42, 0x44, 19 << 1}), true},
        Case{"HevcRefreshAlone", AV_CODEC_ID_HEVC, {}, startCoded({20 << 1}), true},
        Case{"HevcCleanRandomAccess", AV_CODEC_ID_HEVC, hevcConfiguration(4), lengthPrefixed(4, {21 << 1}),
             false},
        // Every picture of an intra-only format stands alone; other formats are not looked into.
        Case{"Mjpeg", AV_CODEC_ID_MJPEG, {}, Bytes{0xff, 0xd8, 0xff}, true},
        Case{"Vp9", AV_CODEC_ID_VP9, {}, Bytes{0x82, 0x49, 0x83}, false},
        Case{"EmptyPacket", AV_CODEC_ID_H264, avcConfiguration(4), {}, false}),
    [](const auto& info) { return std::string(info.param.name); });
