#include "Platform/Media/StreamDownloader.h"

#include "Platform/HandOver.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <utility>

namespace Platform::Media {

namespace {

bool ipv4IsLocal(quint32 a) {
    auto in = [a](quint32 network, int bits) {
        const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
        return (a & mask) == network;
    };
    return in(0x00000000, 8)     // "this network", 0.0.0.0
           || in(0x0A000000, 8)  // 10/8
           || in(0x64400000, 10) // 100.64/10 shared address space
           || in(0x7F000000, 8)  // loopback
           || in(0xA9FE0000, 16) // link-local
           || in(0xAC100000, 12) // 172.16/12
           || in(0xC0000000, 24) // IETF protocol assignments
           || in(0xC0000200, 24) // documentation
           || in(0xC0A80000, 16) // 192.168/16
           || in(0xC6120000, 15) // benchmarking
           || in(0xC6336400, 24) // documentation
           || in(0xCB007100, 24) // documentation
           || in(0xE0000000, 4)  // multicast
           || in(0xF0000000, 4); // reserved and broadcast
}

// The program's network thread: one event loop with one access manager, made on first use.
class NetworkThread {
public:
    static NetworkThread& shared() {
        static NetworkThread instance;
        return instance;
    }
    QObject* context() const { return m_context; }
    QNetworkAccessManager* manager() const { return m_manager; }

    ~NetworkThread() {
        Platform::invokeOn(
            m_context,
            [this] {
                delete m_manager;
                m_manager = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

private:
    NetworkThread() {
        m_thread.setObjectName(QStringLiteral("zentu.stream.network"));
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        m_thread.start();
        Platform::invokeOn(
            m_context,
            [this] {
                m_manager = new QNetworkAccessManager;
                // Straight to the checked address: a proxy would be the peer instead.
                m_manager->setProxy(QNetworkProxy::NoProxy);
                m_manager->setCookieJar(nullptr);
            },
            Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QObject* m_context = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
};

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The requests each server (an address and a port) holds: sent on a connection to it, and not
// answered yet. A request that waits for a connection while the server holds others waits for a
// place behind them (Qt keeps a few connections to a host): that server took those and answers
// nobody. One that waits while it holds none waits for a connection that is never made. Any thread.
class HeldRequests {
public:
    static HeldRequests& shared() {
        static HeldRequests instance;
        return instance;
    }
    void sent(const QString& server) {
        std::lock_guard lock(m_mutex);
        ++m_servers[server].held;
    }
    void released(const QString& server) {
        std::lock_guard lock(m_mutex);
        Server& counts = m_servers[server];
        if (counts.held > 0 && --counts.held == 0)
            counts.lastHeldAtMs = steadyMs();
    }
    // Whether `server` held a request at any time since `sinceMs` (steady-clock milliseconds).
    bool heldSince(const QString& server, std::int64_t sinceMs) {
        std::lock_guard lock(m_mutex);
        const auto found = m_servers.find(server);
        return found != m_servers.end() && (found->second.held > 0 || found->second.lastHeldAtMs >= sinceMs);
    }

private:
    struct Server {
        int held = 0;
        std::int64_t lastHeldAtMs = 0;
    };
    std::mutex m_mutex;
    std::map<QString, Server> m_servers;
};

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

bool StreamAddressRules::isLocalAddress(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4); // also unwraps ::ffff:a.b.c.d
    if (isV4)
        return ipv4IsLocal(v4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return true; // nothing we can judge
    const Q_IPV6ADDR a = address.toIPv6Address();
    bool allZeroBut15 = true;
    for (int i = 0; i < 15; ++i)
        allZeroBut15 = allZeroBut15 && a[i] == 0;
    if (allZeroBut15 && (a[15] == 0 || a[15] == 1))
        return true;           // :: and ::1
    if ((a[0] & 0xFE) == 0xFC) // fc00::/7 unique local
        return true;
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) // fe80::/10 link-local
        return true;
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) // fec0::/10 site-local
        return true;
    if (a[0] == 0xFF) // multicast
        return true;
    if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0D && a[3] == 0xB8) // documentation
        return true;
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xFF && a[3] == 0x9B) { // NAT64 of an IPv4 address
        const quint32 inner = quint32(a[12]) << 24 | quint32(a[13]) << 16 | quint32(a[14]) << 8 | a[15];
        return ipv4IsLocal(inner);
    }
    return false;
}

bool StreamAddressRules::isAllowedScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

StreamAddressRules StreamAddressRules::forStream(const QUrl& url) {
    StreamAddressRules rules;
    if (!isAllowedScheme(url))
        return rules;
    QHostAddress literal;
    if (literal.setAddress(url.host())) {
        rules.allowsLocalAddresses = isLocalAddress(literal);
        return rules;
    }
    const QHostInfo info = QHostInfo::fromName(url.host());
    for (const QHostAddress& address : info.addresses())
        rules.allowsLocalAddresses = rules.allowsLocalAddresses || isLocalAddress(address);
    return rules;
}

// One download's state. Fields below the mutex are shared with the waiting thread; the rest
// belong to the network thread.
struct StreamDownload::Job : std::enable_shared_from_this<StreamDownload::Job> {
    Request request;
    std::function<void(std::int64_t)> onBytes;

    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool cancelled = false;
    Result result;

