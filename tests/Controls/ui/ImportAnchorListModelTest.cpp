// The alignment sheet's list of moments as a model: the rows it shows for a search, the candidate
// behind each row, and a search that stops when it is no longer wanted.
#include "Controls/ui/ImportAnchorListModel.h"

#include <gtest/gtest.h>

namespace {

VideoTag taggedAt(const QString& title, double start) {
    VideoTag made;
    made.id = QUuid::createUuid();
    made.title = title;
    made.timestamp = start;
    return made;
}

SharedImportAnchorCandidates candidatesOf(const std::vector<VideoTag>& tags) {
    TagExportData data;
    data.tags = tags;
    return std::make_shared<const std::vector<ImportAnchorCandidate>>(
        ImportAnchorCandidate::list(data, [](const VideoTag& t) { return t.timestamp; }));
}

QStringList shownTexts(const ImportAnchorListModel& model) {
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown << model.index(row).data().toString();
    }
    return shown;
}

} // namespace

// Rows: the track start, then the tags by start; each search shows the candidates it finds in that
// order, and the candidate behind a row is the one its text names.
TEST(ImportAnchorListModel, ShowsTheCandidatesASearchFinds) {
    // Titles repeat in other letter cases: a title's match is remembered by its exact text only.
    const SharedImportAnchorCandidates candidates =
        candidatesOf({taggedAt("Goal", 12), taggedAt("goal kick", 65.5), taggedAt("GOAL", 70),
                      taggedAt("Corner", 30), taggedAt("Goal", 600.04)});
    ImportAnchorListModel model(candidates);
    EXPECT_EQ(shownTexts(model),
              QStringList({"Start of their track  ·  0:00.0", "Goal  ·  0:12.0", "Corner  ·  0:30.0",
                           "goal kick  ·  1:05.5", "GOAL  ·  1:10.0", "Goal 2  ·  10:00.0"}));
    const struct {
        QString typed;
        std::vector<qint32> rows;
    } cases[] = {
        {"goal", {1, 3, 4, 5}},  {"  GOAL\t", {1, 3, 4, 5}},
        {"kick", {3}},           {"1:0", {3}}, // 1:05.5; not 1:10.0, nor 10:00.0
        {"1:", {3, 4}},                        // 1:05.5 and 1:10.0
        {"0:0", {0, 5}},                       // 0:00.0 and 10:00.0
        {"track", {0}},                        // the track-start row takes part like any other
        {"goal 2", {}}, // the number after a repeated title is the row's, not the label's
        {".0", {0, 1, 2, 4, 5}}, {"", {0, 1, 2, 3, 4, 5}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const std::optional<ImportAnchorListModel::Rows> found =
            ImportAnchorListModel::matching(*candidates, ImportAnchorListModel::searchKey(c.typed));
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, c.rows);
    }

    model.showRows(std::make_shared<const ImportAnchorListModel::Rows>(ImportAnchorListModel::Rows{2, 4}));
    EXPECT_EQ(shownTexts(model), QStringList({"Corner  ·  0:30.0", "GOAL  ·  1:10.0"}));
    EXPECT_EQ(model.candidateAt(1)->id, (*candidates)[4].id);
    EXPECT_EQ(model.candidateAt(2), nullptr);
    EXPECT_EQ(model.candidateAt(-1), nullptr);
    EXPECT_EQ(model.rowOf((*candidates)[4].id), 1);
    EXPECT_EQ(model.rowOf((*candidates)[1].id), -1);
    EXPECT_EQ(model.firstMomentRow(), 0);

    const struct {
        ImportAnchorListModel::Rows rows;
        int firstMoment;
    } firsts[] = {{{0, 3}, 1}, {{0}, 0}, {{}, -1}};
    for (const auto& c : firsts) {
        model.showRows(std::make_shared<const ImportAnchorListModel::Rows>(c.rows));
        EXPECT_EQ(model.firstMomentRow(), c.firstMoment);
    }
    model.showRows(nullptr);
    EXPECT_EQ(model.rowCount(), 6);
}

TEST(ImportAnchorListModel, NoCandidatesShowNoRows) {
    ImportAnchorListModel model(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.firstMomentRow(), -1);
    EXPECT_FALSE(model.index(0).data().isValid());
}

// A search is asked every few thousand candidates whether it is still wanted, and stops with no rows
// once it is not.
TEST(ImportAnchorListModel, ASearchNoLongerWantedStops) {
    std::vector<VideoTag> tags;
    for (int i = 0; i < 20'000; ++i) {
        tags.push_back(taggedAt(QStringLiteral("Drill %1").arg(i % 8), i * 0.4));
    }
    const SharedImportAnchorCandidates candidates = candidatesOf(tags);
    int asked = 0;
    const auto wantedTwice = [&asked] { return ++asked <= 2; };
    EXPECT_FALSE(ImportAnchorListModel::matching(*candidates, QStringLiteral("drill 3"), wantedTwice));
    EXPECT_EQ(asked, 3);
    const std::optional<ImportAnchorListModel::Rows> all =
        ImportAnchorListModel::matching(*candidates, QStringLiteral("drill 3"), [] { return true; });
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 2'500u);
}
