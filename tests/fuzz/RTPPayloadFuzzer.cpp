// Any bytes read as RTP packets of a video or audio track: the packet reader, header extensions,
// the H.264 depacketiser and the AAC and G.711 readers never trap, and what they hand on stays
// inside its bounds.
#include "Recording/RTSP/H264Depacketizer.h"
#include "Recording/RTSP/RTPAudioPayload.h"
#include "Recording/RTSP/RTPPacket.h"

#include "Platform/Log.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Platform::Log::setSink([](Platform::Log::Level, const QString&) {});
        return true;
    }();
    (void)quiet;
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    H264FormatDescription::pictureSize(input);
    RTPAudioPayload::audioSpecificConfig(input, false);
    RTPAudioPayload::audioSpecificConfig(input, true);
    for (const QByteArray& unit : RTPAudioPayload::latmAccessUnits(input)) {
        if (unit.isEmpty() || unit.size() > input.size())
            std::abort();
    }
    if (input.size() >= 2) {
        for (const QByteArray& unit :
             RTPAudioPayload::mpeg4GenericAccessUnits(input.mid(2), data[0] % 34, data[1] % 34)) {
            if (unit.isEmpty() || unit.size() > input.size())
                std::abort();
        }
        // The lengths are the description's fmtp values: any int, the largest included.
        RTPAudioPayload::mpeg4GenericAccessUnits(input.mid(2), data[0] % 34,
                                                 std::numeric_limits<int>::max() - data[1]);
    }
    if (RTPAudioPayload::decodeG711(input, size % 2 == 0).size() != size)
        std::abort();

    // The input as a run of packets, each led by a one-byte length.
    H264Depacketizer depacketizer;
    depacketizer.onAccessUnit = [](const H264Depacketizer::AccessUnit& unit) {
        if (unit.data.size() > H264Depacketizer::kMaximumAccessUnitBytes || unit.data.size() < 5)
            std::abort();
    };
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype length = static_cast<unsigned char>(input[at]);
        const QByteArray bytes = input.mid(at + 1, length);
        at += 1 + length;
        const auto packet = RTPPacket::parse(bytes);
        if (!packet)
            continue;
        if (packet->payload.size() > bytes.size())
            std::abort();
        packet->senderNTPSeconds(packet->payloadType & 0x0F);
        packet->headerExtensionValue(packet->payloadType);
        depacketizer.handle(*packet);
    }
    return 0;
}
