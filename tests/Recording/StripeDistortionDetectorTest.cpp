// The stripe and ghost detector on small synthetic pictures: the verdict in every pixel format the
// sources deliver (converted the way the distortion watch converts them), the exact measures and
// the inclusive boundaries, the pictures it cannot judge, and the log line.

#include "Recording/StripeDistortionDetector.h"
#include "DistortionTestPictures.h"
#include "Recording/PictureDistortionWatch.h"

#include <gtest/gtest.h>

#include <random>

using namespace DistortionTest;
using StripeDistortionDetector::Verdict;

namespace {

QString label(const std::optional<Verdict>& verdict) {
    if (!verdict)
        return QStringLiteral("none");
    return verdict->tripled  ? QStringLiteral("TRIPLED")
           : verdict->combed ? QStringLiteral("COMBED")
                             : QStringLiteral("clean");
}

} // namespace

TEST(StripeDistortionDetector, JudgesCleanStripedGhostedAndNoisyPicturesInEverySourceFormat) {
    constexpr int kWidth = 192; // thirds of 64 pixels, even for the 4:2:x formats
    constexpr int kHeight = 96;
    std::mt19937 random(7);
    std::vector<int> noise(kWidth * kHeight);
    for (int& value : noise)
        value = int(random() % 256);
    struct Picture {
        const char* name;
        std::function<int(int, int)> grey;
        const char* expected;
    };
    const Picture pictures[] = {
        {"clean ramp", [](int x, int y) { return 20 + x * 160 / kWidth + y * 60 / kHeight; }, "clean"},
        {"striped lines", [](int, int y) { return y % 2 ? 220 : 30; }, "COMBED"},
        // The same ramp in each third of the width.
        {"ghosted thirds", [](int x, int) { return 20 + (x % (kWidth / 3)) * 3; }, "TRIPLED"},
        // Neighbouring lines differ strongly, but so do lines two apart: not combed.
        {"noise", [&](int x, int y) { return noise[std::size_t(y * kWidth + x)]; }, "clean"},
    };
    const AVPixelFormat formats[] = {AV_PIX_FMT_BGRA,    AV_PIX_FMT_YUYV422,  AV_PIX_FMT_YUVJ422P,
                                     AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_NV12,
                                     AV_PIX_FMT_RGB24,   AV_PIX_FMT_BGR0};
    for (const Picture& picture : pictures) {
        for (const AVPixelFormat format : formats) {
            const SharedFrame frame = greyPicture(kWidth, kHeight, picture.grey, format);
            const std::optional<Verdict> verdict = PictureDistortionWatch::judge(*frame);
            EXPECT_EQ(label(verdict), QString::fromLatin1(picture.expected))
                << picture.name << " in " << av_get_pix_fmt_name(format) << ": "
                << (verdict ? verdict->logLine().toStdString() : "no verdict");
            // The detector itself reads BGRA only: without the conversion every check would abstain.
            if (format != AV_PIX_FMT_BGRA) {
                EXPECT_FALSE(StripeDistortionDetector::analyze(*frame).has_value())
                    << av_get_pix_fmt_name(format);
            }
        }
    }
}

