#include "TestEnvironment.h"

#include "MediaFixtures.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace TestSupport {
namespace {
std::unique_ptr<QTemporaryDir>& privateHome() {
    static std::unique_ptr<QTemporaryDir> home;
    return home;
}
} // namespace

void prepareEnvironment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto& home = privateHome();
    home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zentu-test-home-XXXXXX");
    const QByteArray root = home->path().toUtf8();
    qputenv("ZENTU_HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    // The GStreamer peers (the RTSP test server, the HLS players) would keep their plugin registry
    // in that private cache, and each would first scan every plugin: some 10 s on two busy cores,
    // longer than a test waits for its server. They share one registry beside the fixtures.
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
        qputenv("GST_REGISTRY", QDir(MediaFixtures::folder()).filePath("gstreamer-registry.bin").toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

void cleanUpEnvironment() {
    privateHome().reset();
}

} // namespace TestSupport
