#include "Controls/ui/TextCardPopover.h"
#include "StackControllerFixture.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Rows "Attack" (no note, "first", blank "  ", "second") and "" (one clip).
class StackControllerNotesTest : public StackControllerFixture {
protected:
    void SetUp() override {
        Stack stack = fixtureStack({{3, 3, 3, 3}, {3}});
        stack.rows[0].name = QStringLiteral("Attack");
        stack.rows[1].name = QString();
        stack.rows[0].items[1].note = QStringLiteral("first");
        stack.rows[0].items[2].note = QStringLiteral("  ");
        stack.rows[0].items[3].note = QStringLiteral("second");
        load(stack);
        controller->onNoteEdited = [this](const QUuid& id, const std::optional<QString>& oldNote,
                                          const std::optional<QString>& newNote) {
            reports.push_back({id, oldNote, newNote});
        };
    }
    void TearDown() override {
        if (TextCardPopover::shared().isOpen()) {
            TextCardPopover::shared().popover()->close();
        }
        StackControllerFixture::TearDown();
    }
    static TextCardPopover& card() { return TextCardPopover::shared(); }

    struct Report {
        QUuid id;
        std::optional<QString> oldNote, newNote;
    };
    std::vector<Report> reports;
};

TEST_F(StackControllerNotesTest, CaptionNamesTheNotesNumberAndRow) {
    const struct {
        size_t row, index;
        const char* caption;
        const char* text;
    } cases[] = {
        {0, 0, "Note · Attack", ""},
        {0, 3, "Note 2 · Attack", "second"},
        {0, 2, "Note · Attack", "  "}, // a blank note has no number
        {1, 0, "Clip note", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        controller->beginNoteEdit(item(c.row, c.index).id);
        ASSERT_TRUE(card().isOpen());
        bool captionShown = false;
        for (const QLabel* label : card().popover()->findChildren<QLabel*>()) {
            captionShown = captionShown ||
                           label->text() == QString(c.caption).toUpper(); // the card shows it in capitals
        }
        EXPECT_TRUE(captionShown);
        EXPECT_EQ(card().field()->text(), c.text);
        EXPECT_EQ(card().field()->placeholderText(), "What matters about this clip");
    }
}

TEST_F(StackControllerNotesTest, ChangedNotesAreStoredTrimmedAndReportedUnchangedOnesAreNot) {
    const QUuid id = item(0, 0).id;
    controller->beginNoteEdit(id);
    card().field()->setText("  watch the run  ");
    card().fieldCommitted();
    EXPECT_EQ(manager->note(id), QStringLiteral("watch the run"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].oldNote, std::nullopt);
    EXPECT_EQ(reports[0].newNote, QStringLiteral("watch the run"));

    controller->beginNoteEdit(id); // confirmed as it is
    card().fieldCommitted();
    EXPECT_EQ(reports.size(), 1u);

    controller->beginNoteEdit(id); // emptied: the note goes
    card().field()->setText("   ");
    card().fieldCommitted();
    EXPECT_EQ(manager->note(id), std::nullopt);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].oldNote, QStringLiteral("watch the run"));
    EXPECT_EQ(reports[1].newNote, std::nullopt);
}

TEST_F(StackControllerNotesTest, NothingOpensWithoutAClipViewAndAGoneControllerStoresNothing) {
    controller->beginNoteEdit(QUuid::createUuid());
    EXPECT_FALSE(card().isOpen());

    const QUuid id = item(0, 0).id;
    controller->beginNoteEdit(id);
    ASSERT_TRUE(card().isOpen());
    card().field()->setText("late");
    std::shared_ptr<StackManager> keep = manager;
    controller.reset();
    if (card().isOpen()) {
        card().fieldCommitted();
    }
    EXPECT_EQ(keep->note(id), std::nullopt);
    EXPECT_TRUE(reports.empty());
}

TEST_F(StackControllerNotesTest, InvalidatingAThumbnailForgetsOnlyThatImage) {
    controller->thumbnailCache.insert("a.png", QImage(4, 4, QImage::Format_ARGB32));
    controller->thumbnailCache.insert("b.png", QImage(4, 4, QImage::Format_ARGB32));
    controller->invalidateThumbnail("a.png");
    controller->invalidateThumbnail("missing.png");
    EXPECT_EQ(controller->thumbnailCache.keys(), QStringList{"b.png"});
}

} // namespace
