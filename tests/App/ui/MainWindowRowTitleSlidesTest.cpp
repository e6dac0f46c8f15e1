#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Commands/WindowCommands.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/StackClips/RowTitleSlides.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "FakeWindowPanes.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"
#include "Track/TrackRowStore.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Like the stack editor: selecting a stop frame reports it, so the window shows it.
class RowTitleReportingStackPane : public FakeStackPane {
public:
    // The base class records the selection first, then the item is looked up in the manager. Clips
    // and unknown ids have no stop frame and are not reported, so the window is told just about
    // slides.
    void selectClip(const QUuid& itemId, std::optional<double> seekTo) override {
        FakeStackPane::selectClip(itemId, seekTo);
        const std::optional<StackItem> item = manager ? manager->item(itemId) : std::nullopt;
        const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
        if (frame && onStopFrameSelected)
            onStopFrameSelected(itemId, frame->imageFilename, frame->videoURL, frame->captureTime,
                                frame->displayDuration);
    }
    // Collects the names so that a test can check that a picture rewritten under the same file
    // name is also dropped from the thumbnails.
    void invalidateThumbnail(const QString& filename) override { invalidated << filename; }

    QStringList invalidated;
};

// A 14-second movie whose picture changes from frame to frame.
QUrl rowTitleMovie() {
    // The tests use times up to 13.5 s, so 14 s keeps every clip inside the movie. With a picture
    // that differs per frame, a capture at the wrong time cannot pass for the right one.
    TestSupport::MovieRecipe recipe;
    recipe.durationSeconds = 14;
    recipe.withAudio = false;
    return QUrl::fromLocalFile(TestSupport::MediaFixtures::movie(recipe));
}

