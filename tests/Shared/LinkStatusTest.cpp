// The link badge redraws only when the status differs from the one shown, so equality must see
// the kind and every text of its payload.
#include "Shared/LinkStatus.h"

#include <gtest/gtest.h>

TEST(LinkStatus, EqualOnlyWithTheSameKindAndPayload) {
    const LinkStatus slow = LinkStatus::warning({"Slow link", "3 segments late"});
    struct Case {
        const char* name;
        LinkStatus other;
        bool equal;
    };
    const Case cases[] = {
        {"same warning", LinkStatus::warning({"Slow link", "3 segments late"}), true},
        {"other detail", LinkStatus::warning({"Slow link", "4 segments late"}), false},
        {"other subject", LinkStatus::warning({"Link lost", "3 segments late"}), false},
        {"note of the subject", LinkStatus::note("Slow link"), false},
        {"quiet", LinkStatus::quiet(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(slow == c.other, c.equal);
    }
    EXPECT_NE(LinkStatus::note("Back"), LinkStatus::restored("Back")) << "same text, other kind";
    EXPECT_EQ(LinkStatus::restored("Back"), LinkStatus::restored("Back"));
    EXPECT_EQ(LinkStatus(), LinkStatus::quiet());
    EXPECT_TRUE(LinkStatus().isQuiet());
}
