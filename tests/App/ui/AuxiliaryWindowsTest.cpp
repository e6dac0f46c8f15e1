/*
 * Drives the auxiliary windows as a user would, by clicks, key presses and list selection, and
 * checks the visible result together with the state behind it. Several tests work on process-wide
 * state, namely the user defaults, the link opener, the shared shortcuts panel and the
 * application's style and palette, so what they change is put back for the tests that follow.
 * Closing and activation finish in the event loop, which is why such checks wait with a time
 * limit. The contrast helpers measure grabbed pictures for the agreement window test.
 */
#include "App/ApplicationTheme.h"
#include "App/EULAAcceptanceWindowController.h"
#include "App/FileOpenRouting.h"
#include "App/PlaylistWindowController.h"
#include "App/PrivacySettingsWindowController.h"
#include "App/ShortcutsWindowController.h"
#include "App/VideoReorderViewController.h"
#include "Controls/ui/DynamicSlider.h"
#include "Controls/ui/LinkButton.h"
#include "Controls/ui/ToggleSwitch.h"
#include "Onboarding/ui/WelcomeModal.h"
#include "Platform/CrashReporter.h"
#include "Platform/CrashSignalHandler.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/UserDefaults.h"
#include "Utilities/ui/ProductLinks.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using Platform::CrashReporter;
using Platform::MediaTime;

TEST(PrivacySettingsWindow, TheSwitchActsAtOnceAndOneWindowIsShown) {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    // Starts from an unset key, the state in which the switch is expected to be on.
    defaults.remove(CrashReporter::kDisabledKey);
    std::vector<QUrl> opened;
    // The lambda refers to the local vector, so the opener has to be replaced before this test
    // returns; a later call would otherwise write to a destroyed object.
    ProductLinks::opener() = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };

    PrivacySettingsWindowController* window = PrivacySettingsWindowController::present();
    EXPECT_EQ(PrivacySettingsWindowController::present(), window); // the same window, to the front
    EXPECT_EQ(window->windowTitle(), "Privacy Settings");
    EXPECT_TRUE(window->crashSwitch()->isChecked()); // reporting runs on a fresh installation

    window->crashSwitch()->click(); // off
    // The stored value is the inverse of the switch: off stores true under the disabled key, on
    // stores false.
    EXPECT_EQ(defaults.boolean(CrashReporter::kDisabledKey), true);
    EXPECT_FALSE(CrashReporter::shared().isStarted());
    CrashReporter::note("[Save] after opting out");
    EXPECT_TRUE(CrashReporter::shared().capturedEvents().empty());

    window->crashSwitch()->click(); // on again, without a restart
    EXPECT_EQ(defaults.boolean(CrashReporter::kDisabledKey), false);
    EXPECT_TRUE(CrashReporter::shared().isStarted());
    EXPECT_TRUE(Platform::CrashSignalHandler::isInstalled());

    window->privacyLink()->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "https");

    // live() must be null right after the click, while the object itself may be deleted later by
    // the event loop. The QPointer turns null on destruction, so the wait proves that the window
    // is really gone and not just hidden.
    QPointer<PrivacySettingsWindowController> closing(window);
    window->doneButton()->click();
    EXPECT_EQ(PrivacySettingsWindowController::live(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, 1000));
    // The second click left reporting running, so it is closed here and does not carry over into
    // later tests.
    CrashReporter::close();
    ProductLinks::opener() = nullptr;
}

TEST(ProductLinks, TheReleasesPageComesFromTheSettingsAndMustBeHttps) {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    defaults.set(ProductLinks::kReleasesPageKey, "https://example.org/zentu/releases");
    EXPECT_EQ(ProductLinks::releasesPage().toString(), "https://example.org/zentu/releases");
    for (const char* refused : {"http://example.org/releases", "file:///tmp/x", "javascript:alert(1)", ""}) {
        // Each value is stored in turn, and the lookup must fall back to the default page without
        // the key being removed first.
        defaults.set(ProductLinks::kReleasesPageKey, QString(refused));
        EXPECT_EQ(ProductLinks::releasesPage().toString(), ProductLinks::kDefaultReleasesPage) << refused;
    }
    defaults.remove(ProductLinks::kReleasesPageKey);
}

