/*
 * Drives an RTSP dialogue as a chain of callbacks on one thread: connect, OPTIONS, DESCRIBE, one
 * SETUP per chosen track, then PLAY, each step started by the answer to the one before. Requests
 * go down through send, sendWithChallenge, sendOnce and writeRequest. Bytes read from the socket
 * go through the parser, which yields media frames for the owner or responses that handleResponse
 * matches by CSeq to a completion in m_pending. Once PLAY has succeeded, a lost connection is
 * reported through the owner's onDisconnect. Keepalives and TEARDOWN bypass m_pending, as nobody
 * waits for their answers.
 */
#include "Recording/RTSP/RTSPConnectionWorker.h"

#include "Recording/RecordingWriter.h"

#include "Platform/HandOver.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSslSocket>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QString kConnectionLogPrefix = QStringLiteral("[Zentu.RTSP]");

// Turns a login that could not be built into the failure the caller sees. Callers come here with a
// real problem in hand, so None shares the last return merely to complete the switch.
RTSPFailure authProblemFailure(RTSPAuthProblem problem, const RTSPAuthChallenge& challenge) {
    switch (problem) {
    case RTSPAuthProblem::UnsupportedAlgorithm:
        return RTSPFailure::of(RTSPFailure::Kind::UnsupportedAuthentication,
                               challenge.algorithm.value_or(QString()));
    case RTSPAuthProblem::NoClientNonce:
        return RTSPFailure::of(RTSPFailure::Kind::Unreachable, QStringLiteral("no secure random numbers"));
    case RTSPAuthProblem::UnsafeUserName:
        // The user's own login, not anything the server sent.
        return RTSPFailure::of(RTSPFailure::Kind::UnusableLogin,
                               challenge.scheme == RTSPAuthChallenge::Scheme::Basic
                                   ? QStringLiteral("a colon")
                                   : QStringLiteral("a double quote or a control character"));
    case RTSPAuthProblem::UnsafeServerValue:
    case RTSPAuthProblem::None:
        break;
    }
    return RTSPFailure::malformed(QStringLiteral("a challenge value unfit for a header"));
}

} // namespace

// The parser's callbacks capture this and reach the owner through a reference, so the owner must
// outlive the worker. The keepalive address starts as the given URL and is replaced once
// describe() has found the content base.
RTSPConnectionWorker::RTSPConnectionWorker(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                                           const RTSPConnection::Options& options, RTSPConnection& owner)
    : m_url(url)
    , m_credentials(credentials)
    , m_options(options)
    , m_owner(owner)
    , m_keepaliveBase(url) {
    // onPacket is looked up again for each frame, and frames still in the parser when teardown()
    // has run are dropped here.
    m_parser.onFrame = [this](std::uint8_t channel, const QByteArray& payload) {
        if (m_owner.onPacket && !m_isTornDown)
            m_owner.onPacket(channel, payload);
    };
    m_parser.onResponse = [this](const RTSPResponse& response, std::optional<int> cseq) {
        handleResponse(response, cseq);
    };
    // The reply goes straight to the socket rather than through writeRequest, so it uses up no
    // CSeq of ours and carries no login.
    m_parser.onServerRequest = [this](const RTSPServerRequest& request) {
        // Servers may ask us things (ANNOUNCE, GET_PARAMETER, OPTIONS): answered, never fatal.
        if (m_socket)
            m_socket->write(RTSPMessage::replyToServerRequest(request));
    };
}

