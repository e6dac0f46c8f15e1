#include "ReportScreenFixture.h"

#include "Analytics/ui/DimensionChipView.h"
#include "Controls/ui/HorizontalStackView.h"
#include "Platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

using namespace ReportScreenTest;
using namespace ReportTest;

namespace {

// A report counting Goal tags: one row Goal, one total column.
ReportTemplate goalCount(const QString& name = QStringLiteral("Goals")) {
    ReportTemplate made = report({table("Count", {tagButton("Goal")}, {placedTotal()})});
    made.name = name;
    return made;
}

class ReportScreenHost : public ScreenFixture {
protected:
    QString goals() const { return tables().cell(1, 1)->text; }
    void addGoal() {
        std::vector<VideoTag> tags = store.tags();
        tags.push_back(tag("Goal", double(tags.size()), 1));
        store.setTags(tags);
        Platform::NotificationCenter::defaultCenter().post(TagManager::tagDataDidChangeNotification(),
                                                           &store);
    }
};

} // namespace

TEST_F(ReportScreenHost, ShowsOnlyTheEmptyTextUntilTheTagWindowHasButtons) {
    state->setSelectedTemplate(tagWindow({}));
    settle();
    open(goalCount());
    EXPECT_FALSE(view->emptyLabel()->isHidden());
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("No tag buttons to report on yet."));
    EXPECT_TRUE(view->scrollView()->isHidden());
    EXPECT_TRUE(view->chipScroll()->isHidden());
    view->hide();
    view->show();
    view->prepareForActivation();
    EXPECT_FALSE(view->emptyLabel()->isHidden());

    state->setSelectedTemplate(tagWindow({button("Goal")}));
    settle();
    EXPECT_TRUE(view->isRefreshScheduled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isRefreshScheduled(); }, 2000));
    EXPECT_TRUE(view->emptyLabel()->isHidden());
    EXPECT_FALSE(view->scrollView()->isHidden());
}

TEST_F(ReportScreenHost, TagChangesRefreshOnceAfterTheLastAndNotWhileHidden) {
    open(goalCount());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isRefreshScheduled(); }, 2000)); // the opening's own
    ASSERT_EQ(goals(), QStringLiteral("0"));
    // Another window's tag store is none of this screen's business.
    TagManager otherStore;
    Platform::NotificationCenter::defaultCenter().post(TagManager::tagDataDidChangeNotification(),
                                                       &otherStore);
    EXPECT_FALSE(view->isRefreshScheduled());

    // The burst lasts longer than the delay (a quarter second): a refresh timed from any change but
    // the last would show a count during it. A busy machine may leave a pause as long as the delay
    // between two changes, after which a refresh is due: the count is looked at only until then.
    bool eachWithinTheDelay = true;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer sinceChange;
        sinceChange.start();
        addGoal();
        QTest::qWait(40);
        eachWithinTheDelay = eachWithinTheDelay && sinceChange.elapsed() < 200;
        if (eachWithinTheDelay) {
            EXPECT_EQ(goals(), QStringLiteral("0"));
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isRefreshScheduled(); }, 2000));
    EXPECT_EQ(goals(), QStringLiteral("10"));

    view->hide();
    addGoal();
    QTest::qWait(400);
    EXPECT_EQ(goals(), QStringLiteral("10"));
    view->show();
    view->prepareForActivation(); // what the tag window does when the reports are opened again
    EXPECT_EQ(goals(), QStringLiteral("11"));
}

// "Defence" made a tag, was renamed "Defend" in build mode and made another: the report counts both
// under a row of either name, and the tags are left as they were.
TEST_F(ReportScreenHost, ARenamedButtonsEarlierTagsCountUnderEitherName) {
    const CustomTagButton defend = button("Defend");
    state->setSelectedTemplate(tagWindow({defend}));
    std::vector<VideoTag> made = {tag("Defence", 1, 1), tag("Defend", 2, 1)};
    for (VideoTag& one : made) {
        one.sourceButtonId = defend.id;
    }
    store.setTags(made);
    settle();
    for (const char* name : {"Defend", "Defence"}) {
        ReportTemplate counted = report({table("Count", {tagButton(name)}, {placedTotal()})});
        counted.name = QString::fromLatin1(name);
        open(counted);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isRefreshScheduled(); }, 2000));
        EXPECT_EQ(goals(), QStringLiteral("2")) << name;
    }
    EXPECT_EQ(store.tags(), made);
}

