#include "Stack/ClipNoteOverlay.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QFont noteFont(double pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(int(std::lround(pixels)));
    return font;
}

// True when some pixel of the column range [x0, x1) of `image`, below the accent line along its top,
// differs from the band's fill.
bool hasInk(const QImage& image, int x0, int x1) {
    const QRgb fill = image.pixel(image.width() - 1, image.height() / 2);
    for (int y = 5; y < image.height(); ++y) {
        for (int x = x0; x < x1; ++x) {
            if (image.pixel(x, y) != fill) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(ClipNoteOverlayTest, AOneLineBandOnAFullHdCanvas) {
    const auto band = ClipNoteOverlay::buildBand({1, "Attack", "Press high"}, QSizeF(1920, 1080));
    ASSERT_TRUE(band);
    // The unit is 41.04 and a one-line band 2.9 units high: 119.016, rounded up.
    EXPECT_EQ(band->size(), QSize(1920, 120));
    const QRgb fill = band->pixel(band->width() / 2, band->height() - 2);
    EXPECT_NEAR(qRed(fill), 0.16 * 0.92 * 255, 2);
    // The red accent runs along the top edge.
    const QRgb accent = band->pixel(band->width() / 2, 1);
    EXPECT_GT(qRed(accent), qGreen(accent) + 60);
    // Badge from the 37.8 margin, the note after it, the row name ending at the right margin.
    EXPECT_TRUE(hasInk(*band, 38, 110));
    EXPECT_FALSE(hasInk(*band, 0, 36));
    EXPECT_TRUE(hasInk(*band, 1600, 1880));
    EXPECT_FALSE(hasInk(*band, 1884, 1920));
}

TEST(ClipNoteOverlayTest, WithoutANumberTheTextStartsAtTheMargin) {
    const auto numbered = ClipNoteOverlay::buildBand({7, "", "Press"}, QSizeF(1920, 1080));
    const auto plain = ClipNoteOverlay::buildBand({std::nullopt, "", "Press"}, QSizeF(1920, 1080));
    ASSERT_TRUE(numbered && plain);
    // Without a badge the note is drawn from the margin, where the numbered band has its badge.
    EXPECT_TRUE(hasInk(*plain, 38, 70));
    EXPECT_FALSE(hasInk(*plain, 300, 1920)) << "no row text, no badge";
}

TEST(ClipNoteOverlayTest, WrappingKeepsTwoLinesAndShortensTheSecond) {
    const QFont font = noteFont(20);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance("alpha beta gamma");
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {"alpha beta", {"alpha beta"}},
        {"alpha beta gamma delta", {"alpha beta gamma", "delta"}},
        {"   ", {"   "}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(ClipNoteOverlay::wrap(test.text, font, width, 2), test.lines) << test.text.toStdString();
    }
    const QStringList three =
        ClipNoteOverlay::wrap("alpha beta gamma delta epsilon zeta eta theta iota", font, width, 2);
    ASSERT_EQ(three.size(), 2);
    EXPECT_EQ(three[0], "alpha beta gamma");
    EXPECT_TRUE(three[1].endsWith(QStringLiteral("…")));
    EXPECT_LE(metrics.horizontalAdvance(three[1]), width);

    const QString longWord = "Supercalifragilisticexpialidocious";
    EXPECT_EQ(ClipNoteOverlay::wrap(longWord + " x", font, 40, 2), QStringList({longWord, "x"}));
}

TEST(ClipNoteOverlayTest, TwoLinesMakeATallerBand) {
    QString text;
    for (int index = 0; index < 60; ++index) {
        text += "word ";
    }
    const auto one = ClipNoteOverlay::buildBand({1, "Row", "short"}, QSizeF(1920, 1080));
    const auto two = ClipNoteOverlay::buildBand({1, "Row", text}, QSizeF(1920, 1080));
    ASSERT_TRUE(one && two);
    EXPECT_GT(two->height(), one->height());
}

TEST(ClipNoteOverlayTest, TheOverlayImageIsInPointsAtTheBottom) {
    const auto placed = ClipNoteOverlay::image({1, "Row", "Note"}, QSizeF(960, 540), 2);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->image.width(), 1920);
    EXPECT_EQ(placed->image.deviceIndependentSize(), placed->rect.size());
    EXPECT_DOUBLE_EQ(placed->rect.width(), 960);
    EXPECT_DOUBLE_EQ(placed->rect.bottom(), 540);

    const auto lowScale = ClipNoteOverlay::image({1, "Row", "Note"}, QSizeF(960, 540), 0.5);
    ASSERT_TRUE(lowScale);
    EXPECT_EQ(lowScale->image.width(), 960);

    EXPECT_FALSE(ClipNoteOverlay::image({1, "Row", " \n "}, QSizeF(960, 540), 1));
    EXPECT_FALSE(ClipNoteOverlay::image({1, "Row", "Note"}, QSizeF(0, 540), 1));
    EXPECT_FALSE(ClipNoteOverlay::image({1, "Row", "Note"}, QSizeF(std::nan(""), 540), 1));
}