TEST(ProductLinks, AnAddressNoProgramCouldOpenIsShownToTheUser) {
    const struct {
        QString address;
        QString shown;
    } cases[] = {
        {ProductLinks::kTermsOfServicePage, ProductLinks::kTermsOfServicePage},
        {ProductLinks::kPrivacyPolicyPage, ProductLinks::kPrivacyPolicyPage},
        {ProductLinks::supportMailAddress("?subject=Zentu%20help"), ProductLinks::kSupportAddress},
    };
    // Searches afresh on each call, since boxes come and go between cases. Testing visibility
    // leaves out a box that was dismissed but still exists.
    const auto messages = [] {
        std::vector<QMessageBox*> boxes;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
                boxes.push_back(box);
            }
        }
        return boxes;
    };
    // When the opener reports success no box may appear; when it reports failure there must be
    // exactly one.
    for (const bool opens : {true, false}) {
        ProductLinks::opener() = [opens](const QUrl&) { return opens; };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.address.toStdString() + (opens ? " opened" : " not opened"));
            EXPECT_EQ(ProductLinks::open(c.address), opens);
            const std::vector<QMessageBox*> boxes = messages();
            if (opens) {
                EXPECT_TRUE(boxes.empty());
                continue;
            }
            ASSERT_EQ(boxes.size(), 1u);
            // For the mail case the opened address carries a subject, but the text is only
            // required to contain the plain support address.
            EXPECT_TRUE(boxes[0]->informativeText().contains(c.shown))
                << boxes[0]->informativeText().toStdString();
            // The box has to be gone before the next case, which would otherwise count two.
            boxes[0]->accept();
            EXPECT_TRUE(QTest::qWaitFor([&] { return messages().empty(); }, 1000));
        }
    }
    ProductLinks::opener() = nullptr;
}

TEST(ShortcutsWindow, OpensActiveSoEscapeClosesItAtOnce) {
    int placed = 0;
    for (int round = 0; round < 2; ++round) {
        ShortcutsWindowController::present([&](QWidget*) { ++placed; });
        ShortcutsWindowController& panel = ShortcutsWindowController::shared();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        // The key goes to the widget that holds the focus, as a real key press would, and to the
        // panel itself only when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &panel, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 1000));
    }
    // The callback may also run zero times, because the panel is shared and may have been
    // presented earlier in the same process.
    EXPECT_LE(placed, 1) << "placed only the first time in a run";
}

TEST(ShortcutsWindow, EscapeAndTheCloseKeyCloseIt) {
    ShortcutsWindowController& panel = ShortcutsWindowController::shared();
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(key.toString().toStdString());
        // The previous key hid the shared panel, so it is shown and activated again for each key.
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        QTest::keySequence(&panel, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 1000));
    }
}

namespace {

// WCAG contrast of two opaque sRGB colours (1 … 21).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double value) {
            // Undoes the sRGB encoding, which is linear near black and a power curve above that. A
            // channel of 0.5 becomes about 0.214.
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // The lighter colour is always on top, so the order of the arguments does not matter. Black
    // against white gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The strongest contrast against `background` inside `area` of `picture` (widget coordinates).
double strongestContrast(const QImage& picture, const QRect& area, const QColor& background) {
    // The picture is in device pixels while the area is in widget units. At a ratio of 2, an area
    // at (10, 20) of 16 by 16 is read from (20, 40) as 32 by 32.
    const QRect pixels(area.topLeft() * picture.devicePixelRatio(), area.size() * picture.devicePixelRatio());
    // 1 is the lowest possible contrast, so an empty area yields 1.
    double best = 1;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            best = std::max(best, contrast(picture.pixelColor(x, y), background));
        }
    }
    return best;
}

} // namespace

