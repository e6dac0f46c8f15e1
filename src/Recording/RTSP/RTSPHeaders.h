#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

// The header lines of one RTSP message, in the order received: (name, value).
using RTSPHeaderList = QList<QPair<QString, QString>>;

namespace RTSPHeaders {

// The value of the first header whose name matches `name` without regard to case.
std::optional<QString> value(const RTSPHeaderList& headers, const QString& name);

// True when `text` may stand in a header line as it is: no CR, LF, other control character or
// double quote. Server values echoed back (Digest realm, nonce, opaque) and logins go through this
// before they reach the wire, so nobody can add a header line or close a quoted item early.
bool isSafeValue(const QString& text);
// True when `text` cannot break a header line: no CR, LF or other control character. A whole
// header value (an Authorization value with its quoted items) is checked with this.
bool isSafeLine(const QString& text);

// Trims blanks and tabs (never line breaks) from both ends.
QString trimmedBlanks(const QString& text);

} // namespace RTSPHeaders
