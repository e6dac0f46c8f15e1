#include "Controls/ui/TransientNotice.h"

#include <gtest/gtest.h>

#include <QWidget>

// Controls drawn over the bottom of the host (the player's control rows) are never covered.
TEST(TransientNotice, StaysClearOfTheHostsBottomBandThroughResizes) {
    QWidget host;
    host.resize(640, 360);
    host.show();
    TransientNotice* notice = TransientNotice::show(&host, QStringLiteral("Nothing to split here."));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->geometry().bottom() + 1, 360 - 24);

    TransientNotice::setBottomInset(&host, 58); // the notice on screen moves up at once
    EXPECT_EQ(notice->geometry().bottom() + 1, 360 - 58 - 24);
    host.resize(800, 500);
    EXPECT_EQ(notice->geometry().bottom() + 1, 500 - 58 - 24);
    EXPECT_EQ(notice->x() * 2 + notice->width(), 800); // centred

    host.resize(300, 60); // too short: it goes to the top rather than off the host
    EXPECT_EQ(notice->y(), 0);
}
