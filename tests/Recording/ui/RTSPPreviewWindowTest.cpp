// A running RTSP capture's preview surface painted in a window: the picture of a real RTSP server
// (GStreamer's, started by the test) appears and moves. Writes docs/screenshots/rtsp-preview.png
// when ZENTU_SCREENSHOT_DIR names a folder.
#include "Recording/RTSP/RTSPCaptureSession.h"

#include "Platform/Media/PreviewSurface.h"

#include "support/EventWait.h"
#include "support/RTSPTestServer.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Paints the newest picture of a preview surface, fitted and centred, as the live view does.
class PreviewSurfaceWidget : public QWidget {
public:
    explicit PreviewSurfaceWidget(std::shared_ptr<Platform::Media::PreviewSurface> surface)
        : m_surface(std::move(surface)) {
        m_surface->onFrameChanged = [this] { update(); };
    }
    ~PreviewSurfaceWidget() override { m_surface->onFrameChanged = nullptr; }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QSize picture = m_surface->pictureSize();
        if (picture.isEmpty())
            return;
        const QSize fitted = picture.scaled(size(), Qt::KeepAspectRatio);
        const QImage image = m_surface->image(fitted);
        painter.drawImage(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), image);
        ++paints;
    }

private:
    std::shared_ptr<Platform::Media::PreviewSurface> m_surface;
};

int brightPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            count += qGray(image.pixel(x, y)) > 160;
    return count;
}

TEST(RTSPPreviewWindowTest, TheLivePictureIsPaintedAndMoves) {
    RTSPTestServer server;
    QString why;
    if (!server.start({"--audio", "aac", "--width", "640", "--height", "360"}, &why))
        GTEST_SKIP() << why.toStdString();
    RTSPCaptureSession session;
    session.setLiveAudioMuted(true);
    std::optional<RTSPCaptureSession::StartResult> outcome;
    session.startThrowing(QUrl(server.url()), std::nullopt, 10, [&](auto result) { outcome = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
    ASSERT_TRUE(std::holds_alternative<QSize>(*outcome))
        << std::get<RTSPFailure>(*outcome).description().toStdString();

    PreviewSurfaceWidget view(session.displayLayer().surface);
    view.resize(640, 360);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The first picture shows at once; the rest once the preview delay settled (2.5 s).
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.paints > 0; }, 5000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.presentationClock().isSettled(); }, 6000));
    QTest::qWait(600);
    const QImage first = view.grab().toImage();
    EXPECT_GT(brightPixels(first), 100) << "the test picture's white ball is painted";
    QImage later;
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            later = view.grab().toImage();
            return later != first;
        },
        5000))
        << "the live picture moves";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view.paints > 10; }, 5000)) << view.paints << " paints";

    if (!qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
        EXPECT_TRUE(later.save(qEnvironmentVariable("ZENTU_SCREENSHOT_DIR") + "/rtsp-preview.png"));
    }
    session.stop();
}

} // namespace
