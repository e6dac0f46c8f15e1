/*
 * Drives in-place text editing on an annotation overlay through real widgets and key presses.
 * Beginning an edit hides the text layer and puts an inline field in its place; ending it writes
 * the field's text back, shows the layer again and stores its style as a template. The fixture
 * supplies a shown window, one label already on the overlay and an undo manager whose groups are
 * opened by hand. User defaults are shared by the whole process, so the stored templates are
 * removed before and after each fixture test.
 */
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/CenteredInlineTextView.h"
#include "Annotations/ui/SelectionHandleView.h"
#include "Platform/UndoManager.h"
#include "Platform/UserDefaults.h"

#include <QFontMetricsF>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

// A commit writes these keys, and the defaults outlive the test that caused it. The title test
// asserts that the label's "has" flag is not true, which can only hold if an earlier label edit
// left nothing behind.
void forgetTextTemplates() {
    auto& defaults = Platform::UserDefaults::standard();
    for (const char* key :
         {"zentu.label.has", "zentu.title.has", "zentu.label.fillColor", "zentu.label.fillTransparent",
          "zentu.title.widthFrac", "zentu.title.heightFrac"}) {
        defaults.remove(key);
    }
}

struct TextEditFixture : ::testing::Test {
    TextEditFixture() {
        forgetTextTemplates();
        window.resize(600, 400);
        overlay = new AnnotationOverlayView(&window);
        overlay->resize(600, 400);
        // With grouping by event off, a test decides what counts as one undo step by opening and
        // closing the group itself.
        undo.setGroupsByEvent(false);
        overlay->annotationUndoManager = undoOwner;
        // The window must be shown before any edit: beginTextEdit opens no field on a hidden
        // overlay, as the test that hides the window checks.
        window.show();
        label = std::make_shared<TextAnnotationLayer>();
        label->frame = QRectF(200, 150, 200, 50);
        label->text = "Old";
        label->font.setPixelSize(24);
        label->alignment = 4; // natural
        // The insertion gets a group of its own, so undoing a later edit leaves the label in place
        // and one further undo removes it.
        undo.beginUndoGrouping();
        overlay->insertAnnotationLayer(label);
        undo.endUndoGrouping();
    }
    ~TextEditFixture() override { forgetTextTemplates(); }

    // Asks the overlay each time instead of keeping the pointer, because every edit has its own
    // field and the result is null once the edit has ended.
    CenteredInlineTextView* field() const { return overlay->inlineEditTextView(); }
    // The field's frame in the overlay's y-up coordinates.
    QRectF fieldFrame() const {
        const QRect g = field()->geometry();
        // QRect::bottom() is y + height - 1, hence the extra 1. A field 50 high at widget y 200
        // has bottom 249, and 400 - 249 - 1 gives 150, the lower edge counted from the bottom of
        // the overlay.
        return QRectF(g.x(), overlay->height() - g.bottom() - 1, g.width(), g.height());
    }

    // The order of these members matters. The reference below binds to this object, so the owner
    // must be initialised first; and as members are destroyed in reverse, the window and the
    // overlay it owns as a child go before this reference to the manager is released.
    std::shared_ptr<Platform::UndoManager> undoOwner = std::make_shared<Platform::UndoManager>();
    Platform::UndoManager& undo = *undoOwner;
    QWidget window;
    AnnotationOverlayView* overlay = nullptr;
    std::shared_ptr<TextAnnotationLayer> label;
};

} // namespace

