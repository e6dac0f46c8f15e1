/*
 * Checks how the list of track rows is worked out and where a new row goes. The rows come from one
 * of three places: the template buttons when there is no video, the document's stored rows when it
 * has them, or otherwise the notes of the video's tags. The later tests cover the steps around
 * this, namely building a button from a tag, matching a tag to a template button, and finding a
 * row's position, name and order. All inputs are passed in by value and no state is shared, so
 * each call can be read by itself.
 */
#include "Track/TrackRowDiscovery.h"

#include <gtest/gtest.h>

using TrackRowDiscovery::Inputs;

namespace {

// Red, green and blue all get the same value, so grey sets the button's brightness directly, which
// is what breaks ties between equal orders.
CustomTagButton discoveryButton(const QString& label, qint64 order, double grey = 0.5,
                                CustomTagButtonKind kind = CustomTagButtonKind::tag) {
    CustomTagButton b =
        CustomTagButton::make(label, std::nullopt, 0, 0, QColor::fromRgbF(grey, grey, grey), true, kind,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    b.order = order;
    return b;
}

// Colours pass through QColor's floats on their way into a button.
void expectColorNear(const CodableColor& actual, const CodableColor& expected, const char* context = "") {
    EXPECT_NEAR(actual.red, expected.red, 1e-4) << context;
    EXPECT_NEAR(actual.green, expected.green, 1e-4) << context;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-4) << context;
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-4) << context;
}

QStringList discoveryLabels(const std::vector<CustomTagButton>& buttons) {
    QStringList result;
    for (const CustomTagButton& b : buttons) {
        result << b.label;
    }
    return result;
}

// The creation time matters only as the tie-break between rows of equal order. The fixed colour is
// not a grey, so a button coloured by its stored row can be told from one made by discoveryButton.
TrackRow discoveryStoredRow(const QString& label, int order, int createdSeconds) {
    TrackRow row;
    row.id = QUuid::createUuid();
    row.label = label;
    row.order = order;
    row.color = CodableColor{0.1, 0.2, 0.3, 1};
    row.textColor = CodableColor{1, 1, 1, 1};
    row.createdAt = QDateTime::fromSecsSinceEpoch(createdSeconds, Qt::UTC);
    return row;
}

VideoTag discoveryTag(const QString& title, const QString& notes, const char* url = "file:///v.mp4") {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = title;
    tag.notes = notes;
    tag.videoURL = QUrl(url);
    return tag;
}

// "Good" is a label button and never becomes a row, even though its order would put it between the
// other two.
TEST(TrackRowDiscoveryTest, TemplateModeOrdersAndDropsLabelButtons) {
    Inputs inputs;
    inputs.templateButtons = {discoveryButton("Pass", 2),
                              discoveryButton("Good", 1, 0.5, CustomTagButtonKind::label),
                              discoveryButton("Shot", 0)};
    inputs.customRowOrder = QStringList{"Pass", "Shot"}; // ignored without a video
    EXPECT_EQ(discoveryLabels(TrackRowDiscovery::activeButtons(inputs)), (QStringList{"Shot", "Pass"}));

    // Equal order: the brighter first; within 0.01 of brightness, the label without case.
    inputs.templateButtons = {discoveryButton("dim", 1, 0.40), discoveryButton("bright", 1, 0.70)};
    // Both buttons have order 1 and their brightness differs by 0.30, so brightness decides.
    EXPECT_EQ(discoveryLabels(TrackRowDiscovery::activeButtons(inputs)), (QStringList{"bright", "dim"}));
    inputs.templateButtons = {discoveryButton("beta", 1, 0.500), discoveryButton("Alpha", 1, 0.505)};
    EXPECT_EQ(discoveryLabels(TrackRowDiscovery::activeButtons(inputs)), (QStringList{"Alpha", "beta"}));

    // Without a tag manager there are no rows at all, whatever the template holds.
    inputs.hasTagManager = false;
    EXPECT_TRUE(TrackRowDiscovery::activeButtons(inputs).empty());
}