// Connects and calls done with no failure when requests may be sent, or with the reason they
// can't. The address and TLS checks answer before a socket exists, so m_socket is still null then
// and done runs before this method returns.
void RTSPConnectionWorker::openSocket(double timeoutSeconds,
                                      std::function<void(std::optional<RTSPFailure>)> done) {
    if (const auto problem = RTSPMessage::addressProblem(m_url))
        return done(RTSPFailure::of(RTSPFailure::Kind::InvalidAddress, *problem));
    m_isTLS = m_url.scheme().toLower() == "rtsps";
    if (m_isTLS && !QSslSocket::supportsSsl())
        return done(
            RTSPFailure::of(RTSPFailure::Kind::InsecureConnection, QStringLiteral("TLS is not available")));
    QSslSocket* tls = m_isTLS ? new QSslSocket(this) : nullptr;
    m_socket = tls ? tls : new QTcpSocket(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    // Success, time-out and socket errors compete to settle the connect. Every copy of finish
    // shares this one flag through the pointer; a bool captured by value would give each handler
    // its own. The flag is set before done runs, so an error raised from inside done counts as
    // coming after the connect. The returned false tells the error handlers just that, and they
    // report a lost connection instead.
    auto settled = std::make_shared<bool>(false);
    auto finish = [settled, done](std::optional<RTSPFailure> failure) {
        if (*settled)
            return false;
        *settled = true;
        done(failure);
        return true;
    };
    auto* connectTimer = new QTimer(this);
    connectTimer->setSingleShot(true);
    QObject::connect(connectTimer, &QTimer::timeout, this, [this, finish, connectTimer] {
        connectTimer->deleteLater();
        if (finish(RTSPFailure::of(RTSPFailure::Kind::TimedOut)))
            m_socket->abort();
    });
    // Seconds become milliseconds: 2.5 gives 2500. A negative time counts as 0 and expires as soon
    // as the event loop handles timers.
    connectTimer->start(static_cast<int>(std::max(0.0, timeoutSeconds) * 1000));

    auto ready = [finish, connectTimer] {
        connectTimer->stop();
        finish(std::nullopt);
    };
    if (tls) {
        // With TLS the connection is ready at encrypted, not at connected, so no request leaves
        // before the handshake is done. The connect time-out covers the handshake as well.
        QObject::connect(tls, &QSslSocket::encrypted, this, ready);
        QObject::connect(
            tls, &QSslSocket::sslErrors, this, [this, finish, connectTimer](const QList<QSslError>& errors) {
                // Never ignored: an unverified peer is refused, not used in the clear or unchecked.
                QStringList texts;
                for (const QSslError& error : errors)
                    texts << error.errorString();
                connectTimer->stop();
                // Settling here keeps the certificate errors' own texts in the failure. The
                // handshake error that Qt raises afterwards finds the outcome already settled.
                if (!finish(RTSPFailure::of(RTSPFailure::Kind::InsecureConnection, texts.join("; "))))
                    reportDisconnect(
                        RTSPFailure::of(RTSPFailure::Kind::InsecureConnection, texts.join("; ")));
            });
    } else {
        QObject::connect(m_socket, &QTcpSocket::connected, this, ready);
    }
    QObject::connect(
        m_socket, &QTcpSocket::errorOccurred, this,
        [this, finish, connectTimer](QAbstractSocket::SocketError error) {
            connectTimer->stop();
            // Unreachable is the default. A TLS error becomes InsecureConnection, so the user
            // learns that the encryption failed and not the network, and a close by the server
            // becomes Disconnected.
            RTSPFailure failure = RTSPFailure::of(RTSPFailure::Kind::Unreachable, m_socket->errorString());
            if (m_isTLS && (error == QAbstractSocket::SslHandshakeFailedError ||
                            error == QAbstractSocket::SslInternalError ||
                            error == QAbstractSocket::SslInvalidUserDataError))
                failure = RTSPFailure::of(RTSPFailure::Kind::InsecureConnection, m_socket->errorString());
            else if (error == QAbstractSocket::RemoteHostClosedError)
                failure = RTSPFailure::of(RTSPFailure::Kind::Disconnected);
            if (!finish(failure))
                reportDisconnect(failure);
        });
    QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        // A last read time of 0 means nothing was read yet, so the first read stores no gap. Reads
        // at 100.0 s and 100.25 s store 0.25.
        if (m_options.samplesReadGaps) {
            const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
            if (m_lastReadSeconds > 0 && m_readGaps.size() < 20000)
                m_readGaps.push_back(now - m_lastReadSeconds);
            m_lastReadSeconds = now;
        }
        // An error from the parser ends the connection's use, whatever was being waited for. After
        // a good read the unfinished-message timer is brought up to date, since the read may have
        // completed one message and begun another.
        if (const auto error = m_parser.append(m_socket->readAll()))
            reportDisconnect(*error == QLatin1String(RTSPStreamParser::kWebServerAnswer)
                                 ? RTSPFailure::of(RTSPFailure::Kind::WebServer)
                                 : RTSPFailure::malformed(*error));
        else
            watchUnfinishedMessage();
    });
    // The handlers are all connected by now, so no outcome of the connect can be missed.
    if (tls)
        tls->connectToHostEncrypted(m_url.host(), static_cast<quint16>(RTSPMessage::port(m_url)));
    else
        m_socket->connectToHost(m_url.host(), static_cast<quint16>(RTSPMessage::port(m_url)));
}

