/*
 * Builds a TagWindowViewController that tests can drive without a real player or real dialogs. A
 * test queues the dialog answers before the call that will ask, acts on the pane, then reads what
 * the dialogs recorded. The fixture keeps its own shared handle on the player and the dialogs, so
 * both can still be scripted after makePane has passed them on. Manager, store and document belong
 * to the fixture and the pane reaches them through pointers, so they must outlive it.
 */
#pragma once

// A tag-window pane over a real tag store and library manager, with a fake player and dialogs that
// answer from queues and record what they were asked.
#include "Document/ProjectDocument.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/TemplateLibraryFixture.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Tagging/TagManager.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTest>

#include <deque>

namespace TagWindowPaneTest {

using Platform::MediaTime;

class FakeWindowPlayer : public TagWindowPlayer {
public:
    std::optional<QUrl> url;
    MediaTime time = MediaTime::fromSeconds(10);
    bool playing = true;
    std::optional<double> edge;
    double previewDelay = 0;
    bool pinned = false;
    int loads = 0;
    std::vector<std::function<void(MediaTime)>> observers;

    std::optional<QUrl> currentVideoURL() const override { return url; }
    std::optional<MediaTime> currentTime() const override { return time; }
    std::optional<MediaTime> liveTagTime() const override {
        // Both an edge and pinning are needed, otherwise the playhead time is returned. Pinned
        // with edge 100 and previewDelay 3 gives 97 seconds; edge 2 with delay 5 is clamped to 0.
        if (edge && pinned) {
            return MediaTime::fromSeconds(std::max(*edge - previewDelay, 0.0));
        }
        return time;
    }
    std::optional<QString> liveTagTimeAudit() const override { return std::nullopt; }
    std::optional<MediaTime> duration() const override { return MediaTime::fromSeconds(3600); }
    bool isPlaying() const override { return playing; }
    std::optional<double> liveEdge() const override { return edge; }
    bool isPinnedToLiveEdge() const override { return pinned; }
    bool isCompositionLoaded() const override { return false; }
    std::optional<SourceGroup> sourceGroup() const override { return std::nullopt; }
    std::optional<ResolvedSource> resolveSource(MediaTime) const override { return std::nullopt; }
    bool hasMediaPlayer() const override { return url.has_value(); }
    void loadVideo(const QUrl& newUrl) override {
        url = newUrl;
        ++loads;
    }
    void addTimeUpdateObserver(std::function<void(MediaTime)> observer) override {
        // Observers are only stored. Assigning time does not notify them, so a test that needs an
        // update has to call them itself.
        observers.push_back(std::move(observer));
    }
    const void* playbackNotificationObject() const override { return this; }
};

class FakeDialogs : public TagWindowDialogs {
public:
    QStringList alerts;                 // "title: message"
    std::vector<QStringList> questions; // message, informative text, buttons...
    // Each entry is an index into the buttons of one question, used in the order asked.
    std::deque<int> answers;
    QStringList fileAnswers; // an empty text cancels the panel
    QStringList panelTitles;
    QStringList proposedPaths;
    int beeps = 0;
    QStringList menuTitles; // the top-level titles of the last menu

    void showAlert(QWidget*, const QString& title, const QString& message) override {
        alerts << title + QStringLiteral(": ") + message;
    }
    int ask(QWidget*, const QString& message, const QString& informative,
            const QStringList& buttons) override {
        // Recorded even when no answer is queued. Message and informative text take indices 0 and
        // 1, so the buttons start at 2.
        questions.push_back(QStringList{message, informative} + buttons);
        if (answers.empty()) {
            // An unscripted question gets -1, which is the index of no button.
            return -1;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> chooseFileToOpen(QWidget*, const QString& title, const QStringList&) override {
        panelTitles << title;
        return nextFile();
    }
    std::optional<QString> chooseFileToSave(QWidget*, const QString& title, const QString& proposed,
                                            const QString&) override {
        panelTitles << title;
        // Only the save panel adds a path here, while both panels add a title, so the two lists
        // need not line up by index.
        proposedPaths << proposed;
        return nextFile();
    }
    void popUpMenu(QMenu* menu, const QPoint&) override {
        menuTitles.clear();
        for (const QAction* action : menu->actions()) {
            menuTitles << action->text();
        }
    }
    void beep() override { ++beeps; }

private:
    std::optional<QString> nextFile() {
        // Open and save panels draw from the same queue. An exhausted queue cancels just like a
        // queued empty text.
        const QString answer = fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
        if (answer.isEmpty()) {
            return std::nullopt;
        }
        return answer;
    }
};

inline CustomTagButton paneButton(const QString& label, std::optional<QString> key,
                                  TagBehavior behavior = TagBehavior::singlePress, double lag = 2) {
    return CustomTagButton::make(label, std::move(key), 0, lag, Qt::green, true, CustomTagButtonKind::tag,
                                 LabelAssignmentMode::latestEngaged, behavior);
}

inline CustomTagWindow paneWindow(const QString& name, std::vector<CustomTagButton> buttons) {
    CustomTagWindow window = CustomTagWindow::make(name, QStringLiteral("pane test"));
    // The row is added even for an empty button list, so such a window has one row with no
    // buttons.
    window.rows.push_back({QUuid::createUuid(), QStringLiteral("Row"), std::move(buttons), false});
    return window;
}

class PaneFixture : public TemplateLibraryTest::LibraryFixture {
protected:
    void makePane(std::vector<CustomTagWindow> windows = {}) {
        manager = std::make_unique<CustomTagManager>(std::move(windows));
        pane = std::make_unique<TagWindowViewController>(manager.get(), &store, player, nullptr, dialogs);
        // The pane gets the fixture's own document, so a template reference set before makePane is
        // already there for it.
        pane->documentProvider = [this] { return &document; };
        // Short enough for waitForAutosave. Tests that need an edit to stay pending raise it to 60
        // before they edit.
        pane->autosaveInterval = 0.02;
        pane->resize(700, 400);
        settle();
    }
    void TearDown() override {
        // The pane goes first, while the library set up by the base fixture and the objects it
        // points to still exist.
        pane.reset();
        LibraryFixture::TearDown();
    }
    // Lets queued deliveries (mode display, template rebuilds) run.
    static void settle() {
        // Handling one event can queue another, so several passes are made.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
    bool waitForAutosave() {
        // qWaitFor runs the event loop so timers can fire; the result is false if the autosave is
        // still pending after 2000 ms.
        return QTest::qWaitFor([&] { return !pane->isAutosavePending(); }, 2000);
    }
    void edit(const QString& description) {
        pane->windowState().modifySelectedTemplate([&](std::optional<TagWindowTemplate>& tagTemplate) {
            // Needs a selected template, since the optional is dereferenced unchecked.
            tagTemplate->tagWindow.description = description;
        });
    }
    std::optional<TagWindowMode> mode() const { return pane->windowState().currentMode(); }
    const CustomTagWindow& selectedWindow() const {
        return pane->windowState().selectedTemplate()->tagWindow;
    }

    std::shared_ptr<FakeWindowPlayer> player = std::make_shared<FakeWindowPlayer>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    TagManager store;
    ProjectDocument document;
    std::unique_ptr<CustomTagManager> manager;
    // Declared last, so it is also destroyed before the members it points to.
    std::unique_ptr<TagWindowViewController> pane;
};

} // namespace TagWindowPaneTest