// A stored row shows only if a tag on the timeline or a preview button carries its label. "Empty"
// has neither and is hidden, and "Untracked" is a tag title without a stored row, so it gets none.
TEST(TrackRowDiscoveryTest, StoredRowModeShowsRowsWithTagsOrPreviews) {
    Inputs inputs;
    inputs.videoURL = QUrl("file:///v.mp4");
    // "Late" and "Early" share order 1, so the earlier creation time, 100 against 200, puts
    // "Early" first.
    inputs.storedRows =
        std::vector<TrackRow>{discoveryStoredRow("Late", 1, 200), discoveryStoredRow("Early", 1, 100),
                              discoveryStoredRow("Empty", 0, 50), discoveryStoredRow("Held", 3, 10)};
    inputs.timelineTitles = {"Late", "Early", "Untracked"};
    inputs.previewButtons = {discoveryButton("Held", 0), discoveryButton("Fresh", 2)};
    const auto buttons = TrackRowDiscovery::activeButtons(inputs);
    // Stored rows by order then age; the preview of a stored label uses that row; the other preview
    // goes below them all, where its stored row will go, whatever its template order.
    EXPECT_EQ(discoveryLabels(buttons), (QStringList{"Early", "Late", "Held", "Fresh"}));
    expectColorNear(buttons[0].color, CodableColor{0.1, 0.2, 0.3, 1});
    EXPECT_EQ(buttons[0].buttonStyle.textColor, (CodableColor{1, 1, 1, 1}));
    // The preview button came in with order 0. The 3 shows that the stored row's value replaced
    // it.
    EXPECT_EQ(buttons[2].order, 3);

    // Listed rows come first, in the list's order, and the repeated "Late" counts once. Rows that
    // are not listed follow in the order they had before.
    inputs.customRowOrder = QStringList{"Held", "Late", "Late"};
    EXPECT_EQ(discoveryLabels(TrackRowDiscovery::activeButtons(inputs)),
              (QStringList{"Held", "Late", "Early", "Fresh"}));
}

// With a video but no stored rows, the rows are read from the tags themselves. A tag of another
// video and a tag without a "Button:" part give no row.
TEST(TrackRowDiscoveryTest, LegacyDiscoveryFirstTagDecides) {
    Inputs inputs;
    inputs.videoURL = QUrl("file:///v.mp4");
    inputs.tags = {
        discoveryTag("Shot", "Button: Shot | Color: 1.000,0.000,0.000,1.000"),
        discoveryTag("Shot", "Button: Shot | Color: 0.000,1.000,0.000,1.000"),
        discoveryTag("Assist", "Button: Assist"),
        discoveryTag("Other video", "Button: Other video", "file:///w.mp4"),
        discoveryTag("Plain", "just a note"),
    };
    const auto buttons = TrackRowDiscovery::activeButtons(inputs);
    EXPECT_EQ(discoveryLabels(buttons), (QStringList{"Assist", "Shot"}));
    // The second "Shot" tag is green, but the first one has already fixed the row's colour as red.
    expectColorNear(buttons[1].color, CodableColor{1, 0, 0, 1});
}

