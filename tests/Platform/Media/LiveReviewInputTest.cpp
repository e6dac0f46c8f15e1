// The loopback live-review address: HTTP on 127.0.0.1 only, and nothing it lists may lead elsewhere.
#include "MediaTestSupport.h"

#include "Platform/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <map>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

// Serves fixed bodies by path over HTTP/1.1 on 127.0.0.1, on the main thread.
class TinyHttpServer {
public:
    // No port is given to listen, so the system picks a free one, and tests build their addresses
    // from port(). The slots below run from the main thread's event loop, so a request is answered
    // only while a test is waiting in that loop.
    TinyHttpServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting clients, so the loop takes
            // sockets until none is left.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                // The server owns its sockets until it is destroyed. Deleting each one when it
                // disconnects keeps them from piling up before that.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    void serve(const QString& path, QByteArray body) { m_bodies[path] = std::move(body); }
    QStringList requested;

private:
    void answer(QTcpSocket* socket) {
        const QByteArray request = socket->readAll();
        const QList<QByteArray> words = request.split(' ');
        const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
        // The path is noted before the lookup, so `requested` also holds paths that end in 404.
        requested << path;
        const auto found = m_bodies.find(path);
        const QByteArray body = found != m_bodies.end() ? found->second : QByteArray();
        const QByteArray status = found != m_bodies.end() ? "200 OK" : "404 Not Found";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        // Qt sends the bytes still waiting to be written before it closes, so the body is not cut
        // off. Each connection carries one answer, as its header announces.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::map<QString, QByteArray> m_bodies;
};

QByteArray transportStream() {
    MovieRecipe recipe;
    recipe.container = "ts";
    QFile file(MediaFixtures::movie(recipe));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The callback writes to a local variable through a reference, so the function waits for the
// answer before it returns the asset.
std::shared_ptr<MediaAsset> loadLive(quint16 port) {
    const auto location =
        MediaLocation::liveReview(QUrl(QStringLiteral("http://127.0.0.1:%1/live.m3u8").arg(port)));
    EXPECT_TRUE(location);
    bool answered = false;
    auto asset = MediaAsset::load(
        *location, [&](const std::shared_ptr<MediaAsset>&) { answered = true; }, 5000);
    EXPECT_TRUE(MediaTest::waitUntil([&] { return answered; }, 8000));
    return asset;
}

const QByteArray kPlaylistHead =
    "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";

} // namespace

TEST(LiveReviewInput, OpensThePlaylistAndSegmentsOnTheLoopbackAddress) {
    TinyHttpServer server;
    // The segment's name is relative, so it resolves to the playlist's own host and port. This is
    // the permitted counterpart of the refusals tested below.
    server.serve("/live.m3u8", kPlaylistHead + "#EXTINF:2.0,\nsegment0.ts\n#EXT-X-ENDLIST\n");
    server.serve("/segment0.ts", transportStream());
    const auto asset = loadLive(server.port());
    ASSERT_EQ(asset->status(), MediaAsset::Status::Loaded);
    EXPECT_EQ(asset->formatName(), "hls");
    const auto video = asset->firstVideoTrack();
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->isDecodable);
    EXPECT_TRUE(server.requested.contains("/segment0.ts"));
}

TEST(LiveReviewInput, RefusesSegmentsOnOtherHostsOrOnDisk) {
    MovieRecipe recipe;
    recipe.container = "ts";
    // A real clip is used, so a reader that did open the local file would find decodable video and
    // the case would fail.
    const QString localSegment = MediaFixtures::movie(recipe);
    struct Case {
        const char* name;
        QByteArray segmentLine;
    };
    for (const Case& c : {Case{"other loopback host", "http://127.0.0.2:%1/segment0.ts"},
                          Case{"other port", "http://127.0.0.1:1/segment0.ts"},
                          Case{"local file", "file://" + QFile::encodeName(localSegment)}}) {
        TinyHttpServer server;
        QByteArray line = c.segmentLine;
        // Only the first case is written with the placeholder. It gets the server's real port, so
        // that address differs from the playlist's in its host alone.
        line.replace("%1", QByteArray::number(server.port()));
        server.serve("/live.m3u8", kPlaylistHead + "#EXTINF:2.0,\n" + line + "\n#EXT-X-ENDLIST\n");
        server.serve("/segment0.ts", transportStream());
        QStringList refusals;
        Log::setSink([&](Log::Level, const QString& text) {
            if (text.contains("refused to open"))
                refusals << text;
        });
        const auto asset = loadLive(server.port());
        // The sink refers to `refusals`, which ends with this pass of the loop, so it is replaced
        // before then.
        Log::setSink({});
        const auto video = asset->firstVideoTrack();
        // The playlist itself comes from a permitted address, so the load may either fail or
        // succeed without a usable picture. Both count as a refusal.
        EXPECT_TRUE(asset->status() == MediaAsset::Status::Failed || !video || !video->isDecodable) << c.name;
        EXPECT_FALSE(server.requested.contains("/segment0.ts")) << c.name;
        if (QByteArray(c.name) != "other port") { // a different port is refused before any connection
            EXPECT_FALSE(refusals.isEmpty()) << c.name;
        }
    }
}
