// Any bytes a server sends, cut into reads anywhere, split into frames, responses and server
// requests without trapping; the buffer stays bounded, and no challenge or session value read from
// them ever puts a line break into a request we send.
#include "Recording/RTSP/RTSPAuth.h"
#include "Recording/RTSP/RTSPMessage.h"
#include "Recording/RTSP/RTSPStreamParser.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkSafe(const QString& value) {
    if (value.contains('\r') || value.contains('\n'))
        std::abort();
}

void checkResponseValues(const RTSPHeaderList& headers) {
    if (const auto challenge = RTSPAuthChallenge::parse(headers)) {
        const RTSPAuthorization answer = challenge->authorizationHeader(
            "user", "pass", "DESCRIBE", "rtsp://cam/live", "0123456789abcdef", 1);
        if (answer.problem == RTSPAuthProblem::None)
            checkSafe(answer.value);
        else if (!answer.value.isEmpty())
            std::abort();
    }
    if (const auto session = RTSPHeaders::value(headers, "Session")) {
        const auto parsed = RTSPMessage::parseSessionHeader(*session);
        if (const auto* header = std::get_if<RTSPMessage::SessionHeader>(&parsed)) {
            checkSafe(header->identifier);
            if (!RTSPMessage::buildRequest("PLAY", QUrl("rtsp://cam/live"), 2, "1.0",
                                           {{"Session", header->identifier}}))
                std::abort();
        }
    }
    RTSPMessage::matchRTPInfo(RTSPMessage::parseRTPInfo(RTSPHeaders::value(headers, "RTP-Info")),
                              "rtsp://cam/live");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the read size, so frames and heads are cut at every place.
    const qsizetype readSize = 1 + data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    RTSPStreamParser parser;
    parser.onFrame = [](std::uint8_t, const QByteArray& payload) {
        if (payload.size() > 65535)
            std::abort();
    };
    parser.onResponse = [](const RTSPResponse& response, std::optional<int>) {
        if (response.body.size() > RTSPMessage::kMaximumContentLength)
            std::abort();
        checkResponseValues(response.headers);
    };
    parser.onServerRequest = [](const RTSPServerRequest& request) {
        const QByteArray reply = RTSPMessage::replyToServerRequest(request);
        if (reply.count('\n') > 5 || !reply.endsWith("\r\n\r\n"))
            std::abort();
    };
    for (qsizetype at = 0; at < input.size(); at += readSize) {
        if (parser.append(input.mid(at, readSize)))
            break;
        if (parser.bufferedBytes() >
            RTSPStreamParser::kMaximumHeadBytes + 4 + RTSPMessage::kMaximumContentLength + readSize)
            std::abort();
    }
    return 0;
}