    // How far this hop's request got: when it was made (steady-clock milliseconds), whether it went
    // out on a connection to the server, whether an answer to it began. Told by the network thread,
    // read where the download ends (the waiting thread, at the overall deadline).
    std::atomic<std::int64_t> madeAtMs = 0;
    std::atomic<bool> requestSent = false;
    std::atomic<bool> answerBegan = false;
    QString server; // the address and port it goes to; under the mutex
    // Of a time-out, under the mutex: the request never went out, and no connection to its server was
    // made while it waited (the server held no request of anyone's meanwhile): nothing reached it.
    bool unreachedSoFar() const {
        return !answerBegan && !requestSent && !HeldRequests::shared().heldSince(server, madeAtMs);
    }
    // Tells `timedOut` how far its request got: unreached, else unanswered when no answer began.
    void noteHowFar(Result& timedOut) const {
        timedOut.unreached = unreachedSoFar();
        timedOut.unanswered = !answerBegan && !timedOut.unreached;
    }

    // Network thread only.
    QUrl current; // the logical address of this hop (host name, no login)
    int redirects = 0;
    QPointer<QNetworkReply> reply;
    QTimer* timer = nullptr;
    QByteArray body;
    int status = 0;
    Failure abortReason = Failure::None;
    // A whole answer to a range (rangeFromWholeAnswer): the bytes before the range still to pass.
    std::int64_t skipBeforeRange = 0;
    bool wholeAnswer = false;
    std::int64_t arrivedBytes = 0; // of this hop's answer, all of it
    // The transport failed as the server's: its host refused the connection, or the server closed or
    // reset it before a byte of an answer came.
    bool refusedByServer = false;
    bool holdsPlace = false; // its request counts among those its server holds (HeldRequests)

    void releasePlace() {
        if (std::exchange(holdsPlace, false))
            HeldRequests::shared().released(server);
    }

    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled || done;
    }

    void finish(Failure failure, QString detail = {}) {
        releasePlace();
        if (timer) {
            timer->stop();
            timer->deleteLater();
            timer = nullptr;
        }
        if (reply) {
            // The request is ended on its connection, which Qt then closes, when the answer had not
            // all come: a connection whose request was never answered is not left to hold one of
            // the few places Qt keeps for a host, ahead of every later request there. (The reply's
            // connections are left as they are: its abort and its deletion reach Qt's HTTP thread
            // through them.) Qt reports an answer of 400 or more as an error of its own, which may
            // still be on its way: aborting the reply as well would be a second error, which Qt
            // complains of. Its deletion ends the transfer all the same.
            // Not this hop's any more before the abort, whose signals come at once: ours pass them by.
            QNetworkReply* ending = std::exchange(reply, nullptr);
            if (ending->isRunning() && status < 400)
                ending->abort();
            ending->deleteLater();
        }
        std::lock_guard lock(mutex);
        if (done)
            return;
        done = true;
        result.failure = cancelled ? Failure::Cancelled : failure;
        if (result.failure == Failure::TimedOut)
            noteHowFar(result);
        result.refused = result.failure == Failure::Network && refusedByServer;
        result.status = status;
        result.detail = std::move(detail);
        if (result.failure == Failure::None)
            result.body = std::move(body);
        body.clear();
        changed.notify_all();
    }

