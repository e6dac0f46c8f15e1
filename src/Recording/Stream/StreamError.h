#pragma once

#include "Recording/RTSP/RTSPFailure.h"

#include <QString>
#include <QUrl>

#include <optional>

// Why a stream check or a stream start failed: an RTSP client failure, a stream that cannot be
// played (with its user text), an encrypted stream (we record none), a check abandoned, or any
// other error with its type name and description.
struct StreamError {
    enum class Kind { Rtsp, NotPlayable, Encrypted, Cancelled, Other };

    Kind kind = Kind::Other;
    RTSPFailure rtsp;
    QString text;         // NotPlayable and Encrypted: the user text; Other: the description
    QString typeName;     // Other: the error's type, without any namespace
    QString cause;        // NotPlayable: what the check found, in a sentence (also in `text`), when it did
    bool lasting = false; // NotPlayable: the stream's own fault, which no waiting mends

    static StreamError fromRtsp(RTSPFailure failure) { return {Kind::Rtsp, std::move(failure), {}, {}, {}}; }
    static StreamError notPlayable(QString text) { return {Kind::NotPlayable, {}, std::move(text), {}, {}}; }
    // An HLS address that cannot be played, worded by StreamFailureCopy::hlsMessage.
    static StreamError hlsNotPlayable(const std::optional<QString>& cause, bool lasting = false);
    // `method` as the playlist names it ("AES-128").
    static StreamError encrypted(const QString& method);
    static StreamError cancelled() {
        return {Kind::Cancelled, {}, QStringLiteral("The check was cancelled."), {}, {}};
    }
    static StreamError other(QString typeName, QString description) {
        return {Kind::Other, {}, std::move(description), std::move(typeName), {}};
    }
    // The error's own description.
    QString description() const;
};

// The words a user sees for a failed stream check or start, and whether waiting may help. Pure
// functions, any thread.
namespace StreamFailureCopy {
QString message(const StreamError& error, const QUrl& url);
// The first paragraph of message().
QString headline(const StreamError& error, const QUrl& url);
// Why a check that is tried again failed, in a sentence: the cause it found, else the headline.
QString waitingReason(const StreamError& error, const QUrl& url);
// For an HLS address that could not be opened; `description` of the cause when there is one.
QString hlsMessage(const std::optional<QString>& description);
QString rtspMessage(const RTSPFailure& failure, const QString& host);
// Whether the same check may succeed later without the user changing anything.
bool isWorthWaitingFor(const StreamError& error);
// The one-line technical text of the check's log.
QString diagnosis(const StreamError& error);
} // namespace StreamFailureCopy
