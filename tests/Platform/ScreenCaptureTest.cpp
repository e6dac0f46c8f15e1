// The screen capture on a display of its own (Xvfb): a patterned window of ours with a dialog of
// ours over it, another program's window and a window of ours that is not recorded (the countdown)
// overlapping it, and the pointer where xdotool puts it. The movie shows our pattern and dialog and
// the pointer, never the other program's colour nor the countdown.
#include "Platform/ScreenCapture.h"
#include "Recording/RecordingWriter.h"

#include "support/ChildProcess.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr std::uint32_t kRed = 0xff0000, kBlue = 0x0000ff, kGreen = 0x00ff00, kMagenta = 0xff00ff,
                        kYellow = 0xffff00;

// An X server of the test's own, ended with the test.
class OwnDisplay {
public:
    OwnDisplay() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty())
            return;
        for (int number = 140; number < 200 && m_name.isEmpty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            if (!m_server.start("Xvfb",
                                {QStringLiteral(":%1").arg(number), "-screen", "0", "800x600x24", "-nolisten",
                                 "tcp", "+extension", "Composite", "+extension", "MIT-SHM"}))
                return;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (QTest::qWaitFor([&] { return QFile::exists(socket) || !m_server.running(); }, 10000) &&
                m_server.running())
                m_name = QStringLiteral(":%1").arg(number);
        }
    }
    ~OwnDisplay() {
        m_children.clear();   // each killed as it goes
        m_server.terminate(); // so that it removes its socket and lock file
    }
    const QString& name() const { return m_name; }

    // Runs `program` with this display; it ends with the display. Null when it cannot start.
    TestSupport::ChildProcess* run(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<TestSupport::ChildProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", m_name);
        environment.insert("SDL_AUDIODRIVER", "dummy");
        process->setEnvironment(environment);
        if (!process->start(program, arguments))
            return nullptr;
        m_children.push_back(std::move(process));
        return m_children.back().get();
    }

private:
    TestSupport::ChildProcess m_server;
    QString m_name;
    std::vector<std::unique_ptr<TestSupport::ChildProcess>> m_children;
};

// Windows made by the test's own connection, painted by the server from their background.
class Windows {
public:
    explicit Windows(const QString& display)
        : m_connection(xcb_connect(display.toUtf8().constData(), nullptr)) {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    ~Windows() { xcb_disconnect(m_connection); }
    bool ok() const { return !xcb_connection_has_error(m_connection); }

    // A window at `rect`; `right` paints its right half in another colour.
    std::uint32_t make(QRect rect, std::uint32_t left, std::optional<std::uint32_t> right = std::nullopt) {
        const xcb_pixmap_t pattern = xcb_generate_id(m_connection);
        xcb_create_pixmap(m_connection, m_screen->root_depth, pattern, m_screen->root, rect.width(),
                          rect.height());
        const xcb_gcontext_t gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, gc, pattern, XCB_GC_FOREGROUND, &left);
        const xcb_rectangle_t whole{0, 0, static_cast<std::uint16_t>(rect.width()),
                                    static_cast<std::uint16_t>(rect.height())};
        xcb_poly_fill_rectangle(m_connection, pattern, gc, 1, &whole);
        if (right) {
            xcb_change_gc(m_connection, gc, XCB_GC_FOREGROUND, &*right);
            const xcb_rectangle_t half{static_cast<std::int16_t>(rect.width() / 2), 0,
                                       static_cast<std::uint16_t>(rect.width() - rect.width() / 2),
                                       static_cast<std::uint16_t>(rect.height())};
            xcb_poly_fill_rectangle(m_connection, pattern, gc, 1, &half);
        }
        const xcb_window_t window = xcb_generate_id(m_connection);
        const std::uint32_t values[] = {pattern, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root,
                          static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
                          static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height()),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        return window;
    }
    void raise(std::uint32_t window) {
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen = nullptr;
};

// The colour of the last picture of `movie` at (x, y), via ffmpeg.
QImage lastPicture(const QString& movie, const QString& folder) {
    const QString still = folder + "/last.png";
    QString output;
    const int code = TestSupport::MediaFixtures::runFfmpeg(
        {"-y", "-loglevel", "error", "-sseof", "-0.5", "-i", movie, "-update", "1", "-frames:v", "1", still},
        &output);
    EXPECT_EQ(code, 0) << output.toStdString();
    return QImage(still);
}

bool near(QRgb pixel, std::uint32_t colour, int tolerance = 60) {
    return std::abs(qRed(pixel) - int((colour >> 16) & 0xff)) < tolerance &&
           std::abs(qGreen(pixel) - int((colour >> 8) & 0xff)) < tolerance &&
           std::abs(qBlue(pixel) - int(colour & 0xff)) < tolerance;
}

} // namespace

