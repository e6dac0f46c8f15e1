#include "Recording/RTSP/RTSPStreamParser.h"

#include <QStringDecoder>

#include <algorithm>

std::optional<QString> RTSPStreamParser::append(const QByteArray& bytes) {
    if (m_error)
        return m_error;
    m_buffer.append(bytes);
    m_error = drain();
    if (m_offset > 0 && m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    } else if (m_offset >= kCompactionThreshold) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return m_error;
}

void RTSPStreamParser::stop(const QString& error) {
    if (!m_error)
        m_error = error;
    m_pending.reset();
}

bool RTSPStreamParser::isInsideMessage() const {
    if (m_error)
        return false;
    return m_pending || (m_offset < m_buffer.size() && m_buffer.at(m_offset) != '$');
}

std::optional<QString> RTSPStreamParser::drain() {
    while (m_offset < m_buffer.size()) {
        const qsizetype available = m_buffer.size() - m_offset;
        if (m_pending) {
            if (available < m_pending->bodyStart + m_pending->bodyLength)
                return std::nullopt;
            const PendingBody message = std::move(*m_pending);
            m_pending.reset();
            if (const auto error = deliver(message))
                return error;
            continue;
        }
        const auto* b = reinterpret_cast<const unsigned char*>(m_buffer.constData()) + m_offset;
        if (b[0] == '$') {
            if (available < 4)
                return std::nullopt;
            const std::uint8_t channel = b[1];
            const qsizetype length = b[2] << 8 | b[3];
            if (available < 4 + length)
                return std::nullopt;
            const QByteArray payload = m_buffer.mid(m_offset + 4, length);
            m_offset += 4 + length;
            m_hasReadAnything = true;
            if (onFrame)
                onFrame(channel, payload);
            continue;
        }
        // A web server's status line, or a bare page (an HTTP/0.9 answer to a request it could not
        // read): neither begins an RTSP message. As the first answer it tells a web server on this
        // port; after RTSP has been spoken, it is a stream that lost its framing.
        if (b[0] == '<' || (available >= 5 && QByteArrayView(b, 5) == QByteArrayView("HTTP/")))
            return m_hasReadAnything ? QStringLiteral("lost framing") : QString::fromLatin1(kWebServerAnswer);
        // The search goes on where the last one stopped (less three bytes, which may begin the
        // terminator), so a head that arrives in pieces is searched once.
        const qsizetype searchFrom = m_offset + std::max<qsizetype>(0, m_searched - 3);
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n", searchFrom);
        if (headEnd < 0) {
            m_bytesSearched += m_buffer.size() - searchFrom;
            m_searched = available;
            if (available > kMaximumHeadBytes)
                return QStringLiteral("lost framing");
            return std::nullopt;
        }
        m_bytesSearched += headEnd + 4 - searchFrom;
        m_searched = 0;
        if (headEnd - m_offset > kMaximumHeadBytes)
            return QStringLiteral("lost framing");
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString headText =
            decoder.decode(QByteArrayView(m_buffer.constData() + m_offset, headEnd - m_offset));
        if (decoder.hasError())
            return QStringLiteral("non-UTF8 headers");
        ++m_headsRead;
        PendingBody message;
        message.head = RTSPMessage::parseHead(headText);
        const std::optional<qsizetype> length = RTSPMessage::contentLength(message.head.headers);
        if (!length)
            return QStringLiteral("bad Content-Length");
        message.bodyStart = headEnd + 4 - m_offset;
        message.bodyLength = *length;
        if (available < message.bodyStart + message.bodyLength) {
            m_pending = std::move(message);
            return std::nullopt;
        }
        if (const auto error = deliver(message))
            return error;
    }
    return std::nullopt;
}

std::optional<QString> RTSPStreamParser::deliver(const PendingBody& message) {
    const QByteArray body = m_buffer.mid(m_offset + message.bodyStart, message.bodyLength);
    m_offset += message.bodyStart + message.bodyLength;
    ++m_messagesRead;
    m_hasReadAnything = true;
    const RTSPMessage::Head& head = message.head;
    if (!head.statusCode) {
        // A request from the server ("ANNOUNCE rtsp://… RTSP/1.0") is answered by the owner;
        // anything else without a status code means the stream is not RTSP.
        if (head.firstLinePieces.size() == 3 && head.firstLinePieces[2].startsWith("RTSP/")) {
            if (onServerRequest)
                onServerRequest(RTSPServerRequest{head.firstLinePieces[0], head.headers});
            return std::nullopt;
        }
        return QStringLiteral("no status line");
    }
    std::optional<int> cseq;
    const QString cseqText =
        RTSPHeaders::trimmedBlanks(RTSPHeaders::value(head.headers, "CSeq").value_or(QString()));
    bool ok = false;
    const int number = cseqText.toInt(&ok, 10);
    if (ok)
        cseq = number;
    if (onResponse)
        onResponse(RTSPResponse{*head.statusCode, head.reason, head.headers, body}, cseq);
    return std::nullopt;
}
