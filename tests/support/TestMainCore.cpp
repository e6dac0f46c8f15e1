// The main of every model test: a QCoreApplication, never a widget.
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TestSupport::prepareEnvironment();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZentuTests");
    QCoreApplication::setApplicationName("ZentuTests");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    TestSupport::cleanUpEnvironment();
    return result;
}