    void armTimer() {
        if (!timer) {
            timer = new QTimer;
            timer->setSingleShot(true);
            // To the millisecond: a coarse timer may fire 5 % late, 300 ms of a 6 s answer limit,
            // which a server that answers again would wait for the request asked anew.
            timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(timer, &QTimer::timeout, timer, [self = shared_from_this()] {
                self->abortReason = Failure::TimedOut;
                self->finish(Failure::TimedOut);
            });
        }
        // Until the answer begins, its own (shorter) limit: a server that took the request and is
        // silent is given up on soon, and heard again at the next request, once it answers.
        const bool awaitsAnswer = !answerBegan && request.answerTimeoutMs > 0;
        timer->start(awaitsAnswer ? std::min(request.answerTimeoutMs, request.timeoutMs) : request.timeoutMs);
    }
    // The answer began: from now on the idle limit.
    void noteAnswerBegan() {
        releasePlace();
        if (!answerBegan.exchange(true) && timer)
            timer->start(request.timeoutMs);
    }

    void startHop() {
        if (isCancelled())
            return finish(Failure::Cancelled);
        current.setUserInfo(QString()); // a login in the address is never sent
        if (!StreamAddressRules::isAllowedScheme(current))
            return finish(Failure::NotAllowed);
        madeAtMs = steadyMs();
        requestSent = false;
        answerBegan = false;
        refusedByServer = false;
        armTimer();
        QHostAddress literal;
        if (literal.setAddress(current.host()))
            return connectTo({literal});
        auto self = shared_from_this();
        QHostInfo::lookupHost(current.host(), timer, [self](const QHostInfo& info) {
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
                return self->finish(Failure::NameNotFound, info.errorString());
            self->connectTo(info.addresses());
        });
    }

    void connectTo(const QList<QHostAddress>& addresses) {
        if (isCancelled())
            return finish(Failure::Cancelled);
        std::optional<QHostAddress> chosen;
        for (const QHostAddress& address : addresses) {
            if (!request.rules.allowsLocalAddresses && StreamAddressRules::isLocalAddress(address))
                continue;
            if (!chosen || (chosen->protocol() != QAbstractSocket::IPv4Protocol &&
                            address.protocol() == QAbstractSocket::IPv4Protocol))
                chosen = address;
        }
        if (!chosen)
            return finish(Failure::AddressRefused);

        // The connection goes to the checked address; the name stays in the Host header and, for
        // https, in the certificate check and the server name indication.
        QUrl pinned = current;
        pinned.setHost(chosen->toString());
        QNetworkRequest networkRequest(pinned);
        QByteArray host = QUrl::toAce(current.host());
        if (host.contains(':'))
            host = '[' + host + ']';
        if (current.port() >= 0)
            host += ':' + QByteArray::number(current.port());
        networkRequest.setRawHeader("Host", host);
        if (current.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
            networkRequest.setPeerVerifyName(current.host());
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::ManualRedirectPolicy);
        networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // Qt turns down a compressed answer that unpacks far beyond its size only past our own cap:
        // one within the cap is ours to take, however well it was packed.
        networkRequest.setDecompressedSafetyCheckThreshold(request.maxBytes);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                    QNetworkRequest::AlwaysNetwork);
        networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        networkRequest.setRawHeader("User-Agent", "Zentu");
        if (request.range) {
            networkRequest.setRawHeader(
                "Range", "bytes=" + QByteArray::number(qlonglong(request.range->first)) + '-' +
                             QByteArray::number(qlonglong(request.range->first + request.range->second - 1)));
        }
        body.clear();
        status = 0;
        arrivedBytes = 0;
        wholeAnswer = false;
        requestSent = false;
        answerBegan = false;
        refusedByServer = false;
        {
            std::lock_guard lock(mutex);
            server =
                pinned.host() + u':' +
                QString::number(pinned.port(
                    pinned.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
        }
        QNetworkReply* r = NetworkThread::shared().manager()->get(networkRequest);
        reply = r;
        auto self = shared_from_this();
        // Ours stay on the reply until it goes, and do nothing once it is not this hop's any more.
        // Qt's HTTP thread cleans the reply's connections too, and may let go of ours there.
        // (Qt tells a request sent on the reply's own thread, this one.)
        QObject::connect(r, &QNetworkReply::requestSent, r, Platform::releasedAnywhere(r, [self, r] {
                             if (self->reply != r || self->answerBegan)
                                 return;
                             self->requestSent = true;
                             if (!std::exchange(self->holdsPlace, true))
                                 HeldRequests::shared().sent(self->server);
                         }));
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, Platform::releasedAnywhere(r, [self, r] {
                             if (self->reply != r)
                                 return;
                             self->noteAnswerBegan();
                             self->checkHeaders();
                         }));
        QObject::connect(r, &QNetworkReply::readyRead, r, Platform::releasedAnywhere(r, [self, r] {
                             if (self->reply != r)
                                 return;
                             self->noteAnswerBegan();
                             self->readBody();
                         }));
        QObject::connect(r, &QNetworkReply::finished, r, Platform::releasedAnywhere(r, [self, r] {
                             if (self->reply == r)
                                 self->finished();
                         }));
    }

