#include "Recording/RTSP/RTSPStreamParser.h"

#include <QStringDecoder>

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

std::optional<QString> RTSPStreamParser::drain() {
    while (m_offset < m_buffer.size()) {
        const qsizetype available = m_buffer.size() - m_offset;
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
            if (onFrame)
                onFrame(channel, payload);
            continue;
        }
        // A web server on this port: its status line, or a bare page (an HTTP/0.9 answer to a
        // request it could not read). Neither begins an RTSP message.
        if (b[0] == '<' || (available >= 5 && QByteArrayView(b, 5) == QByteArrayView("HTTP/")))
            return QString::fromLatin1(kWebServerAnswer);
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n", m_offset);
        if (headEnd < 0) {
            if (available > kMaximumHeadBytes)
                return QStringLiteral("lost framing");
            return std::nullopt;
        }
        if (headEnd - m_offset > kMaximumHeadBytes)
            return QStringLiteral("lost framing");
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString headText =
            decoder.decode(QByteArrayView(m_buffer.constData() + m_offset, headEnd - m_offset));
        if (decoder.hasError())
            return QStringLiteral("non-UTF8 headers");
        const RTSPMessage::Head head = RTSPMessage::parseHead(headText);
        const std::optional<qsizetype> length = RTSPMessage::contentLength(head.headers);
        if (!length)
            return QStringLiteral("bad Content-Length");
        const qsizetype bodyStart = headEnd + 4;
        if (m_buffer.size() - bodyStart < *length)
            return std::nullopt;
        const QByteArray body = m_buffer.mid(bodyStart, *length);
        m_offset = bodyStart + *length;

        if (!head.statusCode) {
            // A request from the server ("ANNOUNCE rtsp://… RTSP/1.0") is answered by the owner;
            // anything else without a status code means the stream is not RTSP.
            if (head.firstLinePieces.size() == 3 && head.firstLinePieces[2].startsWith("RTSP/")) {
                if (onServerRequest)
                    onServerRequest(RTSPServerRequest{head.firstLinePieces[0], head.headers});
                continue;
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
    }
    return std::nullopt;
}
