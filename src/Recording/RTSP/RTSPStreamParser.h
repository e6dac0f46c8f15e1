#pragma once

#include "Recording/RTSP/RTSPMessage.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>

// Splits the bytes of one RTSP-over-TCP connection into interleaved frames ("$", channel, 16-bit
// length, payload), responses and requests the server sends. Not thread-safe: the connection's
// thread feeds it and the callbacks run synchronously inside append().
// Each byte is searched for a head's end once and each head is read once: a message whose body
// arrives in many small reads costs no more than one that arrives whole.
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
    // sent without one (HTML), where the first RTSP response belongs. Later in the stream the same
    // bytes are a lost framing: only the first answer tells what kind of server this is.
    static constexpr const char* kWebServerAnswer = "web server";

    // Takes the next bytes and hands on every complete message. Returns the framing error that
    // stopped it ("lost framing", "non-UTF8 headers", "no status line", "bad Content-Length",
    // kWebServerAnswer), or none. After an error the parser stays stopped: the connection is lost.
    std::optional<QString> append(const QByteArray& bytes);
    // Stops the parser as a framing error would (the owner's judgement, such as a message that
    // did not complete in time); append() returns `error` from then on.
    void stop(const QString& error);

    qsizetype bufferedBytes() const { return m_buffer.size() - m_offset; }
    // Whether an RTSP message (not a frame) has begun and is not complete yet: its head or its
    // body is still to come.
    bool isInsideMessage() const;
    // RTSP messages read whole (responses and server requests) since the start.
    std::uint64_t messagesRead() const { return m_messagesRead; }
    // The work done so far: heads read, and bytes searched for the end of a head.
    std::uint64_t headsRead() const { return m_headsRead; }
    qsizetype bytesSearched() const { return m_bytesSearched; }

private:
    // A message whose head is read and whose body is still arriving. Positions count from the
    // message's first byte (m_offset), so compacting the buffer leaves them right.
    struct PendingBody {
        RTSPMessage::Head head;
        qsizetype bodyStart = 0;
        qsizetype bodyLength = 0;
    };

    std::optional<QString> drain();
    // Hands on the message whose head and body are both in; an error ends the stream.
    std::optional<QString> deliver(const PendingBody& message);

    QByteArray m_buffer;
    qsizetype m_offset = 0;
    std::optional<QString> m_error;
    std::optional<PendingBody> m_pending;
    // Bytes after m_offset already searched for a head's end without finding one.
    qsizetype m_searched = 0;
    bool m_hasReadAnything = false;
    std::uint64_t m_messagesRead = 0;
    std::uint64_t m_headsRead = 0;
    qsizetype m_bytesSearched = 0;
};