TEST(AgreementWindow, ItsTextFitsAndTheCheckboxStandsOutFromThePanel) {
    // Style and palette belong to the whole application and are restored at the end. The name is
    // kept instead of a pointer because setStyle deletes the style it replaces.
    const QString style = QApplication::style()->name();
    const QPalette palette = QApplication::palette();
    ApplicationTheme::applyDark(*qApp);
    {
        // The inner scope destroys the panel before the earlier style and palette return.
        EULAAcceptanceWindowController panel({});
        panel.onTerminateRequested = nullptr;
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        EXPECT_EQ(panel.minimumSize(), panel.maximumSize()) << "a fixed size: nothing to resize or squeeze";
        for (const QLabel* label : panel.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty()) {
                continue;
            }
            SCOPED_TRACE(label->text().toStdString());
            // A wrapped label needs more height the narrower it is, so its need is computed for
            // the width it actually got.
            const int needed =
                label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_GE(label->height(), needed);
            // The label's rectangle is mapped to panel coordinates first, as it may sit inside
            // nested widgets.
            EXPECT_TRUE(panel.rect().contains(QRect(label->mapTo(&panel, QPoint()), label->size())));
        }

        const auto areaOf = [&panel](const QWidget* widget) {
            return QRect(widget->mapTo(&panel, QPoint()), widget->size());
        };
        const QLabel* sentence = nullptr;
        for (const QLabel* label : panel.findChildren<QLabel*>()) {
            // The sentence is a label apart from the checkbox, so it is found by how its text
            // begins.
            if (label->text().startsWith("I agree")) {
                sentence = label;
            }
        }
        ASSERT_NE(sentence, nullptr);
        for (const bool checked : {false, true}) {
            SCOPED_TRACE(checked ? "checked" : "unchecked");
            panel.checkbox()->setChecked(checked);
            const QImage picture = panel.grab().toImage();
            // A point 4 pixels from the left edge at half height stands for the panel's
            // background, read anew for each state.
            const QColor background = picture.pixelColor(4, picture.height() / 2);
            // 4.5 is the WCAG AA minimum for normal text.
            EXPECT_GE(strongestContrast(picture, areaOf(panel.checkbox()), background), 4.5);
            EXPECT_GE(strongestContrast(picture, areaOf(sentence), background), 4.5);
        }
    }
    QApplication::setStyle(style);
    QApplication::setPalette(palette);
}

TEST(FileOpenRouting, RoutesByExtensionTheProgramsOwnKindsExactly) {
    using Route = FileOpenRouting::Route;
    // The program's own extensions match only in lower case, whereas XML is accepted in capitals.
    // A project path may also end in a slash.
    const struct {
        const char* path;
        Route route;
    } cases[] = {
        {"/a/Game.zentu", Route::Project},
        {"/a/Game.zentu/", Route::Project},
        {"/a/t.zentu-tags", Route::TagTemplate},
        {"/a/t.zentu-track", Route::TrackFile},
        {"/a/t.zentu-stack", Route::StackFile},
        {"/a/T.ZENTU-TRACK", Route::Skip},
        {"/a/Game.ZENTU", Route::Skip},
        {"/a/list.XML", Route::TagData},
        {"/a/list.csv", Route::TagData},
        {"/a/list.Duvovuve", Route::TagData},
        {"/a/game.mp4", Route::Skip},
        {"/a/noextension", Route::Skip},
        {"/a/report.zentu-report", Route::Skip},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileOpenRouting::route(c.path), c.route) << c.path;
    }
}