// With no template buttons to match, the button is built from the tag's notes. Lead and lag are
// read as a pair: a lead without a lag gives 0 for both, whereas an unreadable lead beside a good
// lag loses only the lead, so "Lead: 2,5s, Lag: 1s" gives 0 and 1.
TEST(TrackRowDiscoveryTest, MockButtonsReadTheGeneratedNotes) {
    TagCategory category;
    category.id = QUuid::createUuid();
    category.color = CodableColor{0.9, 0.8, 0.7, 1};
    struct Case {
        const char* name;
        QString notes;
        double lead;
        double lag;
        std::optional<QString> shortcut;
        CodableColor color;
    };
    // Differs from the category's colour in every channel but alpha, so the result shows which of
    // the two was used. The notes win only with four parts and no spaces; otherwise the category's
    // colour is taken.
    const CodableColor fromNotes{0.2, 0.4, 0.6, 1};
    const Case cases[] = {
        {"all segments",
         "Button: Shot | Lead: 2.0s, Lag: 3.0s | Shortcut: q | Color: 0.200,0.400,0.600,1.000", 2, 3, "q",
         fromNotes},
        {"three colour parts", "Button: Shot | Color: 0.2,0.4,0.6", 0, 0, std::nullopt, category.color},
        {"spaces after commas", "Button: Shot | Color: 0.2, 0.4, 0.6, 1", 0, 0, std::nullopt, category.color},
        {"lead without lag", "Button: Shot | Lead: 1.5s", 0, 0, std::nullopt, category.color},
        {"lead not a number", "Button: Shot | Lead: xs, Lag: 2s", 0, 2, std::nullopt, category.color},
        {"decimal comma", "Button: Shot | Lead: 2,5s, Lag: 1s", 0, 1, std::nullopt, category.color},
    };
    for (const Case& c : cases) {
        VideoTag tag = discoveryTag("Shot", c.notes);
        // Links the tag to the category, which is where the fallback colour comes from.
        tag.categoryId = category.id;
        const CustomTagButton b = TrackRowDiscovery::mockButton(tag, {}, {category});
        EXPECT_EQ(b.label, "Shot") << c.name;
        EXPECT_DOUBLE_EQ(b.leadTime, c.lead) << c.name;
        EXPECT_DOUBLE_EQ(b.lagTime, c.lag) << c.name;
        EXPECT_EQ(b.keyboardShortcut, c.shortcut) << c.name;
        expectColorNear(b.color, c.color, c.name);
        EXPECT_EQ(b.order, 1) << c.name;
    }
}

// The source id is tried before the title, so a renamed tag still finds its template button.
TEST(TrackRowDiscoveryTest, TemplateButtonsFoundBySourceIdOrTitle) {
    CustomTagButton templ = discoveryButton("Template Shot", 4);
    VideoTag bySource = discoveryTag("Renamed", "Button: Renamed");
    bySource.sourceButtonId = templ.id;
    // A mock button is the template button itself; a restored tag keeps its own title.
    EXPECT_EQ(TrackRowDiscovery::mockButton(bySource, {templ}, {}).label, "Template Shot");
    const CustomTagButton restored =
        TrackRowDiscovery::rowButtonForRestored(bySource, std::nullopt, {templ}, {});
    EXPECT_EQ(restored.label, "Renamed");
    // The order comes from the template button even though the label does not.
    EXPECT_EQ(restored.order, 4);
    // A stored row wins over everything, with its own colours.
    const auto rows = std::vector<TrackRow>{discoveryStoredRow("Renamed", 7, 1)};
    // The stored row's order 7 replaces the template button's 4.
    EXPECT_EQ(TrackRowDiscovery::rowButtonForRestored(bySource, rows, {templ}, {}).order, 7);

    // buttonForTag: a source id that no template button has gives nothing, whatever the title.
    VideoTag unknownSource = discoveryTag("Template Shot", "Button: Template Shot");
    unknownSource.sourceButtonId = QUuid::createUuid();
    EXPECT_FALSE(TrackRowDiscovery::buttonForTag(unknownSource, {templ}).has_value());
    VideoTag byTitle = discoveryTag("Template Shot", "Button: Template Shot");
    EXPECT_EQ(TrackRowDiscovery::buttonForTag(byTitle, {templ})->id, templ.id);
    VideoTag notAButtonTag = discoveryTag("Template Shot", "imported");
    // A matching title is not enough: the notes must also mark the tag as a button's tag.
    EXPECT_FALSE(TrackRowDiscovery::buttonForTag(notAButtonTag, {templ}).has_value());
}

} // namespace

