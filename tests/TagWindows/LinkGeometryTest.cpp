// Link lines: one identifier per exclusive pair, the order lines are drawn in, the curve's bow, and
// which line a click hits.
#include "TagWindows/LinkGeometry.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Builds a window of one row from names and centres. Centres are kept apart from the window, keyed
// by id, because drawnLinks asks for them through a callback.
struct LinkScene {
    CustomTagWindow window = CustomTagWindow::make("W", "");
    std::map<QString, QUuid> ids;
    std::map<QUuid, QPointF> centres;

    explicit LinkScene(const std::vector<std::pair<QString, QPointF>>& named) {
        CustomTagRow row{QUuid::createUuid(), "Row", {}, false};
        for (const auto& [name, centre] : named) {
            CustomTagButton button =
                CustomTagButton::make(name, std::nullopt, 0, 0, Qt::blue, true, CustomTagButtonKind::tag,
                                      LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
            ids[name] = button.id;
            centres[button.id] = centre;
            row.buttons.push_back(button);
        }
        window.rows.push_back(row);
    }
    QUuid operator[](const char* name) const { return ids.at(QString::fromUtf8(name)); }
    std::vector<LinkLine> lines() const {
        // The callback answers with an empty optional for an id that has no centre, which lets the
        // geometry code skip such an end instead of drawing to a made-up point.
        return LinkGeometry::drawnLinks(window, [this](const QUuid& id) -> std::optional<QPointF> {
            const auto found = centres.find(id);
            return found == centres.end() ? std::nullopt : std::optional<QPointF>(found->second);
        });
    }
};

} // namespace

TEST(LinkGeometry, AnExclusivePairIsOneLineWithOneName) {
    LinkScene buttons({{"A", {0, 0}}, {"B", {200, 0}}, {"C", {0, 200}}});
    const QUuid a = buttons["A"];
    const QUuid b = buttons["B"];
    // Swapping the ends of an exclusive link must give an equal identifier, since both buttons
    // store the link and it would otherwise be drawn twice. For the directed types the swap names
    // a different link.
    EXPECT_EQ(LinkIdentifier::make(a, b, LinkType::exclusive),
              LinkIdentifier::make(b, a, LinkType::exclusive));
    EXPECT_NE(LinkIdentifier::make(a, b, LinkType::activate), LinkIdentifier::make(b, a, LinkType::activate));

    buttons.window.addLink(a, b, LinkType::exclusive);
    buttons.window.addLink(b, buttons["C"], LinkType::deactivate);
    buttons.window.addLink(buttons["C"], a, LinkType::activate);
    // This target has neither a button nor a centre, so the link must add no fourth line.
    buttons.window.mutateButton(
        a, [](CustomTagButton& button) { button.activatesButtons.push_back(QUuid::createUuid()); });
    const std::vector<LinkLine> lines = buttons.lines();
    ASSERT_EQ(lines.size(), 3u) << "the exclusive pair once; a link to a missing button not at all";
    // The expected order follows the row: A's exclusive link, then B's deactivate, then C's
    // activate. B's own entry for the exclusive pair adds nothing, as A has already supplied it.
    EXPECT_EQ(lines[0].link, LinkIdentifier::make(a, b, LinkType::exclusive));
    EXPECT_EQ(lines[1].link.type, LinkType::deactivate);
    EXPECT_EQ(lines[2].link.type, LinkType::activate);
}

TEST(LinkGeometry, OppositeLinksBowToOppositeSides) {
    const QPointF left(0, 0);
    const QPointF right(100, 0);
    // The control point is the midpoint moved 8 points sideways, on a side set by the direction of
    // travel. Two links running opposite ways between the same buttons thus stay apart and can be
    // clicked separately.
    EXPECT_EQ(LinkGeometry::controlPoint(left, right), QPointF(50, 8)) << "left to right bows downwards";
    EXPECT_EQ(LinkGeometry::controlPoint(right, left), QPointF(50, -8));
    const QRectF bounds = LinkGeometry::curveBounds(left, right);
    // At its middle the curve lies at (0 + 2 × 8 + 0) / 4 = 4, so the bounds must follow the curve
    // itself and not reach out to the control point at 8.
    EXPECT_NEAR(bounds.bottom(), 4, 1e-9) << "a quadratic curve reaches half way to its control point";
    // With both ends in one place there is no direction to bow in. The point itself must come
    // back, not the result of dividing by a zero length.
    EXPECT_EQ(LinkGeometry::controlPoint(left, left), QPointF(0, 0));
}

TEST(LinkGeometry, AClickHitsALineWithinSixPoints) {
    const LinkIdentifier ab =
        LinkIdentifier::make(QUuid::createUuid(), QUuid::createUuid(), LinkType::activate);
    const LinkGeometry::HitTester tester({{ab, {0, 0}, {200, 0}}});
    // A curve middle at y 4 puts the control point at y 8, the same bow as for the line half as
    // long above. The offsets below are measured from here: y 9 is 5 away and hits, while y 11 and
    // y -3 are 7 away and miss.
    const QPointF middle(100, 4); // the curve's middle
    const struct {
        const char* what;
        QPointF point;
        bool hits;
    } cases[] = {
        {"on it", middle, true},
        {"5 points beside it", middle + QPointF(0, 5), true},
        {"7 points beside it", middle + QPointF(0, 7), false},
        {"7 points the other side", middle - QPointF(0, 7), false},
        {"5 points beyond the end (a round cap)", {-5, 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tester.hitTest(c.point).has_value(), c.hits) << c.what;
    }
}

TEST(LinkGeometry, OfTwoLinesUnderAClickTheOneWithTheNearerCentreWins) {
    const LinkIdentifier shortLine =
        LinkIdentifier::make(QUuid::createUuid(), QUuid::createUuid(), LinkType::activate);
    const LinkIdentifier longLine =
        LinkIdentifier::make(QUuid::createUuid(), QUuid::createUuid(), LinkType::deactivate);
    // Both lines start at the same point, so a click near it can be within reach of both. At (30,
    // 2) the short line's centre, x 30, is far nearer than the long one's, x 200, and it wins
    // although it is listed second. At x 300 only the long line is in reach, because the short one
    // ends at x 60.
    const LinkGeometry::HitTester tester({{longLine, {0, 0}, {400, 0}}, {shortLine, {0, 0}, {60, 0}}});
    EXPECT_EQ(tester.hitTest({30, 2}), shortLine);
    EXPECT_EQ(tester.hitTest({300, 4}), longLine);
    EXPECT_FALSE(tester.hitTest({300, 100}));
}
