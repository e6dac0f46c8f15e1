/*
 * Looks up header values and vets or trims header text. isSafeValue builds on isSafeLine, so a
 * character newly refused there is refused by both.
 */
#include "Recording/RTSP/RTSPHeaders.h"

namespace RTSPHeaders {

std::optional<QString> value(const RTSPHeaderList& headers, const QString& name) {
    for (const auto& [headerName, headerValue] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return headerValue;
    }
    return std::nullopt;
}

bool isSafeValue(const QString& text) {
    return isSafeLine(text) && !text.contains('"');
}

bool isSafeLine(const QString& text) {
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        // The tab (0x09) is refused here as well; an empty text passes.
        if (code < 0x20 || code == 0x7F)
            return false;
        // C1 controls and the Unicode line and paragraph separators break lines too.
        if ((code >= 0x80 && code < 0xA0) || code == 0x2028 || code == 0x2029)
            return false;
    }
    return true;
}

QString trimmedBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    // For a text of blanks only, start has already reached end, so this loop does not run and the
    // result is empty.
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace RTSPHeaders