// Runs its checks before anything is written, so a returned failure means that no byte of this
// request was sent. It does not register a waiting completion; sendOnce does that for the requests
// that need one.
std::variant<int, RTSPFailure>
RTSPConnectionWorker::writeRequest(const QString& method, const QUrl& target,
                                   const QList<QPair<QString, QString>>& headers) {
    if (m_isTornDown || !m_socket)
        return RTSPFailure::of(RTSPFailure::Kind::Disconnected);
    const std::optional<QUrl> wire = RTSPMessage::wireURL(target);
    if (!wire)
        return RTSPFailure::of(RTSPFailure::Kind::InvalidAddress,
                               QStringLiteral("the login in it cannot be removed"));
    QList<QPair<QString, QString>> allHeaders = headers;
    if (m_challenge && m_credentials && !m_credentials->isEmpty()) {
        // Raised before use, so the first request with a login carries 1 and no two share a count.
        // The authorization covers the method and the wire form of the URL, the same form
        // buildRequest is given below; the two must stay alike or the server's check of a digest
        // fails.
        ++m_nonceCount;
        const RTSPAuthorization authorization = m_challenge->authorizationHeader(
            m_credentials->username, m_credentials->password, method, wire->toString(QUrl::FullyEncoded),
            RTSPAuthChallenge::randomCnonce(), m_nonceCount);
        if (authorization.problem != RTSPAuthProblem::None)
            return authProblemFailure(authorization.problem, *m_challenge);
        allHeaders.append({QStringLiteral("Authorization"), authorization.value});
    }
    // This is the one place where m_cseq grows, and sendOnce relies on it: it registers its
    // completion under m_cseq + 1 just before calling here. With m_cseq at 4 it registers 5, and 5
    // is what this line assigns.
    const int cseq = ++m_cseq;
    const std::optional<QByteArray> bytes =
        RTSPMessage::buildRequest(method, *wire, cseq, m_options.userAgentVersion, allHeaders);
    if (!bytes)
        return RTSPFailure::malformed(QStringLiteral("a value unfit for a request header"));
    // The write only queues the bytes. Trouble in delivering them shows up later, as a socket
    // error or as the request's time-out.
    m_socket->write(*bytes);
    return cseq;
}

// Sends one request and completes it once: by its answer, its time-out, a lost connection or
// teardown(). Each of these takes the completion out of m_pending before calling it, so whichever
// comes first leaves nothing for the others.
void RTSPConnectionWorker::sendOnce(const QString& method, const QUrl& target,
                                    const QList<QPair<QString, QString>>& headers, ResponseCompletion done) {
    // The answer is waited for from before the request leaves: the write never calls back.
    const int cseq = m_cseq + 1;
    m_pending.insert(cseq, done);
    const std::variant<int, RTSPFailure> written = writeRequest(method, target, headers);
    // A request that could not be written completes at once, before sendOnce returns. Its entry
    // goes first, as no timer is started that would clear it.
    if (const auto* failed = std::get_if<RTSPFailure>(&written)) {
        m_pending.remove(cseq);
        return done(*failed);
    }
    // The timer is not cancelled when the answer comes; it then takes an empty function and does
    // nothing. A time-out fails this request but leaves the connection open, and an answer
    // arriving later finds no one waiting.
    QTimer::singleShot(m_options.requestTimeoutMs, this, [this, cseq] {
        const ResponseCompletion waiting = m_pending.take(cseq);
        if (waiting)
            waiting(RTSPFailure::of(RTSPFailure::Kind::TimedOut));
    });
}

void RTSPConnectionWorker::send(const QString& method, const QUrl& target,
                                const QList<QPair<QString, QString>>& headers, ResponseCompletion done) {
    sendWithChallenge(method, target, headers, 0, std::move(done));
}