TEST_F(TextEditFixture, ReturnCommitsTheTypedText) {
    overlay->beginTextEdit(label, false);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(AnnotationOverlayView::textEditingOverlay(), overlay);
    EXPECT_TRUE(label->hidden);
    EXPECT_EQ(overlay->selectedAnnotationLayer(), label);
    EXPECT_FALSE(overlay->selectionHandleView()->isHidden());
    EXPECT_EQ(field()->toPlainText(), "Old");
    EXPECT_EQ(fieldFrame(), QRectF(200, 150, 200, 50));

    field()->selectAll();
    // The selection made just before is replaced by the first key, so nothing of "Old" remains in
    // the result.
    QTest::keyClicks(field(), "New title");
    undo.beginUndoGrouping(); // as the window's event grouping makes the key press one step
    QTest::keyClick(field(), Qt::Key_Return);
    undo.endUndoGrouping();
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(AnnotationOverlayView::textEditingOverlay(), nullptr);
    EXPECT_EQ(label->text, "New title");
    EXPECT_FALSE(label->hidden);
    EXPECT_EQ(label->alignment, 1) << "natural opens as centred and is written back centred";
    EXPECT_EQ(label->value("origFrame").toRectF(), label->frame);
    undo.undo();
    EXPECT_EQ(label->text, "Old") << "the edit is one undo step of its own";
    EXPECT_TRUE(overlay->containsLayer(label));
    // This second undo reaches the fixture's insertion group, which shows that the edit was not
    // merged into it.
    undo.undo();
    EXPECT_FALSE(overlay->containsLayer(label));
    EXPECT_EQ(Platform::UserDefaults::standard().boolean("zentu.label.has"), true) << "label style kept";
}

TEST_F(TextEditFixture, EscapeKeepsTheTypedTextAndTheStyle) {
    overlay->beginTextEdit(label, false);
    // Typing replaces a selection and otherwise goes in at the cursor, so the cursor is moved
    // behind "Old" to make sure the new text is appended.
    field()->moveCursor(QTextCursor::End);
    QTest::keyClicks(field(), " and more");
    // The colour is applied while the field is still open; Escape must keep it along with the text
    // and not roll it back.
    overlay->applyTextOptionColor(Qt::green);
    undo.beginUndoGrouping();
    QTest::keyClick(field(), Qt::Key_Escape);
    undo.endUndoGrouping();
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(label->text, "Old and more");
    EXPECT_EQ(label->foregroundColor, QColor(Qt::green));
    EXPECT_FALSE(label->hidden);
    EXPECT_TRUE(overlay->containsLayer(label));
    undo.undo();
    EXPECT_EQ(label->text, "Old") << "the kept text is one undo step, as with Return";
}

