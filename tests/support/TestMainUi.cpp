// The main of every view test: a QApplication on the offscreen platform.
#include "TestEnvironment.h"

#include "Platform/Crypto.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // As the program's main does: before any thread can use OpenSSL.
    Platform::Crypto::initialize();
    TestSupport::prepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("ZentuTests");
    QApplication::setApplicationName("ZentuTests");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    TestSupport::cleanUpEnvironment();
    return result;
}