// Sends a request and answers a 401 with the login. Attempt counts the 401s already answered for
// this request, so at most three copies go out: attempt 0 is challenged, attempt 1 is refused with
// a stale nonce, and attempt 2 is the last, whose 401 gives Unauthorized. Each copy has its own
// CSeq and its own time-out.
void RTSPConnectionWorker::sendWithChallenge(const QString& method, const QUrl& target,
                                             const QList<QPair<QString, QString>>& headers, int attempt,
                                             ResponseCompletion done) {
    // Everything is captured by value because the answer comes after the caller's arguments are
    // gone, and the same method, target and headers may have to be sent again.
    sendOnce(method, target, headers, [=, this](ResponseResult result) {
        if (std::holds_alternative<RTSPFailure>(result))
            return done(result);
        const RTSPResponse& response = std::get<RTSPResponse>(result);
        if (response.statusCode == 401) {
            // No login to offer is told apart from a login turned down: AuthenticationRequired
            // here, Unauthorized below.
            if (!m_credentials || m_credentials->isEmpty())
                return done(RTSPFailure::of(RTSPFailure::Kind::AuthenticationRequired));
            const std::optional<RTSPAuthChallenge> challenge = RTSPAuthChallenge::parse(response.headers);
            if (attempt > 0) {
                // This request answered a challenge with the login: a 401 to it turns the login
                // down, whatever it asks for next. Once more only when the server says the nonce
                // went stale (the login itself was right).
                if (attempt > 1 || !challenge || !challenge->stale || !challenge->isAlgorithmSupported())
                    return done(RTSPFailure::of(RTSPFailure::Kind::Unauthorized));
                m_challenge = challenge;
                return sendWithChallenge(method, target, headers, attempt + 1, done);
            }
            if (!challenge)
                return done(RTSPFailure::malformed(QStringLiteral("401 without a usable challenge")));
            if (!challenge->isAlgorithmSupported())
                return done(authProblemFailure(RTSPAuthProblem::UnsupportedAlgorithm, *challenge));
            // Basic carries the password merely encoded: over plain TCP only when the user
            // allowed it for this camera.
            if (challenge->scheme == RTSPAuthChallenge::Scheme::Basic && !m_isTLS &&
                !m_credentials->allowsBasicOverPlainRTSP)
                return done(RTSPFailure::of(RTSPFailure::Kind::BasicLoginInClear));
            // The challenge stays in force for the connection, so later requests carry the login
            // from their first attempt. Even so, they start at attempt 0 and may take up a new
            // challenge if the server sends one.
            m_challenge = challenge;
            return sendWithChallenge(method, target, headers, attempt + 1, done);
        }
        // Only 2xx is a success. A redirect is not followed; like other codes it ends as a Status
        // failure with the server's code and reason.
        if (response.statusCode >= 200 && response.statusCode <= 299)
            return done(result);
        RecordingWriter::appendDiagnostic(
            kConnectionLogPrefix + " " + method + " " + RTSPMessage::loggable(target) + " → " +
            QString::number(response.statusCode) + " " + response.reasonPhrase + "\n");
        done(RTSPFailure{RTSPFailure::Kind::Status, response.reasonPhrase, response.statusCode});
    });
}

void RTSPConnectionWorker::handleResponse(const RTSPResponse& response, std::optional<int> cseq) {
    if (!cseq)
        return;
    // The completion is removed before it is called, because it commonly sends the next request
    // and so inserts into m_pending. An answer nobody waits for, such as one to a keepalive, gives
    // an empty function and is dropped.
    const ResponseCompletion waiting = m_pending.take(*cseq);
    if (waiting)
        waiting(response);
}