namespace {

// The index is the place at which to insert into the rows already shown, so a result equal to
// their number means the end. A custom order is consulted first, then the stored rows if they are
// given, and otherwise the template order.
TEST(TrackRowDiscoveryTest, NewRowsFindTheirPlace) {
    // "Z" is missing from the custom order, so the listed "X" goes in front of it, at index 1.
    const std::vector<CustomTagButton> rows{discoveryButton("A", 1), discoveryButton("Z", 1)};
    // Listed in the custom order: above the first row listed later, or unlisted.
    EXPECT_EQ(TrackRowDiscovery::insertionIndex(discoveryButton("X", 9), rows, QStringList{"A", "X"}), 1u);
    // "C" heads the custom order, so it goes above both rows although its own order is 9.
    EXPECT_EQ(TrackRowDiscovery::insertionIndex(discoveryButton("C", 9),
                                                {discoveryButton("A", 1), discoveryButton("B", 1)},
                                                QStringList{"C", "A", "B"}),
              0u);
    // Otherwise by template order: equal order and near-equal brightness go by label.
    EXPECT_EQ(TrackRowDiscovery::insertionIndex(discoveryButton("alpha", 1, 0.5),
                                                {discoveryButton("Beta", 1, 0.505)}, std::nullopt),
              0u);
    // A brightness gap of 0.02 is over the 0.01 limit, so the brighter "Beta" stays in front
    // despite the alphabet. In the case above the gap was 0.005 and the label decided.
    EXPECT_EQ(TrackRowDiscovery::insertionIndex(discoveryButton("alpha", 1, 0.5),
                                                {discoveryButton("Beta", 1, 0.52)}, std::nullopt),
              1u);
    // Order 5 comes after both rows of order 1, which gives the end of the list.
    EXPECT_EQ(TrackRowDiscovery::insertionIndex(discoveryButton("Late", 5), rows, std::nullopt), 2u);

    // With the document's rows, their order decides, not the button's: above the first shown row that
    // comes later or has no stored row (a held button's); a label without a stored row goes last.
    const std::vector<TrackRow> stored{discoveryStoredRow("A", 2, 100), discoveryStoredRow("M", 3, 50),
                                       discoveryStoredRow("Z", 4, 10)};
    const std::vector<CustomTagButton> shown{discoveryButton("A", 2), discoveryButton("Z", 4),
                                             discoveryButton("Held", 0)};
    // The stored order of "M" is 3, between 2 for "A" and 4 for "Z". The button's own order of 0
    // would have put it at the top.
    EXPECT_EQ(TrackRowDiscovery::insertionIndex(discoveryButton("M", 0), shown, std::nullopt, stored), 1u);
    // "New" has no stored row and goes last, even below "Held", which has none either.
    EXPECT_EQ(TrackRowDiscovery::insertionIndex(discoveryButton("New", 0), shown, std::nullopt, stored), 3u);
    // "Z" has a stored row and "Held" does not, so "Z" goes above it.
    EXPECT_EQ(TrackRowDiscovery::insertionIndex(discoveryButton("Z", 0), {discoveryButton("Held", 0)},
                                                std::nullopt, stored),
              0u);
}

TEST(TrackRowDiscoveryTest, NamesAndOrders) {
    EXPECT_EQ(TrackRowDiscovery::newRowName({}), "New Row");
    // Names are compared without case: "new ROW" takes the plain name and "New Row 2" the next, so
    // the first free number is 3.
    EXPECT_EQ(TrackRowDiscovery::newRowName({discoveryButton("new ROW", 1), discoveryButton("New Row 2", 1)}),
              "New Row 3");
    // Keeps the order in which the rows are shown and drops the second "B"; the buttons' order
    // values play no part.
    EXPECT_EQ(TrackRowDiscovery::pinnableRowOrder(
                  {discoveryButton("B", 1), discoveryButton("A", 1), discoveryButton("B", 2)}),
              (QStringList{"B", "A"}));
    const std::vector<TrackRow> stored{discoveryStoredRow("A", 2, 10), discoveryStoredRow("B", 1, 20),
                                       discoveryStoredRow("C", 1, 5), discoveryStoredRow("Hidden", 0, 1)};
    // Sorted by order and then by age: "C" and "B" both have order 1 and "C" is older, and "A"
    // follows with order 2. "Hidden" is not among the given labels and "Unstored" has no stored
    // row, so both are left out.
    EXPECT_EQ(TrackRowDiscovery::canonicalRowOrder(stored, {"A", "B", "C", "Unstored"}),
              (QStringList{"C", "B", "A"}));
    EXPECT_TRUE(TrackRowDiscovery::canonicalRowOrder(stored, {"Unstored"}).isEmpty());
}

} // namespace