// QImage's equality also compares the pixel format, so both sides are brought to one format first.
// Otherwise a picture read from a file could differ from an equal one in memory.
QImage rowTitleComparable(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The frame at `seconds`, blurred as a slide's picture is.
QImage rowTitleExpectedPicture(const QUrl& video, double seconds) {
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // image. The callback shares ownership of the storage, so an answer that comes after the
    // timeout still has a valid place to write to.
    auto answer = std::make_shared<std::optional<std::optional<QImage>>>();
    FrameCaptureUtility::captureFrame(video, Platform::MediaTime::fromSeconds(seconds, 600),
                                      [answer](std::optional<QImage> image) { *answer = std::move(image); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 20000));
    // A timeout and a failed capture both give a null image, which also spares the dereferences
    // below.
    if (!*answer || !**answer)
        return {};
    return rowTitleComparable(FrameCaptureUtility::blurImage(***answer, 20));
}

// Reads the picture from the file and not from the overlay, so it shows what was saved. An item
// that is no stop frame, or one whose file cannot be read, gives a null image.
QImage rowTitleStoredPicture(const StackItem& slide) {
    const StackStopFrame* frame = slide.content.asStopFrame();
    const std::optional<QByteArray> bytes =
        frame ? FrameCaptureUtility::readFrameFile(frame->videoURL, frame->imageFilename) : std::nullopt;
    return bytes ? rowTitleComparable(QImage::fromData(*bytes)) : QImage();
}

StackItem rowTitleClip(const QUrl& video, double start, double end) {
    return StackItem::make(
        StackItemContent::clip(StackClip{QUuid::createUuid(), video, start, end, start, end}));
}

// A slide made earlier: flagged, at `captureTime`, its picture a plain grey still.
StackItem rowTitleExistingSlide(const QUrl& video, double captureTime, double displayDuration = 3) {
    // The item is made first without a picture because the file is named after its id. The content
    // is then set again with the name that saving returned.
    StackItem slide = StackItem::make(StackItemContent::stopFrame({video, captureTime, displayDuration, {}}));
    slide.autoTitle = true;
    QImage grey(320, 240, QImage::Format_ARGB32);
    // Plain grey cannot be mistaken for a movie frame, so any renewal shows as a difference from
    // it.
    grey.fill(Qt::gray);
    const std::optional<QString> filename = FrameCaptureUtility::saveFrameImage(grey, slide.id, video);
    EXPECT_TRUE(filename);
    slide.content = StackItemContent::stopFrame({video, captureTime, displayDuration, filename.value_or("")});
    return slide;
}

SerializableAnnotation rowTitleRecord(const QString& text) {
    SerializableAnnotation record;
    record.kind = SerializableAnnotation::Kind::label;
    record.frame = {100, 100, 240, 72};
    // The same size as the overlay gets in RowTitleWindow, so the record is shown at a scale of
    // one.
    record.referenceSize = {640, 360};
    record.text = text;
    record.isTitleCard = true;
    return record;
}

// A window over a project whose stack the test sets, with the stack editor standing in.
struct RowTitleWindow {
    // The pane makers must be set before loadView, which builds the panes through them. The video
    // view, and with it the overlay, is used only after that call.
    RowTitleWindow() {
        window.paneMakers.timeline = [](MainWindowController& owner) {
            return std::make_unique<FakeTimelinePane>(owner.tagManager.get());
        };
        window.paneMakers.stack = [this](MainWindowController&) {
            auto pane = std::make_unique<RowTitleReportingStackPane>();
            // The window owns the pane; this plain pointer just lets the tests reach it and is
            // valid as long as the window keeps it.
            stack = pane.get();
            return pane;
        };
        window.paneMakers.tagWindow = [](MainWindowController&) {
            return std::make_unique<FakeTagWindowPane>();
        };
        window.trackRowStore = &rows;
        window.stackManager = std::make_shared<StackManager>(Stack::make());
        window.documentProvider = [this] { return document.get(); };
        window.loadView();
        window.videoPlayerView()->annotationOverlay()->resize(640, 360);
        window.windowCommands().systemBeep = [this] { ++beeps; };
    }

    // Shows a stack of these rows, as a project does when it opens.
    void show(const std::vector<StackRow>& stackRows) {
        // Goes through the encoded form in the document, so the rows the tests see have been
        // decoded by the window. Ids survive this, which lets tests find items by the ids of their
        // local copies.
        Stack made = Stack::make(movie);
        made.rows = stackRows;
        document->stacksData["Main"] = made.encode();
        document->currentStackName = "Main";
        window.installActiveStackManager(*document);
    }

    StackManager& manager() { return *window.stackManager; }
    const StackRow& row(size_t index) { return manager().stack().rows[index]; }
    // Returns a copy, and a default item for an id that is gone. A test has to call it again to
    // see a later state.
    StackItem item(const QUuid& id) { return manager().item(id).value_or(StackItem{}); }
    Platform::UndoManager& undo() { return *window.globalUndoManager(); }
    AnnotationOverlayView& overlay() { return *window.videoPlayerView()->annotationOverlay(); }

    // The texts of the drawings on screen pinned to `itemId`.
    QStringList textsOnScreen(const QUuid& itemId) {
        QStringList texts;
        for (const AnnotationLayerPtr& layer : overlay().annotationLayers(itemId)) {
            // Other kinds of drawing fail the cast and are left out, so the list holds texts
            // alone.
            if (const auto text = std::dynamic_pointer_cast<TextAnnotationLayer>(layer))
                texts << text->text;
        }
        return texts;
    }

    QUrl movie = rowTitleMovie();
    TrackRowStore rows;
    std::unique_ptr<ProjectDocument> document = std::make_unique<ProjectDocument>();
    // Declared after rows and document, which it reaches through a pointer and a callback, so it
    // is destroyed before them.
    MainWindowController window;
    RowTitleReportingStackPane* stack = nullptr;
    int beeps = 0;
};

QStringList rowTitleTexts(const StackItem& item) {
    QStringList texts;
    for (const SerializableAnnotation& record : item.annotations)
        texts << record.text.value_or("");
    return texts;
}

} // namespace

