// The main of every view test: a QApplication on the offscreen platform.
#include "TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TestSupport::prepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("ZentuTests");
    QApplication::setApplicationName("ZentuTests");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    TestSupport::cleanUpEnvironment();
    return result;
}
