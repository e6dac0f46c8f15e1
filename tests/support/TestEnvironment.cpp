#include "TestEnvironment.h"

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
    QStandardPaths::setTestModeEnabled(true);
}

void cleanUpEnvironment() {
    privateHome().reset();
}

} // namespace TestSupport
