// The main of every model test: a QCoreApplication, never a widget.
#include "TestEnvironment.h"

#include "Platform/Crypto.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // As the program's main does: before any thread can use OpenSSL.
    Platform::Crypto::initialize();
    TestSupport::prepareEnvironment();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZentuTests");
    QCoreApplication::setApplicationName("ZentuTests");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    TestSupport::cleanUpEnvironment();
    return result;
}