// Connects, asks for the server's methods and fetches the description. Any failure on the way, a
// refused OPTIONS included, goes to done and ends the chain.
void RTSPConnectionWorker::describe(
    double timeoutSeconds, std::function<void(RTSPConnection::Result<RTSPConnection::Description>)> done) {
    openSocket(timeoutSeconds, [this, done](std::optional<RTSPFailure> failure) {
        if (failure)
            return done(*failure);
        send("OPTIONS", m_url, {}, [this, done](ResponseResult options) {
            if (const auto* failed = std::get_if<RTSPFailure>(&options))
                return done(*failed);
            // Without a Public header this is an empty string, and keepalives then use OPTIONS.
            // Upper case makes the search below ignore how the server spells the names.
            const QString publicMethods =
                std::get<RTSPResponse>(options).header("Public").value_or(QString()).toUpper();
            m_supportsGetParameter = publicMethods.contains("GET_PARAMETER");
            send("DESCRIBE", m_url, {{"Accept", "application/sdp"}}, [this, done](ResponseResult described) {
                if (const auto* failed = std::get_if<RTSPFailure>(&described))
                    return done(*failed);
                const RTSPResponse& response = std::get<RTSPResponse>(described);
                QUrl base = m_url;
                // Content-Base comes before Content-Location, and the requested URL is used when
                // neither helps. A relative value such as "stream/" has no scheme and is passed
                // over, since the tracks' control addresses are resolved against the base.
                const auto baseText = response.header("Content-Base") ? response.header("Content-Base")
                                                                      : response.header("Content-Location");
                if (baseText) {
                    const QUrl candidate(RTSPHeaders::trimmedBlanks(*baseText), QUrl::StrictMode);
                    if (candidate.isValid() && !candidate.scheme().isEmpty())
                        base = candidate;
                }
                // Keepalives and TEARDOWN go to this address. If the base has no wire form, the
                // original URL is kept.
                m_keepaliveBase = RTSPMessage::wireURL(base).value_or(m_url);
                // A web page where the description belongs: a web server that answered RTSP.
                if (response.header("Content-Type").value_or(QString()).contains("html", Qt::CaseInsensitive))
                    return done(RTSPFailure::of(RTSPFailure::Kind::WebServer));
                QStringDecoder decoder(QStringDecoder::Utf8);
                // Storing the result as a QString is what runs the decoder, so hasError() below
                // must come after it. A body that is not valid UTF-8 is refused rather than read
                // with replacement characters, under the same failure as an empty one.
                const QString sdpText = decoder.decode(response.body);
                if (decoder.hasError() || sdpText.isEmpty())
                    return done(RTSPFailure::malformed(QStringLiteral("empty SDP")));
                RTSPConnection::Description description{SDPDescription(sdpText), base};
                QStringList items;
                for (const auto& track : description.sdp.tracks)
                    items << SDPDescription::kindName(track.kind) + "/" + track.encodingName;
                Platform::Log::info(kConnectionLogPrefix, description.sdp.sessionName.value_or("session") +
                                                              ": " + items.join(", "));
                done(description);
            });
        });
    });
}

void RTSPConnectionWorker::connectAndPlay(
    double timeoutSeconds, RTSPConnection::Selection select,
    std::function<void(RTSPConnection::Result<QList<RTSPConnection::PlayingTrack>>)> done) {
    describe(timeoutSeconds,
             [this, select, done](RTSPConnection::Result<RTSPConnection::Description> described) {
                 if (const auto* failed = std::get_if<RTSPFailure>(&described))
                     return done(*failed);
                 const auto& description = std::get<RTSPConnection::Description>(described);
                 // select runs here, between DESCRIBE and the first SETUP, so a slow one holds up
                 // this thread's socket and timers. A failure it returns is passed on unchanged,
                 // before the server has set anything up.
                 const auto chosen = select(description.sdp);
                 if (const auto* failed = std::get_if<RTSPFailure>(&chosen))
                     return done(*failed);
                 const auto& tracks = std::get<QList<SDPDescription::MediaTrack>>(chosen);
                 // The list must be checked before this point is passed: setUpTracks does not look
                 // at it and would go straight to PLAY with an empty one.
                 if (const auto problem = RTSPMessage::selectionProblem(tracks))
                     return done(*problem);
                 setUpTracks(tracks, description.base, 0, {}, {}, done);
             });
}

