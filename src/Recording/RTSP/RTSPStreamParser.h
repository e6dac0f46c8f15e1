#pragma once

#include "Recording/RTSP/RTSPMessage.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

// Splits the bytes of one RTSP-over-TCP connection into interleaved frames ("$", channel, 16-bit
// length, payload), responses and requests the server sends. Not thread-safe: the connection's
// thread feeds it and the callbacks run synchronously inside append().
class RTSPStreamParser {
public:
    // A head must end within this many bytes, else the framing is lost.
    static constexpr qsizetype kMaximumHeadBytes = 65536;
    // Consumed bytes are dropped from the front once this many have piled up.
    static constexpr qsizetype kCompactionThreshold = 131072;

    std::function<void(std::uint8_t channel, const QByteArray& payload)> onFrame;
    std::function<void(const RTSPResponse& response, std::optional<int> cseq)> onResponse;
    std::function<void(const RTSPServerRequest& request)> onServerRequest;

    // What append() returns when the peer answers as a web server: an HTTP status line, or a page
    // sent without one (HTML), where an RTSP response belongs.
    static constexpr const char* kWebServerAnswer = "web server";

    // Takes the next bytes and hands on every complete message. Returns the framing error that
    // stopped it ("lost framing", "non-UTF8 headers", "no status line", "bad Content-Length",
    // kWebServerAnswer), or none. After an error the parser stays stopped: the connection is lost.
    std::optional<QString> append(const QByteArray& bytes);

    qsizetype bufferedBytes() const { return m_buffer.size() - m_offset; }

private:
    std::optional<QString> drain();

    QByteArray m_buffer;
    qsizetype m_offset = 0;
    std::optional<QString> m_error;
};
