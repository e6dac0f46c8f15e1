#include "App/MainWindow.h"
#include "App/ApplicationTheme.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

TEST(MainWindow, OpensDarkAtTheProjectSizeAndClosesCleanly) {
    ApplicationTheme::applyDark(*qApp);
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_GE(window->width(), 800);
    EXPECT_GE(window->height(), 600);
    EXPECT_LT(window->palette().color(QPalette::Window).lightness(), 64);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
}