TEST(MainWindowRowTitleSlides, AddsATitledBlurredSlideThatUndoAndRedoTakeAndGiveBack) {
    RowTitleWindow w;
    StackRow attack = StackRow::make("Attack");
    // The first clip starts later in the movie than the second. A capture at 12.0 therefore proves
    // that the order in the row counts and not the earliest time.
    attack.items = {rowTitleClip(w.movie, 12.0, 13.5), rowTitleClip(w.movie, 2, 3)};
    w.show({attack});
    w.stack->rowIds = {attack.id};
    ASSERT_TRUE(w.window.commands().validate({"addRowTitleSlide"}).enabled);
    ASSERT_TRUE(w.window.commands().perform({"addRowTitleSlide"}));
    // The command returns before the slide exists, because the frame is captured first; the row
    // grows from two items to three when it is ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.row(0).items.size() == 3; }, 20000));

    const StackItem slide = w.row(0).items.front();
    // Points into the local copy of the slide, so it stays valid while undo and redo change the
    // stack.
    const StackStopFrame* frame = slide.content.asStopFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(slide.autoTitle);
    EXPECT_EQ(frame->videoURL, w.movie);
    EXPECT_DOUBLE_EQ(frame->captureTime, 12.0);
    EXPECT_DOUBLE_EQ(frame->displayDuration, 3.0);
    EXPECT_EQ(frame->imageFilename, FrameCaptureUtility::frameFilename(slide.id));
    EXPECT_EQ(rowTitleStoredPicture(slide), rowTitleExpectedPicture(w.movie, 12.0));
    EXPECT_EQ(w.undo().undoActionName(), "Add Row Title Slide");
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{slide.id});

    // Shown by the editor's report, the slide gets the row's name as its title one turn later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.item(slide.id).annotations.empty(); }, 5000));
    EXPECT_EQ(rowTitleTexts(w.item(slide.id)), QStringList{"Attack"});
    EXPECT_EQ(w.textsOnScreen(slide.id), QStringList{"Attack"});
    // Taken after the title has arrived, so the redo below is held to the titled slide and not to
    // the bare one first inserted.
    const StackItem titled = w.item(slide.id);

    const std::optional<QString> picturePath = FrameCaptureUtility::framePath(w.movie, frame->imageFilename);
    ASSERT_TRUE(picturePath);
    // One undo removes the slide although its title came a turn later, so the title must not leave
    // a step of its own.
    w.undo().undo();
    EXPECT_EQ(w.row(0).items.size(), 2u);
    EXPECT_FALSE(w.manager().item(slide.id));
    EXPECT_TRUE(QFile::exists(*picturePath)) << "a redo, another stack or project may still name it";
    EXPECT_EQ(w.undo().redoActionName(), "Add Row Title Slide");

    w.undo().redo();
    ASSERT_EQ(w.row(0).items.size(), 3u) << "one slide back, no duplicate";
    EXPECT_EQ(w.row(0).items.front(), titled) << "the same slide, with its title";
    EXPECT_EQ(w.undo().undoActionName(), "Add Row Title Slide");
    w.undo().undo();
    EXPECT_EQ(w.row(0).items.size(), 2u);
}

TEST(MainWindowRowTitleSlides, AskingAgainOnlyRenewsThePicture) {
    RowTitleWindow w;
    StackRow attack = StackRow::make("Attack");
    // 4.5 s differs from the 3 s a new slide gets, so a renewal that reset the display time would
    // be noticed.
    const StackItem slide = rowTitleExistingSlide(w.movie, 12.0, 4.5);
    attack.items = {slide, rowTitleClip(w.movie, 12.0, 13.5)};
    w.show({attack});
    const QImage grey = rowTitleStoredPicture(slide);
    ASSERT_FALSE(grey.isNull());
    w.stack->selectClip(slide.id, std::nullopt); // the slide is on screen
    const StopFrameImageOverlay* still = w.window.videoPlayerView()->stopFrameOverlay();
    ASSERT_EQ(rowTitleComparable(still->image()), grey);

    // This time the request comes from the pane's callback and names the row, with no row
    // selected.
    w.stack->onAddRowTitleSlideRequested(attack.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowTitleStoredPicture(w.item(slide.id)) != grey; }, 20000));
    EXPECT_EQ(rowTitleComparable(still->image()), rowTitleStoredPicture(w.item(slide.id)))
        << "the still on screen shows the new picture at once";
    EXPECT_EQ(rowTitleStoredPicture(w.item(slide.id)), rowTitleExpectedPicture(w.movie, 12.0))
        << "taken again from the row's first item, the slide itself";
    EXPECT_EQ(w.row(0).items.size(), 2u);
    EXPECT_DOUBLE_EQ(w.item(slide.id).content.runningTime(), 4.5) << "its display time is kept";
    EXPECT_TRUE(w.stack->invalidated.contains(FrameCaptureUtility::frameFilename(slide.id)));
    // Renewing rewrites the picture of a slide that is already there, so there is no change to the
    // stack to take back.
    EXPECT_FALSE(w.undo().canUndo());
}