// Sets up one track, then calls itself from the answer with the next index; past the last track it
// sends PLAY. The SETUPs go one at a time because later ones must carry the Session that an
// earlier answer gave. Entry i of playing and of replied belongs to chosen[i], so both must grow
// by one per answer.
void RTSPConnectionWorker::setUpTracks(
    QList<SDPDescription::MediaTrack> chosen, QUrl base, qsizetype index,
    QList<RTSPConnection::PlayingTrack> playing, QList<std::optional<std::uint8_t>> replied,
    std::function<void(RTSPConnection::Result<QList<RTSPConnection::PlayingTrack>>)> done) {
    if (index < chosen.size()) {
        // Each track asks for an even channel for RTP and the next odd one for RTCP: index 0 asks
        // for 0-1, index 2 for 4-5. The number is later stored in eight bits, which holds for
        // indexes up to 127.
        const int channel = 2 * static_cast<int>(index);
        QList<QPair<QString, QString>> headers{
            {"Transport",
             QStringLiteral("RTP/AVP/TCP;unicast;interleaved=%1-%2").arg(channel).arg(channel + 1)}};
        if (m_sessionIdentifier)
            headers.append({"Session", *m_sessionIdentifier});
        const SDPDescription::MediaTrack track = chosen[index];
        send("SETUP", track.controlURL(base), headers, [=, this](ResponseResult result) mutable {
            if (const auto* failed = std::get_if<RTSPFailure>(&result))
                return done(*failed);
            const RTSPResponse& response = std::get<RTSPResponse>(result);
            if (const auto session = response.header("Session")) {
                const auto parsed = RTSPMessage::parseSessionHeader(*session);
                if (const auto* failed = std::get_if<RTSPFailure>(&parsed))
                    return done(*failed);
                // A value without an identifier is ignored, as a missing header would be.
                const auto& header = std::get<RTSPMessage::SessionHeader>(parsed);
                if (!header.identifier.isEmpty()) {
                    // Keepalives begin with the first SETUP answer that names a session, so the
                    // session is kept up while the other tracks are set up. Each later answer
                    // replaces the identifier and restarts the timer with its own time-out.
                    m_sessionIdentifier = header.identifier;
                    scheduleKeepalive(header.timeoutSeconds);
                }
            }
            // The server's Transport reply names the channels it will really use (checked against
            // the other tracks' once all are set up).
            const auto named = RTSPMessage::interleavedChannel(response.header("Transport"));
            if (const auto* failed = std::get_if<RTSPFailure>(&named))
                return done(*failed);
            // An answer that names no channel still adds an empty entry, which keeps the list in
            // step with the tracks. The channel stored below is the one asked for and is
            // provisional until all answers are in.
            replied.append(std::get<std::optional<std::uint8_t>>(named));
            playing.append({track, static_cast<std::uint8_t>(channel), std::nullopt});
            setUpTracks(chosen, base, index + 1, playing, replied, done);
        });
        return;
    }
    const RTSPMessage::TrackChannels channels = RTSPMessage::trackChannels(replied);
    if (channels.clash)
        Platform::Log::info(
            kConnectionLogPrefix,
            QStringLiteral("the SETUP replies give two tracks interleaved channels %1 and %2 — "
                           "using the channels asked for")
                .arg(channels.clash->first)
                .arg(channels.clash->second));
    // Replaces the provisional channels with the resolved ones. Frames are told apart by channel
    // alone, so this must be done before the tracks reach the caller.
    for (qsizetype i = 0; i < playing.size(); ++i)
        playing[i].channel = channels.channels[i];
    QList<QPair<QString, QString>> headers{{"Range", "npt=0.000-"}};
    if (m_sessionIdentifier)
        headers.append({"Session", *m_sessionIdentifier});
    // One PLAY to the base address starts all the tracks together, from the beginning of the
    // range.
    send("PLAY", base, headers, [=, this](ResponseResult result) mutable {
        if (const auto* failed = std::get_if<RTSPFailure>(&result))
            return done(*failed);
        const auto entries = RTSPMessage::parseRTPInfo(std::get<RTSPResponse>(result).header("RTP-Info"));
        // The RTP-Info entries are matched against the same control URL that SETUP used, built
        // from the same base.
        for (auto& track : playing)
            track.startRTPTimestamp =
                RTSPMessage::matchRTPInfo(entries, track.track.controlURL(base).toString(QUrl::FullyEncoded));
        // From here a lost connection goes to onDisconnect; until now it failed the waiting
        // request instead. The flag is set before done runs so that a loss during done is already
        // reported that way. Frames arriving ahead of the PLAY answer are passed on too, as
        // onFrame does not look at this flag.
        m_isStreaming = true;
        done(playing);
    });
}

void RTSPConnectionWorker::watchUnfinishedMessage() {
    if (!m_parser.isInsideMessage()) {
        if (m_messageTimer)
            m_messageTimer->stop();
        return;
    }
    // The time belongs to the message, not to the last bytes. With 15000 ms, a body begun at 0 s
    // that is still trickling in at 14 s expires at 15 s. A different messagesRead() means that
    // message was completed and another begun, which gets the full time again.
    if (m_messageTimer && m_messageTimer->isActive() && m_timedMessage == m_parser.messagesRead())
        return; // the same message, still arriving: its time runs on
    m_timedMessage = m_parser.messagesRead();
    if (!m_messageTimer) {
        m_messageTimer = new QTimer(this);
        m_messageTimer->setSingleShot(true);
        QObject::connect(m_messageTimer, &QTimer::timeout, this, [this] {
            // Acts only if the message that was timed is still the one being read.
            if (!m_parser.isInsideMessage() || m_parser.messagesRead() != m_timedMessage)
                return;
            // Everything after it waits behind it, the stream's packets too: the connection is lost.
            const QString why = QStringLiteral("a message that did not arrive whole within %1 s")
                                    .arg(m_options.requestTimeoutMs / 1000.0);
            m_parser.stop(why);
            reportDisconnect(RTSPFailure::malformed(why));
        });
    }
    m_messageTimer->start(m_options.requestTimeoutMs);
}