TEST(ScreenCapture, RecordsOnlyOurWindowsWithThePointer) {
    ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "install xvfb";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "install xdotool";
    ASSERT_FALSE(QStandardPaths::findExecutable("ffplay").isEmpty()) << "install ffmpeg (ffplay)";
    OwnDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    Windows windows(display.name());
    ASSERT_TRUE(windows.ok());

    // Ours: the main window (red | blue) and a dialog over it (green).
    const std::uint32_t main = windows.make(QRect(50, 50, 400, 300), kRed, kBlue);
    const std::uint32_t dialog = windows.make(QRect(150, 100, 100, 80), kGreen);
    // Another program's window over the main window's right part, and a window of ours that is not
    // recorded (like the countdown) over its left part.
    ASSERT_TRUE(display.run("ffplay", {"-loglevel", "quiet", "-noborder", "-an", "-left", "330", "-top",
                                       "150", "-f", "lavfi", "-i", "color=c=0xFF00FF:s=160x160:r=10"}));
    const std::uint32_t countdown = windows.make(QRect(60, 250, 80, 80), kYellow);
    windows.raise(countdown);
    TestSupport::ChildProcess* pointer = display.run("xdotool", {"mousemove", "100", "120"});
    ASSERT_TRUE(pointer && pointer->waitForFinished(5000));
    // What the screen itself shows, once the other program's window is up: it and the countdown do
    // cover ours.
    TestSupport::TempDir screenFolder;
    const QString screenShot = screenFolder.filePath("screen.png");
    QString grabbed;
    QImage screen;
    const bool otherIsUp = QTest::qWaitFor(
        [&] {
            if (TestSupport::MediaFixtures::runFfmpeg({"-y", "-loglevel", "error", "-f", "x11grab", "-i",
                                                       display.name() + "+0,0", "-frames:v", "1", screenShot},
                                                      &grabbed) != 0)
                return false;
            screen = QImage(screenShot);
            return !screen.isNull() && near(screen.pixel(400, 250), kMagenta);
        },
        20000);
    ASSERT_FALSE(screen.isNull()) << grabbed.toStdString();
    ASSERT_TRUE(otherIsUp) << "the other program's window is on screen";
    ASSERT_TRUE(near(screen.pixel(90, 290), kYellow)) << "so is the countdown";

    TestSupport::TempDir folder;
    auto writer = RecordingWriter::create(folder.filePath("capture.mp4"), 400, 300, false,
                                          RecordingWriter::Profile::screen, 2'000'000, 30);
    ASSERT_NE(writer, nullptr);
    Platform::ScreenCapture capture;
    std::atomic<int> pictures{0};
    capture.onSample = [&](const Platform::Media::SampleBuffer& sample) {
        ++pictures;
        writer->appendVideo(sample);
    };
    Platform::ScreenCapture::Layout layout;
    layout.window = main;
    layout.contentRect = QRect(0, 0, 401, 301); // odd: the movie is made even
    layout.windows = {main, dialog};
    QString error;
    const std::optional<QSize> size = capture.start(layout, display.name().toUtf8(), &error);
    ASSERT_TRUE(size.has_value()) << error.toStdString();
    EXPECT_EQ(*size, QSize(400, 300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.load() >= 20; }, 20000));
    capture.stop();
    bool done = false;
    std::optional<QString> path;
    writer->finalize([&](std::optional<QString> result) {
        path = result;
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    ASSERT_TRUE(path.has_value());
    const QImage picture = lastPicture(*path, folder.path());
    ASSERT_EQ(picture.size(), QSize(400, 300));
    // In the window's coordinates: its pattern, our dialog, and our pattern under the others.
    EXPECT_TRUE(near(picture.pixel(20, 20), kRed));
    EXPECT_TRUE(near(picture.pixel(380, 20), kBlue));
    EXPECT_TRUE(near(picture.pixel(150, 90), kGreen)) << "our dialog is recorded";
    EXPECT_TRUE(near(picture.pixel(350, 200), kBlue)) << "another program's window never is";
    EXPECT_TRUE(near(picture.pixel(40, 240), kRed)) << "nor a window of ours left out of recordings";
    // The pointer at (100, 120) on the screen, that is (50, 70) in the window.
    int pointerPixels = 0;
    for (int y = 65; y < 85; ++y)
        for (int x = 45; x < 65; ++x)
            pointerPixels += near(picture.pixel(x, y), kRed, 90) ? 0 : 1;
    EXPECT_GT(pointerPixels, 8) << "the pointer is drawn where it is";
}

TEST(ScreenCapture, StartingWithoutADisplayNamesTheCause) {
    Platform::ScreenCapture capture;
    Platform::ScreenCapture::Layout layout;
    layout.window = 42;
    layout.contentRect = QRect(0, 0, 320, 240);
    QString error;
    EXPECT_FALSE(capture.start(layout, ":9999", &error).has_value());
    EXPECT_EQ(error, "Screen recording needs an X11 display, and none could be reached.");
    EXPECT_FALSE(capture.isRunning());
}

TEST(ScreenCapture, ASizeThatChangesIsFittedWithBlackBorders) {
    EXPECT_EQ(Platform::ScreenCapture::outputSizeFor(QRect(0, 0, 1281, 721)), QSize(1280, 720));
    EXPECT_EQ(Platform::ScreenCapture::fittedRect(QSize(800, 600), QSize(1280, 720)),
              QRect(160, 0, 960, 720));
    EXPECT_EQ(Platform::ScreenCapture::fittedRect(QSize(1920, 1080), QSize(1280, 720)),
              QRect(0, 0, 1280, 720));
}