TEST(StripeDistortionDetector, MeasuresExactGreyPicturesAndDecidesAtInclusiveBoundaries) {
    // Lines at grey (odd ? lift : 0) + drift * y: dy1 = lift (lift > drift), dy2 = 2 x drift. Thirteen
    // lines give as many even as odd pairs.
    struct Case {
        const char* name;
        int lift;
        int drift;
        double dy1;
        double dy2;
        bool combed;
    };
    const Case cases[] = {
        {"uniform", 0, 0, 0.0, 0.0, false},
        {"dy1 10 against dy2 4 (2.5 x 4 = 10)", 10, 2, 10.0, 4.0, true},
        {"dy1 10 against dy2 6", 10, 3, 10.0, 6.0, false},
        {"dy1 9 against dy2 0", 9, 0, 9.0, 0.0, false},
        {"dy1 10 against dy2 0 (counts as 0.5)", 10, 0, 10.0, 0.0, true},
        {"black and white lines", 255, 0, 255.0, 0.0, true},
    };
    for (const Case& c : cases) {
        const SharedFrame frame =
            bgraPicture(40, 13, [&](int, int y) { return (y % 2 ? c.lift : 0) + c.drift * y; });
        const std::optional<Verdict> verdict = StripeDistortionDetector::analyze(*frame);
        ASSERT_TRUE(verdict.has_value()) << c.name;
        EXPECT_DOUBLE_EQ(verdict->dy1, c.dy1) << c.name;
        EXPECT_DOUBLE_EQ(verdict->dy2, c.dy2) << c.name;
        EXPECT_DOUBLE_EQ(verdict->dxThird, 0.0) << c.name;
        EXPECT_DOUBLE_EQ(verdict->dxHalf, 0.0) << c.name;
        EXPECT_EQ(verdict->combed, c.combed) << c.name;
        EXPECT_FALSE(verdict->tripled) << c.name;
    }
    const std::optional<Verdict> uniform =
        StripeDistortionDetector::analyze(*bgraPicture(64, 64, [](int, int) { return 90; }));
    ASSERT_TRUE(uniform.has_value());
    EXPECT_EQ(uniform->logLine(), QStringLiteral("dx⅓=0.0 dx½=0.0 dy1=0.0 dy2=0.0 dyFar=0.0 → clean"));

    // Boundaries of the decision on the measures themselves.
    struct Decision {
        double dxThird, dxHalf, dy1, dy2;
        bool tripled, combed;
    };
    const Decision decisions[] = {
        {2.0, 8.0, 0, 0, true, false},    {2.01, 8.0, 0, 0, false, false}, {0.0, 7.99, 0, 0, false, false},
        {0, 0, 9.99, 0.0, false, false},  {0, 0, 10.0, 0.49, false, true}, {0, 0, 10.0, 4.0, false, true},
        {0, 0, 10.0, 4.01, false, false}, {0, 0, 30.0, 12.0, false, true},
    };
    for (const Decision& d : decisions) {
        const Verdict verdict = StripeDistortionDetector::decide(d.dxThird, d.dxHalf, d.dy1, d.dy2, 0);
        EXPECT_EQ(verdict.tripled, d.tripled) << d.dxThird << " / " << d.dxHalf;
        EXPECT_EQ(verdict.combed, d.combed) << d.dy1 << " / " << d.dy2;
    }
}

TEST(StripeDistortionDetector, PicturesItCannotJudgeGiveNoVerdict) {
    const SharedFrame narrow = bgraPicture(11, 720, [](int, int y) { return y % 2 ? 255 : 0; });
    const SharedFrame low = bgraPicture(1280, 11, [](int, int y) { return y % 2 ? 255 : 0; });
    EXPECT_FALSE(StripeDistortionDetector::analyze(*narrow).has_value());
    EXPECT_FALSE(StripeDistortionDetector::analyze(*low).has_value());
    EXPECT_FALSE(PictureDistortionWatch::judge(*inFormat(narrow, AV_PIX_FMT_YUV420P)).has_value());
    EXPECT_TRUE(
        StripeDistortionDetector::analyze(*bgraPicture(12, 12, [](int, int) { return 0; })).has_value());

    // A picture without pixels (a hardware surface's shape) and one of no known format.
    AVFrame empty{};
    empty.format = AV_PIX_FMT_BGRA;
    empty.width = 64;
    empty.height = 64;
    EXPECT_FALSE(StripeDistortionDetector::analyze(empty).has_value());
    empty.format = AV_PIX_FMT_NONE;
    EXPECT_FALSE(PictureDistortionWatch::judge(empty).has_value());
}

TEST(StripeDistortionDetector, TheLogLinePrintsOneDecimalAndTripledWinsOverCombed) {
    const Verdict tripled = StripeDistortionDetector::decide(3.24, 41, 12.5, 11.94, 30.06);
    EXPECT_TRUE(tripled.tripled);
    EXPECT_EQ(tripled.logLine(), QStringLiteral("dx⅓=3.2 dx½=41.0 dy1=12.5 dy2=11.9 dyFar=30.1 → TRIPLED"));
    const Verdict both = StripeDistortionDetector::decide(0, 40, 100, 0, 0);
    EXPECT_TRUE(both.tripled && both.combed);
    EXPECT_TRUE(both.logLine().endsWith(QStringLiteral("→ TRIPLED")));
    EXPECT_TRUE(
        StripeDistortionDetector::decide(0, 0, 100, 0, 0).logLine().endsWith(QStringLiteral("→ COMBED")));
}