    // False when the download ended here.
    bool checkHeaders() {
        if (!reply)
            return false;
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0 || isRedirect(status))
            return true;
        const bool whole = request.range && request.rangeFromWholeAnswer && status == 200;
        const bool wanted = request.range ? status == 206 || whole : (status >= 200 && status <= 299);
        if (!wanted) {
            finish(Failure::HttpStatus);
            return false;
        }
        if (whole && !wholeAnswer) {
            wholeAnswer = true;
            skipBeforeRange = request.range->first;
        }
        if (wholeAnswer && request.range->first + request.range->second > request.maxBytes) {
            finish(Failure::TooLarge);
            return false;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!wholeAnswer && length.isValid() && length.toLongLong() > request.maxBytes) {
            finish(Failure::TooLarge);
            return false;
        }
        return true;
    }

    void readBody() {
        if (!reply || !checkHeaders())
            return;
        QByteArray chunk = reply->readAll();
        if (isRedirect(status) || chunk.isEmpty())
            return;
        const qsizetype arrived = chunk.size();
        arrivedBytes += arrived;
        if (wholeAnswer) {
            // Only the range is kept of a whole answer; the rest is never waited for.
            const qsizetype skipped = qsizetype(std::min<std::int64_t>(skipBeforeRange, chunk.size()));
            skipBeforeRange -= skipped;
            chunk.remove(0, skipped);
            chunk.truncate(
                qsizetype(std::min<std::int64_t>(chunk.size(), request.range->second - body.size())));
        }
        if (body.size() + chunk.size() > request.maxBytes)
            return finish(Failure::TooLarge);
        body.append(chunk);
        armTimer();
        {
            // Under the lock, so that after cancel() returns the callback is not running and never
            // runs.
            std::lock_guard lock(mutex);
            if (onBytes && !cancelled && !done)
                onBytes(arrived);
        }
        if (wholeAnswer && body.size() >= request.range->second)
            finish(Failure::None);
    }

    void finished() {
        if (!reply)
            return;
        if (!checkHeaders())
            return;
        readBody();
        if (!reply)
            return;
        if (isRedirect(status)) {
            const QByteArray location = reply->rawHeader("Location");
            reply->deleteLater();
            reply = nullptr;
            if (++redirects > kMaxRedirects)
                return finish(Failure::TooManyRedirects);
            const QUrl next = current.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
            if (location.isEmpty() || !next.isValid())
                return finish(Failure::HttpStatus);
            if (current.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
                return finish(Failure::NotAllowed);
            current = next;
            return startHop();
        }
        if (reply->error() == QNetworkReply::UnknownContentError && reply->hasRawHeader("Content-Encoding"))
            return finish(Failure::Unpacking, reply->errorString());
        if (reply->error() != QNetworkReply::NoError) {
            // Turned down at the server's host, or closed by the server on a request it had not
            // begun to answer (a reset as much as a close: Qt tells both alike).
            const QNetworkReply::NetworkError error = reply->error();
            refusedByServer = error == QNetworkReply::ConnectionRefusedError ||
                              (error == QNetworkReply::RemoteHostClosedError && !answerBegan);
            return finish(Failure::Network, reply->errorString());
        }
        if (status == 0)
            return finish(Failure::Network, QStringLiteral("no HTTP answer"));
        // A connection that ends early is not always told as an error: an answer shorter than it
        // announced is cut off. (A compressed answer's length is that of its compressed body.)
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && !reply->hasRawHeader("Content-Encoding") &&
            arrivedBytes < announced.toLongLong())
            return finish(Failure::Network, QStringLiteral("the answer ended after %1 of its %2 bytes")
                                                .arg(arrivedBytes)
                                                .arg(announced.toLongLong()));
        finish(Failure::None);
    }
};

StreamDownload::StreamDownload(std::function<void(std::int64_t)> onBytes)
    : m_onBytes(std::move(onBytes)) {}

StreamDownload::~StreamDownload() {
    cancel();
}

StreamDownload::Result StreamDownload::fetch(const Request& request) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        if (m_used || m_cancelledEarly) {
            Result result;
            result.failure = Failure::Cancelled;
            return result;
        }
        m_used = true;
        job = std::make_shared<Job>();
        job->request = request;
        job->onBytes = m_onBytes;
        job->current = request.url;
        m_job = job;
    }
    if (request.range && (request.range->first < 0 || request.range->second <= 0)) {
        Result result;
        result.failure = Failure::NotAllowed;
        return result;
    }
    NetworkThread& network = NetworkThread::shared();
    Platform::invokeOn(
        network.context(), [job] { job->startHop(); }, Qt::QueuedConnection);
    // Without an overall deadline, one that never comes.
    const auto deadline = request.totalTimeoutMs > 0 ? std::chrono::steady_clock::now() +
                                                           std::chrono::milliseconds(request.totalTimeoutMs)
                                                     : std::chrono::steady_clock::time_point::max();
    std::unique_lock lock(job->mutex);
    while (!job->changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return job->done; })) {
        if (request.shouldStop && request.shouldStop()) {
            lock.unlock();
            cancel();
            lock.lock();
        } else if (std::chrono::steady_clock::now() >= deadline) {
            // Past the overall deadline: ended here as a time-out; the reply goes on its own thread.
            job->done = true;
            job->result = Result();
            job->result.failure = Failure::TimedOut;
            job->result.status = 0;
            job->noteHowFar(job->result);
            lock.unlock();
            Platform::invokeOn(
                network.context(), [job] { job->finish(Failure::TimedOut); }, Qt::QueuedConnection);
            lock.lock();
        }
    }
    return job->result;
}