void RTSPConnectionWorker::scheduleKeepalive(double timeoutSeconds) {
    const double interval = RTSPMessage::keepaliveIntervalSeconds(timeoutSeconds);
    if (!m_keepaliveTimer) {
        m_keepaliveTimer = new QTimer(this);
        QObject::connect(m_keepaliveTimer, &QTimer::timeout, this, [this] { sendKeepalive(); });
    }
    // Starting a running timer restarts it with the new interval. The timer works in milliseconds
    // while the log line drops fractions: 27.5 s runs as 27500 ms and is logged as 27.
    m_keepaliveTimer->start(static_cast<int>(interval * 1000));
    // Any finite time-out is taken; one beyond 64-bit seconds is written at the limit.
    const double logged = std::clamp(timeoutSeconds, -1e15, 1e15);
    Platform::Log::info(kConnectionLogPrefix, QStringLiteral("session timeout %1s — keepalive every %2s")
                                                  .arg(static_cast<long long>(logged))
                                                  .arg(static_cast<long long>(interval)));
}

void RTSPConnectionWorker::sendKeepalive() {
    if (m_isTornDown || !m_sessionIdentifier)
        return;
    // Sent and forgotten: nobody waits for its CSeq, so the receive side drops the answer.
    writeRequest(m_supportsGetParameter ? "GET_PARAMETER" : "OPTIONS", m_keepaliveBase,
                 {{"Session", *m_sessionIdentifier}});
}

// Handles the first loss and ignores later ones, as one broken connection can raise several
// errors. The socket is left as it is; closing it is teardown()'s work.
void RTSPConnectionWorker::reportDisconnect(const RTSPFailure& failure) {
    if (m_isTornDown || m_didReportDisconnect)
        return;
    m_didReportDisconnect = true;
    if (m_keepaliveTimer)
        m_keepaliveTimer->stop();
    // m_pending is emptied before the calls, since a completion may send again and would change
    // the table while it is being walked.
    const auto pending = std::exchange(m_pending, {});
    for (const ResponseCompletion& waiting : pending)
        waiting(failure);
    // Before PLAY has succeeded there is no stream to lose, and the completions just called have
    // carried the failure to the caller.
    if (!m_isStreaming)
        return;
    Platform::Log::info(kConnectionLogPrefix, "disconnected: " + failure.description());
    if (m_owner.onDisconnect) {
        // The callback is copied, so the posted call does not reach back into this worker or its
        // owner when it runs.
        auto report = m_owner.onDisconnect;
        Platform::invokeOn(QCoreApplication::instance(), [report, failure] { report(failure); });
    }
}

void RTSPConnectionWorker::teardown() {
    if (m_isTornDown)
        return;
    if (m_keepaliveTimer)
        m_keepaliveTimer->stop();
    // TEARDOWN ends a session that played; sent and forgotten. flush() hands it to the system
    // without waiting for the network, so a stalled peer never holds the caller.
    if (m_isStreaming && m_sessionIdentifier && m_socket &&
        m_socket->state() == QAbstractSocket::ConnectedState) {
        // Must come before m_isTornDown is set, because writeRequest refuses to send after that.
        writeRequest("TEARDOWN", m_keepaliveBase, {{"Session", *m_sessionIdentifier}});
        m_socket->flush();
    }
    // Set before the completions run, so one that tries to send another request gets Disconnected
    // at once and leaves nothing waiting.
    m_isTornDown = true;
    const auto pending = std::exchange(m_pending, {});
    for (const ResponseCompletion& waiting : pending)
        waiting(RTSPFailure::of(RTSPFailure::Kind::Disconnected));
    if (m_socket) {
        // The handlers are cut off first, so nothing that abort() signals comes back here as a
        // lost connection. The socket object itself is freed with the worker, its parent.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}
