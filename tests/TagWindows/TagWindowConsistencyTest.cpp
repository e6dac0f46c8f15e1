/*
 * Checks the list of problems found in a template, the sorting of label buttons and the escaping
 * of text for the log. The first two work on templates built in memory by button and templateOf,
 * which let a test write a window as rows of buttons. Results are compared in sequence, so the
 * order of the messages is fixed here too.
 */
#include "TagWindows/TagWindowConsistency.h"

#include <gtest/gtest.h>

namespace {

CustomTagButton button(const QString& label, std::optional<QString> key, double lead = 0, double lag = 0,
                       CustomTagButtonKind kind = CustomTagButtonKind::tag,
                       LabelAssignmentMode mode = LabelAssignmentMode::latestEngaged, qint64 order = 1) {
    CustomTagButton made = CustomTagButton::make(label, std::move(key), lead, lag, Qt::blue, true, kind, mode,
                                                 TagBehavior::singlePress);
    made.order = order;
    return made;
}

TagWindowTemplate templateOf(std::vector<std::vector<CustomTagButton>> rows) {
    CustomTagWindow window = CustomTagWindow::make(QStringLiteral("W"), QString());
    int index = 0;
    for (auto& buttons : rows) {
        // Rows are numbered from 1, which is where 'Row 2' in the expected messages comes from.
        window.rows.push_back(
            {QUuid::createUuid(), QStringLiteral("Row %1").arg(++index), std::move(buttons), false});
    }
    return TagWindowTemplate::make(window.name, window.description, window);
}

} // namespace

TEST(TagWindowConsistency, ReportsDuplicatesEmptyLabelsAndNegativeTimesInOrder) {
    const TagWindowTemplate tagTemplate = templateOf({
        {button(QStringLiteral("A"), QStringLiteral("K")), button(QStringLiteral("B"), QStringLiteral("k"))},
        {button(QStringLiteral("  "), QStringLiteral("k")), button(QStringLiteral("C"), QString(), -0.1),
         button(QStringLiteral("D"), QString(), -0.0, 0), button(QStringLiteral("E"), std::nullopt, 0, -1)},
    });
    // Shortcuts are compared without case, and a repeat after the first gives a message: K, k, k
    // makes two. C and D share a present but empty shortcut and count as repeats, while E's
    // std::nullopt does not. A label of two spaces counts as empty, and -0.0 is not negative.
    EXPECT_EQ(TagWindowConsistency::issues(tagTemplate),
              (QStringList{QStringLiteral("Duplicate keyboard shortcut: 'k'"),
                           QStringLiteral("Duplicate keyboard shortcut: 'k'"),
                           QStringLiteral("Duplicate keyboard shortcut: ''"),
                           QStringLiteral("Button with empty label found in row 'Row 2'"),
                           QStringLiteral("Button 'C' has negative lead/lag time"),
                           QStringLiteral("Button 'E' has negative lead/lag time")}));
    EXPECT_TRUE(TagWindowConsistency::issues(templateOf({{button(QStringLiteral("A"), QStringLiteral("a"))}}))
                    .isEmpty());
}

TEST(TagWindowConsistency, LabelButtonsThatTakeLabelsSortStablyByOrder) {
    const auto label = CustomTagButtonKind::label;
    const CustomTagButton three =
        button(QStringLiteral("3"), {}, 0, 0, label, LabelAssignmentMode::latestEngaged, 3);
    const CustomTagButton firstOne =
        button(QStringLiteral("1a"), {}, 0, 0, label, LabelAssignmentMode::latestFinalized, 1);
    const CustomTagButton secondOne =
        button(QStringLiteral("1b"), {}, 0, 0, label, LabelAssignmentMode::latestEngaged, 1);
    // action and cut have order 0 and would come first if they were not left out. 1a and 1b tie at
    // 1, so their place in the window decides, and 3 goes last although it stands first there.
    const TagWindowTemplate tagTemplate = templateOf({
        {three, button(QStringLiteral("tag"), {}), firstOne},
        {button(QStringLiteral("action"), {}, 0, 0, label, LabelAssignmentMode::actionOnly, 0),
         button(QStringLiteral("cut"), {}, 0, 0, label, LabelAssignmentMode::cutAllNow, 0), secondOne},
    });
    const std::vector<CustomTagButton> ordered =
        TagWindowConsistency::orderedLabelButtons(tagTemplate.tagWindow);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].label, QStringLiteral("1a"));
    EXPECT_EQ(ordered[1].label, QStringLiteral("1b"));
    EXPECT_EQ(ordered[2].label, QStringLiteral("3"));
}

TEST(TagWindowConsistency, LogTextEscapesControlCharacters) {
    // A line break in a label could split a log line, and an escape sequence could recolour a
    // terminal. U+0085 shows that the upper control range is covered too.
    EXPECT_EQ(TagWindowConsistency::escapedForLog(QStringLiteral("a\nb\x1b[31mc\u0085")),
              QStringLiteral("a\\u000ab\\u001b[31mc\\u0085"));
    EXPECT_EQ(TagWindowConsistency::escapedForLog(QStringLiteral("Fähre ▸")), QStringLiteral("Fähre ▸"));
}