StreamDownload::Result StreamDownload::fetchUntilAnswered(const Request& request,
                                                          const std::function<void(std::int64_t)>& onBytes) {
    const auto firstAsked = std::chrono::steady_clock::now();
    Request ask = request;
    for (;;) {
        Result result = StreamDownload(onBytes).fetch(ask);
        // Without an overall deadline nothing would end the asking: such a request is asked once.
        if (!result.unanswered || request.answerTimeoutMs <= 0 || request.totalTimeoutMs <= 0 ||
            (request.shouldStop && request.shouldStop()))
            return result;
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - firstAsked)
                               .count();
        if (spent >= request.totalTimeoutMs)
            return result;
        ask.totalTimeoutMs = request.totalTimeoutMs - int(spent);
    }
}

int StreamDownload::answerTimeoutMs(std::optional<double> targetSeconds) {
    if (!targetSeconds || !(*targetSeconds > 0))
        return 6000;
    return int(std::clamp(2000.0 * *targetSeconds, 4000.0, 10000.0));
}

void StreamDownload::cancel() {
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        m_cancelledEarly = true;
        job = m_job;
    }
    if (!job)
        return;
    {
        std::lock_guard lock(job->mutex);
        if (job->done)
            return;
        job->cancelled = true;
        job->done = true;
        job->result = Result();
        job->result.failure = Failure::Cancelled;
        job->changed.notify_all();
    }
    // The reply and its timer are let go on their own thread.
    Platform::invokeOn(
        NetworkThread::shared().context(), [job] { job->finish(Failure::Cancelled); }, Qt::QueuedConnection);
}

QString StreamDownload::describe(const Result& result) {
    switch (result.failure) {
    case Failure::None:
        return QStringLiteral("ok");
    case Failure::NotAllowed:
        return QStringLiteral("address not allowed (http and https only, never https to http)");
    case Failure::AddressRefused:
        return QStringLiteral("address refused (a local address outside the stream's own network)");
    case Failure::NameNotFound:
        return QStringLiteral("host name not found");
    case Failure::TooManyRedirects:
        return QStringLiteral("redirected too often");
    case Failure::HttpStatus:
        return QStringLiteral("answered %1").arg(result.status);
    case Failure::TooLarge:
        return QStringLiteral("answer too large");
    case Failure::Unpacking:
        return QStringLiteral("compressed answer does not unpack within the limit");
    case Failure::Network:
        return result.detail.isEmpty() ? QStringLiteral("network error") : result.detail;
    case Failure::TimedOut:
        if (result.unreached)
            return QStringLiteral("timed out (no connection to the server was made)");
        if (result.unanswered)
            return QStringLiteral("timed out (the server took the request and never answered it)");
        return QStringLiteral("timed out");
    case Failure::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

} // namespace Platform::Media