TEST(PlaylistWindow, ListsClipsAndPlaysTheSelectedOneWithinItsBounds) {
    EXPECT_EQ(PlaylistWindowController::secondsText(12.0), "12.0");
    EXPECT_EQ(PlaylistWindowController::secondsText(15.5), "15.5");
    // A third is written with as many digits as it takes to read back the same double, while whole
    // seconds keep one decimal.
    EXPECT_EQ(PlaylistWindowController::secondsText(1.0 / 3.0), "0.3333333333333333");
    Clip sample{MediaTime::fromSeconds(12), MediaTime::fromSeconds(15.5), {}, {}};
    EXPECT_EQ(sample.description(), "12.0s - 15.5s");

    const QString movie = TestSupport::MediaFixtures::movie();
    PlaylistWindowController window;
    EXPECT_EQ(window.windowTitle(), "Clip Playlist");
    EXPECT_FALSE(window.playPauseButton()->isEnabled());
    window.addClip(
        {MediaTime::fromSeconds(0.5), MediaTime::fromSeconds(1.5), QUrl::fromLocalFile(movie), {}});
    // 200 units at 600 per second is a third of a second, a start time that has no short decimal
    // form.
    window.addClip({MediaTime(200, 600), MediaTime::fromSeconds(1), QUrl::fromLocalFile(movie), {}});
    ASSERT_EQ(window.tableView()->count(), 2);
    EXPECT_EQ(window.tableView()->item(0)->text(), "Clip 1: 0.5s - 1.5s");
    EXPECT_EQ(window.tableView()->item(1)->text(), "Clip 2: 0.3333333333333333s - 1.0s");

    window.tableView()->setCurrentRow(0);
    Platform::Media::Player* first = window.previewPlayer();
    ASSERT_NE(first, nullptr);
    // The clip's end bounds forward playback and its start bounds reverse playback; the slider
    // spans the same 0.5 to 1.5 seconds.
    EXPECT_EQ(first->currentItem()->forwardPlaybackEndTime(), MediaTime::fromSeconds(1.5));
    EXPECT_EQ(first->currentItem()->reversePlaybackEndTime(), MediaTime::fromSeconds(0.5));
    EXPECT_TRUE(window.playPauseButton()->isEnabled());
    EXPECT_DOUBLE_EQ(window.positionSlider()->minValue(), 0.5);
    EXPECT_DOUBLE_EQ(window.positionSlider()->maxValue(), 1.5);
    window.playPauseButton()->click();
    // Selecting the row already started playback, so the first click pauses it.
    EXPECT_EQ(window.previewPlayer()->rate(), 0.0f);

    window.tableView()->clearSelection(); // the preview stays
    EXPECT_EQ(window.previewPlayer(), first);
    window.tableView()->setCurrentRow(1);
    EXPECT_NE(window.previewPlayer(), nullptr);
    // An end of 1 second instead of 1.5 shows that the preview now follows the second clip.
    EXPECT_EQ(window.previewPlayer()->currentItem()->forwardPlaybackEndTime(), MediaTime::fromSeconds(1));
}

// The Welcome and play-order panels are not meant to be resized: they are of one size, so the window
// manager gives them no resize strip (a white band along their bottom under openbox).
TEST(FixedSizePanels, TheWelcomeAndPlayOrderPanelsCannotBeResized) {
    const struct {
        const char* what;
        // A factory and not a finished widget, so each panel is built only when its turn comes.
        std::function<std::unique_ptr<QWidget>()> make;
    } cases[] = {
        {"Welcome", [] { return std::make_unique<WelcomeWindowController>(nullptr); }},
        {"play order",
         [] {
             return std::make_unique<VideoReorderViewController>(
                 QList<QUrl>{QUrl::fromLocalFile("/videos/a.mp4"), QUrl::fromLocalFile("/videos/b.mp4")});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> panel = c.make();
        // The unique_ptr owns the panel, so the widget must not delete itself on close, or it
        // would be freed twice.
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        EXPECT_EQ(panel->minimumSize(), panel->maximumSize());
        EXPECT_EQ(panel->size(), panel->minimumSize());
        const QSize before = panel->size();
        // Asks for 200 pixels more each way, which Qt limits to the maximum size; pending events
        // are then handled so that a late resize would show.
        panel->resize(before + QSize(200, 200));
        QApplication::processEvents();
        EXPECT_EQ(panel->size(), before);
        panel->hide();
    }
}
