// The slow-side control download over https against a local TLS server with a certificate made
// for the test: refused while the certificate is not trusted, measured once it is.
#include "Platform/UserDefaults.h"
#include "Recording/Stream/LinkSpeedProbe.h"
#include "StreamTestServer.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace {

// Restores the process's TLS defaults and the control address setting when the test ends.
struct TlsDefaultsGuard {
    // Copied when the guard is built, so the guard must exist before the test changes the default
    // configuration.
    QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    ~TlsDefaultsGuard() {
        QSslConfiguration::setDefaultConfiguration(saved);
        // Removes the key instead of putting an earlier value back.
        Platform::UserDefaults::standard().remove(LinkSpeedProbe::kControlUrlKey);
    }
};

} // namespace

TEST(LinkSpeedProbeTLS, ControlDownloadNeedsATrustedCertificate) {
    TestSupport::TempDir folder;
    TestSupport::ChildProcess openssl;
    // The certificate names the address as an IP subjectAltName because the test connects by IP,
    // and the host check needs a match there. The key is left without a passphrase (-nodes), so
    // the server can load it unattended.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                              folder.filePath("key.pem"), "-out", folder.filePath("cert.pem")});
    // A machine without a working openssl skips the test instead of failing it.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "openssl could not make a certificate";
    // 1 MiB, twice the 524,288 bytes a probe may take, so the size check below could really fail.
    folder.write("control.bin", QByteArray(1 << 20, 'c'));
    StreamTest::Server server(folder.path(),
                              {"--tls", folder.filePath("cert.pem"), folder.filePath("key.pem")});
    TlsDefaultsGuard guard;

    // The setting: https only.
    auto& defaults = Platform::UserDefaults::standard();
    defaults.set(LinkSpeedProbe::kControlUrlKey,
                 QString("http://127.0.0.1:%1/control.bin").arg(server.port()));
    EXPECT_FALSE(LinkSpeedProbe::controlUrl()) << "a plain http control address is not used";
    // The same key is set again and read anew: controlUrl() follows the current setting.
    defaults.set(LinkSpeedProbe::kControlUrlKey, server.url("/control.bin").toString());
    const auto control = LinkSpeedProbe::controlUrl();
    ASSERT_TRUE(control);
    const auto rules = Platform::Media::StreamAddressRules::forStream(*control);

    // Refused by a server of its own: the network layer keeps connections per host and port.
    StreamTest::Server other(folder.path(),
                             {"--tls", folder.filePath("cert.pem"), folder.filePath("key.pem")});
    // 1,000 bytes a second is a rate a local server easily beats, so the undecided answer comes
    // from the refused certificate and not from a slow download.
    const auto untrusted = LinkSpeedProbe::measureSide(1000.0, other.url("/control.bin"), rules);
    EXPECT_EQ(untrusted.side, LinkSpeedProbe::Side::undecided) << "an untrusted certificate gives no answer";
    EXPECT_FALSE(untrusted.control);

    // The certificate signed itself, so adding it as an authority is enough to trust it. This must
    // come after the refused attempt, since it changes the default for the whole process.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificates(QSslCertificate::fromPath(folder.filePath("cert.pem")));
    QSslConfiguration::setDefaultConfiguration(trusting);
    struct Case {
        const char* name;
        double clearsAt;
        LinkSpeedProbe::Side side;
    };
    // At 1e12 bytes a second the 524,288 bytes would have to arrive in about half a microsecond,
    // so even a local download falls short.
    const std::vector<Case> cases = {
        {"fast enough: the stream's link is the slow side", 1000.0, LinkSpeedProbe::Side::streamsLink},
        {"the whole control short of the rung: this computer's connection", 1e12,
         LinkSpeedProbe::Side::coachsConnection},
    };
    for (const auto& c : cases) {
        const auto answer = LinkSpeedProbe::measureSide(c.clearsAt, control, rules);
        EXPECT_EQ(answer.side, c.side) << c.name;
        ASSERT_TRUE(answer.control) << c.name;
        EXPECT_LE(answer.control->bytes, 524288) << c.name << ": only the first 524,288 bytes";
    }
    // The range includes both ends, so 0-524287 is 524,288 bytes. Only the trusted downloads went
    // to this server.
    EXPECT_TRUE(server.requests().contains("GET /control.bin bytes=0-524287"));
}