TEST(MainWindowRowTitleSlides, NothingToTitleInAnEmptyOrUnknownRow) {
    RowTitleWindow w;
    const StackRow empty = StackRow::make("Empty");
    w.show({empty});
    w.window.rowTitleSlides().addRowTitleSlide();
    EXPECT_EQ(w.beeps, 0) << "no row selected: nothing";
    EXPECT_FALSE(w.window.commands().validate({"addRowTitleSlide"}).enabled);
    // An id that matches no row is ignored without a beep; the beep is kept for a row that exists
    // but has no items, as below.
    w.window.rowTitleSlides().addRowTitleSlide(QUuid::createUuid());
    EXPECT_EQ(w.beeps, 0);
    w.stack->rowIds = {empty.id};
    w.stack->onAddTitleCardRequested();
    EXPECT_EQ(w.beeps, 1);
    // Gives a capture started by mistake time to add its slide before the row is checked.
    QTest::qWait(50);
    EXPECT_TRUE(w.row(0).items.empty());
    EXPECT_FALSE(w.undo().canUndo());
}

// Every stack change compares each slide with its row's first other item; only a slide whose
// frame is more than 0.01 s away (or in another video) is captured again.
TEST(MainWindowRowTitleSlides, PictureFollowsTheRowsFirstOtherItem) {
    struct Case {
        const char* name;
        std::function<void(StackManager&, const QUuid& slide, const QUuid& anchor)> edit;
        std::optional<double> renewedAt; // none: the picture stays
    };
    // The slide was taken at 12.0 s. A trim to 12.5 moves the anchor by 0.5 s and renews the
    // picture, while one to 12.01 stays within the tolerance. Without another item there is
    // nothing to follow, and without the flag the slide is no longer the row's to update.
    const Case cases[] = {
        {"trim start by 0.5 s",
         [](StackManager& m, const QUuid&, const QUuid& a) { m.updateTrim(a, 12.5, {}); }, 12.5},
        {"trim start by 0.01 s",
         [](StackManager& m, const QUuid&, const QUuid& a) { m.updateTrim(a, 12.01, {}); }, std::nullopt},
        {"delete the only other item", [](StackManager& m, const QUuid&, const QUuid& a) { m.removeItem(a); },
         std::nullopt},
        {"flag cleared, then trimmed",
         [](StackManager& m, const QUuid& s, const QUuid& a) {
             m.clearAutoTitle(s);
             m.updateTrim(a, 12.5, {});
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        RowTitleWindow w;
        StackRow attack = StackRow::make("Attack");
        const StackItem slide = rowTitleExistingSlide(w.movie, 12.0);
        // Starts exactly at the slide's capture time, so showing the stack starts no renewal and
        // the edit alone can cause one.
        const StackItem anchor = rowTitleClip(w.movie, 12.0, 13.5);
        attack.items = {slide, anchor};
        w.show({attack});
        const QImage grey = rowTitleStoredPicture(slide);

        c.edit(w.manager(), slide.id, anchor.id);
        if (!c.renewedAt) {
            // Checked right after the edit without turning the event loop, since the comparison
            // runs during the stack change itself. The wait that follows catches a capture begun
            // later.
            EXPECT_TRUE(w.window.rowTitleSlides().rerendersInFlight().empty())
                << c.name << ": no capture started";
            QTest::qWait(100);
            EXPECT_EQ(rowTitleStoredPicture(w.item(slide.id)), grey) << c.name;
            EXPECT_DOUBLE_EQ(w.item(slide.id).content.asStopFrame()->captureTime, 12.0) << c.name;
            continue;
        }
        // The set holds the slide from the edit until its capture has ended, so the test can wait
        // for it to become empty.
        EXPECT_EQ(w.window.rowTitleSlides().rerendersInFlight(), std::set<QUuid>{slide.id}) << c.name;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.window.rowTitleSlides().rerendersInFlight().empty(); }, 20000))
            << c.name;
        const StackItem renewed = w.item(slide.id);
        EXPECT_DOUBLE_EQ(renewed.content.asStopFrame()->captureTime, *c.renewedAt) << c.name;
        EXPECT_EQ(rowTitleStoredPicture(renewed), rowTitleExpectedPicture(w.movie, *c.renewedAt)) << c.name;
        // The trim is still the latest step. A step for the renewal would make the user undo twice
        // to get back one trim.
        EXPECT_EQ(w.undo().undoActionName(), "Edit Trim") << c.name << ": the renewal adds no undo step";
    }
}