TEST_F(ReportScreenHost, TheFirstShowingRestoresTheRememberedReportOnce) {
    ReportTemplateManager::saveToLibrary(goalCount(QStringLiteral("Last Used")));
    ReportTemplateManager::saveToLibrary(goalCount(QStringLiteral("Project's")));
    const struct {
        std::optional<QString> projectName;
        QString shown;
    } cases[] = {{QStringLiteral("Project's"), QStringLiteral("Project's")},
                 {std::nullopt, QStringLiteral("Last Used")},
                 {QString(), QStringLiteral("Last Used")}};
    for (const auto& c : cases) {
        Platform::UserDefaults::standard().set(QStringLiteral("ZentuLastUsedReportName"),
                                               QStringLiteral("Last Used"));
        makeView();
        view->activeReportNameProvider = [name = c.projectName] { return name; };
        int stateChanges = 0;
        view->onReportStateChanged = [&] { ++stateChanges; };
        view->prepareForActivation();
        ASSERT_TRUE(view->activeTemplate());
        EXPECT_EQ(view->activeTemplate()->name, c.shown);
        EXPECT_FALSE(view->isGridModeActive()); // a restored report keeps the table mode
        EXPECT_EQ(stateChanges, 1);
    }
    Platform::UserDefaults::standard().set(QStringLiteral("ZentuLastUsedReportName"), QString());
}

TEST_F(ReportScreenHost, WithoutAReportTheScreenOpensTheBuilderGridAndRestoresOnlyOnce) {
    makeView();
    int stateChanges = 0;
    view->onReportStateChanged = [&] { ++stateChanges; };
    view->activeReportNameProvider = [] { return std::optional<QString>("Not in the library"); };
    view->prepareForActivation();
    EXPECT_TRUE(view->isGridModeActive());
    EXPECT_EQ(stateChanges, 1);
    EXPECT_EQ(view->reportBarState().currentName, QStringLiteral("New Report"));

    ReportTemplateManager::saveToLibrary(goalCount(QStringLiteral("Not in the library")));
    view->selectReport(QStringLiteral("anything")); // not in the loaded library: nothing happens
    view->prepareForActivation();
    EXPECT_FALSE(view->activeTemplate()); // the restore ran once, at the first showing
}

TEST_F(ReportScreenHost, TheGridSitsUnderThePillsAndTheTablesAtTheTop) {
    open(goalCount());
    EXPECT_EQ(view->scrollView()->geometry(), QRect(12, 10, 900 - 24, 600 - 10 - 12));
    EXPECT_TRUE(view->chipScroll()->isHidden());
    view->setGridModeActive(true);
    EXPECT_EQ(view->scrollView()->geometry(), QRect(12, 40, 900 - 24, 600 - 40 - 12));
    EXPECT_EQ(view->chipScroll()->geometry(), QRect(12, 10, 900 - 24, 20));
    EXPECT_FALSE(view->chipScroll()->isHidden());
    EXPECT_EQ(view->scrollView()->widget(), &grid());
    view->setGridModeActive(false);
    EXPECT_EQ(view->scrollView()->widget(), &tables());
    EXPECT_TRUE(view->chipScroll()->isHidden());
}

TEST_F(ReportScreenHost, AMouseWheelMovesThePillsPastTheEdgeIntoView) {
    open(goalCount(), true);
    view->resize(60, 600); // far narrower than the five pills
    QScrollBar* bar = view->chipScroll()->horizontalScrollBar();
    ASSERT_GE(bar->maximum(), 95);
    QWidget* strip = view->chipScroll()->viewport();
    const auto turn = [&](QPoint angle, QPoint pixels = {}) {
        QWheelEvent wheel(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), pixels, angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &wheel);
        return bar->value();
    };
    struct Case {
        QPoint angle;
        QPoint pixels;
        int expected;
    };
    const Case cases[] = {
        {{0, -120}, {}, 40},    // an ordinary wheel turned down moves the strip on
        {{-120, 0}, {}, 80},    // a sideways wheel moves it the same way
        {{0, 0}, {0, -15}, 95}, // a trackpad's exact pixels
        {{0, 120}, {}, 55},     // back again
    };
    for (const Case& c : cases) {
        EXPECT_EQ(turn(c.angle, c.pixels), c.expected);
    }
    EXPECT_EQ(turn({0, 12000}), 0); // never before the first pill
}

TEST_F(ReportScreenHost, ArrowsBringEveryPillIntoViewWithClicksAlone) {
    open(goalCount(), true);
    QToolButton* back = view->chipScrollBackButton();
    QToolButton* forward = view->chipScrollForwardButton();
    EXPECT_TRUE(back->isHidden() && forward->isHidden()) << "every pill fits: no arrows";

    view->resize(200, 600); // narrower than the five pills
    ASSERT_FALSE(forward->isHidden());
    ASSERT_FALSE(back->isHidden());
    EXPECT_FALSE(back->isEnabled()) << "at the first pill";
    EXPECT_TRUE(forward->isEnabled());
    EXPECT_FALSE(view->chipScroll()->geometry().intersects(forward->geometry()));
    EXPECT_FALSE(view->chipScroll()->geometry().intersects(back->geometry()));

    const QList<QWidget*> pills = view->chipStrip()->arrangedSubviews();
    ASSERT_FALSE(pills.isEmpty());
    QWidget* viewport = view->chipScroll()->viewport();
    const auto inView = [&](QWidget* pill) {
        const QRect shown(pill->mapTo(viewport, QPoint(0, 0)), pill->size());
        return viewport->rect().contains(shown);
    };
    EXPECT_FALSE(inView(pills.back()));
    for (int click = 0; click < 20 && forward->isEnabled(); ++click)
        QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_FALSE(forward->isEnabled()) << "at the last pill";
    EXPECT_TRUE(inView(pills.back()));
    EXPECT_TRUE(back->isEnabled());
    for (int click = 0; click < 20 && back->isEnabled(); ++click)
        QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(inView(pills.front()));

    view->resize(900, 600);
    EXPECT_TRUE(forward->isHidden());
    EXPECT_EQ(view->chipScroll()->geometry(), QRect(12, 10, 900 - 24, 20));
}

