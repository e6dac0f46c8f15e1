// Any text read as a session description gives tracks whose values the rest of the client can
// use without trapping: control addresses, hexadecimal configurations, AAC configurations.
#include "Recording/RTSP/RTPAudioPayload.h"
#include "Recording/RTSP/RTSPMessage.h"
#include "Recording/RTSP/SDPDescription.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // Malformed UTF-8 becomes replacement characters here, so the parser sees valid text whatever
    // the bytes were.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const SDPDescription description(text);
    const QUrl base("rtsp://cam/live");
    for (const SDPDescription::MediaTrack& track : description.tracks) {
        // Encoding names are compared exactly, as with "MP4A-LATM" below, so a lower-case one
        // would be missed.
        if (track.encodingName != track.encodingName.toUpper())
            std::abort();
        // RTP header extensions reserve identifier 0 for padding, so it can never name a real
        // extension.
        if (track.senderClockExtensionID && *track.senderClockExtensionID == 0)
            std::abort();
        const QUrl control = track.controlURL(base);
        if (!control.isValid())
            std::abort();
        // The result is dropped; the call only has to return for any valid control address.
        RTSPMessage::wireURL(control);
        if (RTPAudioPayload::canDecode(track)) {
            const auto config = bytesFromHex(track.formatParameters.value("config"));
            if (config)
                RTPAudioPayload::audioSpecificConfig(*config, track.encodingName == "MP4A-LATM");
        }
    }
    // No problem reported is a promise about every track, not just one, so each clock rate is
    // checked.
    const auto problem = RTSPMessage::selectionProblem(description.tracks);
    if (!problem) {
        for (const SDPDescription::MediaTrack& track : description.tracks) {
            if (!track.hasUsableClockRate())
                std::abort();
        }
    }
    return 0;
}