TEST(MainWindowRowTitleSlides, RenameRetitlesTheSlideOnScreenAndInItsRecords) {
    RowTitleWindow w;
    // Shown: a slide with its title. Hidden: one with a title record, one never titled, and one
    // whose flag was cleared.
    StackItem shown = rowTitleExistingSlide(w.movie, 12.0);
    shown.annotations = {rowTitleRecord("Attack")};
    StackItem hidden = rowTitleExistingSlide(w.movie, 2.0);
    hidden.annotations = {rowTitleRecord("Defence")};
    const StackItem untitled = rowTitleExistingSlide(w.movie, 4.0);
    StackItem cleared = rowTitleExistingSlide(w.movie, 6.0);
    // The text equals the row's name, so nothing but the cleared flag can keep the rename from
    // changing it.
    cleared.annotations = {rowTitleRecord("Set Pieces")};
    cleared.autoTitle = false;
    StackRow attack = StackRow::make("Attack");
    attack.items = {shown, rowTitleClip(w.movie, 12.0, 13.5)};
    StackRow defence = StackRow::make("Defence");
    defence.items = {hidden, rowTitleClip(w.movie, 2.0, 3.0)};
    StackRow transition = StackRow::make("Transition");
    transition.items = {untitled, rowTitleClip(w.movie, 4.0, 5.0)};
    StackRow setPieces = StackRow::make("Set Pieces");
    setPieces.items = {cleared, rowTitleClip(w.movie, 6.0, 7.0)};
    w.show({attack, defence, transition, setPieces});
    // Puts this slide's drawings on the overlay. The other slides exist just as records in the
    // stack, which the rename has to edit directly.
    w.stack->selectClip(shown.id, std::nullopt);
    ASSERT_EQ(w.textsOnScreen(shown.id), QStringList{"Attack"});

    // Renaming the row and reporting it are put in one undo group, so one undo restores both the
    // name and the titles. The old name comes from the local row, which the manager's rename does
    // not change.
    auto rename = [&](const StackRow& row, const QString& name) {
        w.undo().beginUndoGrouping();
        w.manager().renameRow(row.id, name);
        w.stack->onRowRenamed(row.id, row.name, name);
        w.undo().endUndoGrouping();
    };
    rename(attack, "Pressing");
    EXPECT_EQ(rowTitleTexts(w.item(shown.id)), QStringList{"Pressing"});
    EXPECT_EQ(w.textsOnScreen(shown.id), QStringList{"Pressing"}) << "at once, on screen";
    w.undo().undo();
    // Undo has to reach the saved record and the live drawing alike, or the screen and the stack
    // would disagree.
    EXPECT_EQ(rowTitleTexts(w.item(shown.id)), QStringList{"Attack"});
    EXPECT_EQ(w.textsOnScreen(shown.id), QStringList{"Attack"});
    w.undo().redo();
    EXPECT_EQ(rowTitleTexts(w.item(shown.id)), QStringList{"Pressing"});
    EXPECT_EQ(w.textsOnScreen(shown.id), QStringList{"Pressing"});

    rename(defence, "Low Block");
    EXPECT_EQ(rowTitleTexts(w.item(hidden.id)), QStringList{"Low Block"}) << "shown so the next time";
    // Renaming another row must not touch the slide that happens to be on screen.
    EXPECT_EQ(w.textsOnScreen(shown.id), QStringList{"Pressing"});
    rename(transition, "Counter");
    EXPECT_TRUE(w.item(untitled.id).annotations.empty()) << "no title record is added";
    rename(setPieces, "Corners");
    EXPECT_EQ(rowTitleTexts(w.item(cleared.id)), QStringList{"Set Pieces"}) << "an ordinary stop frame now";
}