TEST_F(ReportScreenHost, TheGridIsRebuiltOnlyWhenTheSlotsThatFitChange) {
    open(goalCount(), true);
    const ReportSlotCounts before = grid().renderedSlotCounts();
    const QSize viewport = view->scrollView()->viewport()->size();
    EXPECT_EQ(before, ReportGridView::slotCounts(viewport, &view->editableTemplate()));

    view->resize(view->width() + 5, view->height()); // 5 points more: no room for another slot of 81
    settle();
    EXPECT_EQ(grid().renderedSlotCounts(), before);
    view->resize(view->width() + 200, view->height() + 100);
    settle();
    EXPECT_EQ(grid().renderedSlotCounts(),
              ReportGridView::slotCounts(view->scrollView()->viewport()->size(), &view->editableTemplate()));
    EXPECT_NE(grid().renderedSlotCounts(), before);
}

TEST_F(ReportScreenHost, PillsFollowTheButtonsTheirOrderAndTheSearch) {
    state->setSelectedTemplate(tagWindow({button("Shot", CustomTagButtonKind::tag, Qt::red, 2),
                                          button("Ghost goal", CustomTagButtonKind::tag, Qt::red, 1),
                                          button("Goal", CustomTagButtonKind::label, Qt::blue, 0),
                                          button("Goal", CustomTagButtonKind::tag, Qt::green, 1),
                                          button("Shot", CustomTagButtonKind::tag, Qt::gray, 3)}));
    settle();
    makeView();
    view->prepareForActivation();
    const auto shown = [&] {
        QStringList names;
        for (QWidget* pill : view->chipStrip()->arrangedSubviews()) {
            const auto* chip = static_cast<DimensionChipView*>(pill);
            names << (chip->dimension().kind == ReportDimension::Kind::labelButton ? "L:" : "T:") +
                         chip->dimension().name;
        }
        return names;
    };
    // Tag pills first; by order, ties in tag-window order; one pill per kind and label.
    EXPECT_EQ(shown(), (QStringList{"T:Ghost goal", "T:Goal", "T:Shot", "L:Goal"}));
    EXPECT_EQ(view->chipSignature(), QStringLiteral("T:Ghost goal|T:Goal|T:Shot|T:Shot|L:Goal|filter:"));

    view->chipFilterText = QStringLiteral("go");
    view->rebuildChipsIfNeeded();
    EXPECT_EQ(shown(), (QStringList{"T:Ghost goal", "T:Goal", "L:Goal"}));

    // Colours: a label dimension takes the label button's, an alias finds its button, a total none.
    EXPECT_EQ(view->buttonColor(labelButton("Goal")), QColor(Qt::blue));
    EXPECT_EQ(view->buttonColor(tagButton("Goal")), QColor(Qt::green));
    ReportDimension aliased = tagButton("Tiro");
    aliased.aliases = std::vector<QString>{"Nothing", "Shot"};
    EXPECT_EQ(view->buttonColor(aliased), QColor(Qt::red));
    EXPECT_FALSE(view->buttonColor(placedTotal()));
    EXPECT_FALSE(view->buttonColor(tagButton("goal"))); // case counts
}

// A header finds its button's colour by canonical equality, as its counts find the button's tags: a
// name typed with a combining accent is the same name as one with the composed letter.
TEST_F(ReportScreenHost, HeaderColoursMatchButtonLabelsByCanonicalEquality) {
    const QString composed = QStringLiteral("Caf\u00E9");
    const QString decomposed = QStringLiteral("Cafe\u0301");
    state->setSelectedTemplate(tagWindow({button(composed, CustomTagButtonKind::tag, Qt::red),
                                          button(decomposed, CustomTagButtonKind::label, Qt::blue)}));
    settle();
    makeView();
    ReportDimension aliased = tagButton("Other");
    aliased.aliases = std::vector<QString>{decomposed};
    const struct {
        const char* what;
        ReportDimension dimension;
        QColor color;
    } cases[] = {
        {"tag header written decomposed", tagButton(decomposed), Qt::red},
        {"label header written composed", labelButton(composed), Qt::blue},
        {"alias written decomposed", aliased, Qt::red},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(view->buttonColor(c.dimension), c.color);
    }
}