// How an edit ends: what was typed stays (Escape as Return), a label left with nothing to read goes,
// and a label just placed and left as placed goes with its placement on Escape.
TEST_F(TextEditFixture, AnEditKeepsWhatWasTypedAndDropsAnEmptyLabel) {
    // Says how the layer comes about: existing and title layers are inserted and opened directly,
    // while a placed one goes through the label tool and opens its own edit.
    enum class Start { existing, placed, title };
    struct Case {
        const char* name;
        Start start;
        const char* typed; // replaces the selected text; null leaves the field as it opened
        Qt::Key key;
        std::optional<QString> kept; // the label's text afterwards; none: the label is gone
    };
    const Case cases[] = {
        {"typed, Escape", Start::existing, "Press high", Qt::Key_Escape, QString("Press high")},
        {"emptied, Escape", Start::existing, "", Qt::Key_Escape, std::nullopt},
        {"emptied, Return", Start::existing, "", Qt::Key_Return, std::nullopt},
        {"only spaces, Return", Start::existing, "   ", Qt::Key_Return, std::nullopt},
        {"placed, typed, Escape", Start::placed, "Cover", Qt::Key_Escape, QString("Cover")},
        {"placed, untouched, Escape", Start::placed, nullptr, Qt::Key_Escape, std::nullopt},
        {"placed, untouched, Return", Start::placed, nullptr, Qt::Key_Return, QString("Text")},
        {"title card emptied, Return", Start::title, "", Qt::Key_Return, QString("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with no layers and no undo history, so the single undo at the end can
        // only meet steps of that row. The history is emptied second, which also drops anything
        // the clearing itself may have recorded.
        overlay->clearAnnotations();
        undo.removeAllActions();
        std::shared_ptr<TextAnnotationLayer> edited;
        if (c.start == Start::placed) {
            overlay->setCurrentTool(DrawingTool::label);
            undo.beginUndoGrouping();
            // Start and end are the same point, so this is a plain click without a drag. The whole
            // placement sits in one undo group.
            overlay->beginAnnotation({300, 200});
            overlay->completeAnnotation({300, 200});
            undo.endUndoGrouping();
            // The field of a placed label need not be there as soon as the placement completes, so
            // the event loop runs until it appears.
            ASSERT_TRUE(QTest::qWaitFor([this] { return field() != nullptr; }));
            edited = overlay->editingTextLayer();
        } else {
            edited = std::make_shared<TextAnnotationLayer>();
            edited->frame = QRectF(200, 150, 200, 50);
            edited->text = "Old";
            if (c.start == Start::title) {
                edited->setValue("isTitleCard", true);
            }
            undo.beginUndoGrouping();
            overlay->insertAnnotationLayer(edited);
            undo.endUndoGrouping();
            overlay->beginTextEdit(edited, false);
        }
        ASSERT_NE(field(), nullptr);
        // Taken before any typing: "Old" for an inserted layer, the default text for a placed one.
        // Undo has to bring back exactly this.
        const QString before = edited->text;
        // Null and "" are different cases here. Null skips the block and leaves the field as it
        // opened, while "" empties it and then types nothing.
        if (c.typed) {
            field()->selectAll();
            // The text is removed explicitly because keyClicks with an empty string sends no key
            // and would leave the selection standing.
            field()->textCursor().removeSelectedText();
            QTest::keyClicks(field(), c.typed);
        }
        undo.beginUndoGrouping();
        QTest::keyClick(field(), c.key);
        undo.endUndoGrouping();
        EXPECT_EQ(field(), nullptr);
        EXPECT_FALSE(edited->hidden);
        // Tests whether a text is expected at all, not whether it is empty. The title card row
        // expects QString(""), which still enters this branch: an emptied title card stays on the
        // overlay, unlike an emptied label.
        if (c.kept) {
            EXPECT_TRUE(overlay->containsLayer(edited));
            EXPECT_EQ(edited->text, *c.kept);
            continue;
        }
        EXPECT_FALSE(overlay->containsLayer(edited));
        EXPECT_EQ(overlay->selectedAnnotationLayer(), nullptr);
        undo.undo();
        EXPECT_TRUE(overlay->containsLayer(edited)) << "undo brings the label back";
        EXPECT_EQ(edited->text, before) << "as it was before the edit";
    }
}

TEST_F(TextEditFixture, TheFieldGrowsAroundItsCentreAndNeverShrinks) {
    overlay->beginTextEdit(label, false);
    const QString longText = "A label much wider than the box it started from";
    field()->setPlainText(longText);
    // The field is as wide as its text plus 24 in total, measured with the field's own font.
    const double expectedWidth = QFontMetricsF(field()->font()).horizontalAdvance(longText) + 24;
    // Guards the test itself: a text narrower than the 200 wide starting box would cause no growth
    // to check.
    ASSERT_GT(expectedWidth, 200);
    const QRectF grown = overlay->inlineEditBackdrop()->geometry();
    EXPECT_NEAR(grown.width(), expectedWidth, 1);
    // The box starts at x 200 with width 200, so its centre is 300. The tolerance allows for
    // widget geometry in whole pixels.
    EXPECT_NEAR(grown.center().x(), 300, 1) << "both sides grow equally";
    field()->clear();
    // The size the edit started with is the minimum: an empty field returns to 200 by 50 and goes
    // no lower.
    EXPECT_EQ(overlay->inlineEditBackdrop()->geometry().size(), QSize(200, 50));
    // The handle frame lies 8 outside the box on each side: 200 - 8 = 192, 150 - 8 = 142, 200 + 16
    // = 216 and 50 + 16 = 66.
    EXPECT_EQ(overlay->selectionHandleView()->frameInOverlay(), QRectF(192, 142, 216, 66));
}

// The field holds a single line. A "\r\n" pair counts as one break and gives one space, a lone
// "\r" counts too, and a break at the end leaves a trailing space.
TEST(InlineTextField, LineBreaksBecomeSpaces) {
    struct Case {
        QString pasted;
        QString expected;
    };
    const Case cases[] = {
        {"one\r\ntwo", "one two"}, {"one\ntwo\n", "one two "}, {"a\rb", "a b"}, {"plain", "plain"}};
    for (const Case& c : cases) {
        CenteredInlineTextView field;
        QMimeData mime;
        mime.setText(c.pasted);
        field.insertFromMimeData(&mime);
        EXPECT_EQ(field.toPlainText(), c.expected);
    }
}

TEST(InlineTextField, TextIsCentredAndNeverAboveTheTop) {
    CenteredInlineTextView field;
    QFont font;
    font.setPixelSize(20);
    field.setFont(font);
    const double line = CenteredInlineTextView::lineHeight(font);
    field.resize(100, 60);
    EXPECT_DOUBLE_EQ(field.textContainerOriginY(), (60 - line) / 2);
    field.resize(100, 10);
    // A line of a 20 pixel font is taller than 10, so (10 - line) / 2 would be negative; the
    // origin stops at 0 and the start of the text stays in view.
    EXPECT_EQ(field.textContainerOriginY(), 0);
}

TEST_F(TextEditFixture, BeginningASecondEditCommitsTheFirst) {
    auto second = std::make_shared<TextAnnotationLayer>();
    second->frame = QRectF(20, 20, 100, 40);
    second->text = "Second";
    overlay->insertAnnotationLayer(second);
    overlay->beginTextEdit(label, false);
    field()->setPlainText("Edited");
    // No commit is called for the first edit. Opening another one has to write "Edited" back and
    // unhide the label before the overlay turns to the second layer.
    overlay->beginTextEdit(second, false);
    EXPECT_EQ(label->text, "Edited");
    EXPECT_FALSE(label->hidden);
    EXPECT_EQ(overlay->editingTextLayer(), second);
    EXPECT_TRUE(second->hidden);
    // Ends the edit even though it was opened without options, and shows the layer again.
    overlay->dismissTextEditPopover();
    EXPECT_EQ(overlay->editingTextLayer(), nullptr);
    EXPECT_FALSE(second->hidden);
}

TEST_F(TextEditFixture, TitleEditedByHandIsReportedOnlyWhenItsTextChanged) {
    const QUuid stopFrame = QUuid::createUuid();
    std::vector<QUuid> reported;
    overlay->onTitleTextEditedByHand = [&reported](const QUuid& id) { reported.push_back(id); };
    overlay->setStopFrameMode(true);
    overlay->currentStopFrameId = stopFrame;
    // The report needs a title card layer; the id it carries is the overlay's current stop frame,
    // set just above.
    label->setValue(AnnotationKeys::isTitleCard, true);

    overlay->beginTextEdit(label, false);
    // Commits the text as it opened, so nothing may be reported. Only the second edit, with a new
    // text, adds the id, and adds it once.
    overlay->commitTextEdit();
    EXPECT_TRUE(reported.empty());
    overlay->beginTextEdit(label, false);
    field()->setPlainText("Kick-off");
    overlay->commitTextEdit();
    EXPECT_EQ(reported, std::vector<QUuid>{stopFrame});
    EXPECT_EQ(Platform::UserDefaults::standard().boolean("zentu.title.has"), true);
    EXPECT_NE(Platform::UserDefaults::standard().boolean("zentu.label.has"), true)
        << "a title's style does not become the label style";
}

TEST_F(TextEditFixture, PresentationEditsLeaveTheSelectionAlone) {
    // In this mode an edit opens as usual but selects nothing and creates no handles, whereas a
    // normal edit selects its layer, as ReturnCommitsTheTypedText shows.
    overlay->presentationReadOnlyMode = true;
    overlay->beginTextEdit(label, false);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(overlay->selectedAnnotationLayer(), nullptr);
    EXPECT_EQ(overlay->selectionHandleView(), nullptr);
}

TEST_F(TextEditFixture, AnEditNeedsALayerOnTheOverlayAndAShownOverlay) {
    auto stray = std::make_shared<TextAnnotationLayer>();
    overlay->beginTextEdit(stray, false);
    EXPECT_EQ(field(), nullptr);
    // The label is on the overlay, so the hidden window is the only thing left that can stop this
    // second attempt.
    window.hide();
    overlay->beginTextEdit(label, false);
    EXPECT_EQ(field(), nullptr);
}

TEST_F(TextEditFixture, TextOptionsApplyLiveToFieldLayerAndLabelStyle) {
    AnnotationOverlayView::TextOptionsState shown;
    // Stands in for the real options content and copies the state it is given, so the test can see
    // what the options would show on opening.
    overlay->textOptionsContentProvider = [&shown](AnnotationOverlayView&,
                                                   const AnnotationOverlayView::TextOptionsState& state) {
        shown = state;
        return new QWidget;
    };
    // Set before the edit begins, because the options receive the layer's state when they open.
    label->backgroundColor = QColor(10, 20, 30);
    overlay->beginTextEdit(label, true);
    ASSERT_NE(overlay->textEditPopover(), nullptr);
    EXPECT_TRUE(overlay->textEditPopover()->isVisible());
    EXPECT_EQ(shown.fillColor, QColor(10, 20, 30));
    EXPECT_EQ(shown.alignment, 1);

    // No colour means a transparent box. It clears both the layer's fill and the fill remembered
    // for later labels.
    overlay->applyTextOptionFill(std::nullopt);
    EXPECT_FALSE(label->backgroundColor);
    EXPECT_FALSE(overlay->lastTextFillColor);
    overlay->applyTextOptionBorder(Qt::yellow, 0);
    EXPECT_FALSE(label->borderColor.isValid()) << "a zero width removes the border colour";
    // One call has to reach three places: the open field, the layer being edited and the overlay's
    // current style.
    overlay->applyTextOptionSize(40);
    EXPECT_EQ(field()->font().pixelSize(), 40);
    EXPECT_EQ(label->font.pixelSize(), 40);
    EXPECT_EQ(overlay->style.font->pixelSize(), 40);
    overlay->applyTextOptionAlignment(2);
    EXPECT_EQ(label->alignment, 2);

    // Closing the options commits the edit.
    overlay->textEditPopover()->close();
    // The commit follows the close by way of the event loop, so the test waits for the field to go
    // and does not expect it at once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return field() == nullptr; }, 1000));
    EXPECT_EQ(label->alignment, 2);
    EXPECT_EQ(Platform::UserDefaults::standard().boolean("zentu.label.fillTransparent"), true);
}

TEST_F(TextEditFixture, ClosingAnEarlierEditsOptionsLeavesTheNextEditOpen) {
    auto second = std::make_shared<TextAnnotationLayer>();
    second->frame = QRectF(20, 20, 100, 40);
    second->text = "Second";
    overlay->insertAnnotationLayer(second);
    overlay->beginTextEdit(label, true); // the overlay's own options
    ASSERT_NE(overlay->textEditPopover(), nullptr);
    overlay->beginTextEdit(second, false); // closes the first edit and its options
    // The closed options report one turn later; that report belongs to the first edit only.
    QCoreApplication::processEvents();
    // A second pass handles events that were queued while the first was running. If the late
    // report were taken for the current edit, it would close the second field here.
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->editingTextLayer(), second);
    EXPECT_NE(field(), nullptr);
}
