#include "Utilities/PngEncoder.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Flat blocks with a few lines (what report pictures are made of) and, in a band, noise that does
// not compress, so that a strip's deflated rows outgrow one output buffer.
QImage sampleImage(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            if (y % 29 == 0 || x % 37 == 0) {
                line[x] = qRgb(x % 256, 40, y % 256);
            } else if (y % 100 > 60) {
                line[x] = 0xff000000 | random.generate();
            } else {
                line[x] = (x / 37 + y / 29) % 2 ? qRgb(250, 250, 250) : qRgb(30, 120, 200);
            }
        }
    }
    return image;
}

QByteArray rgbBytes(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    for (int y = 0; y < rgb.height(); ++y) {
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    }
    return bytes;
}

// The pixels ffmpeg's own PNG decoder reads from the bytes, as packed RGB.
QByteArray ffmpegDecoded(const QByteArray& png) {
    TestSupport::TempDir folder;
    const QString input = folder.filePath(QStringLiteral("picture.png"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
        ADD_FAILURE() << "cannot write " << input.toStdString();
        return {};
    }
    file.close();
    TestSupport::ChildProcess ffmpeg;
    if (!ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "png_pipe", "-i", input, "-f",
                                                 "rawvideo", "-pix_fmt", "rgb24", "-"})) {
        ADD_FAILURE() << "the ffmpeg command line is needed: " << ffmpeg.errorString().toStdString();
        return {};
    }
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return ffmpeg.readAllStandardOutput();
}

} // namespace

// One pixel; an odd size whose last strip is partial; exactly one strip; several strips whose noise
// outgrows the deflate output buffer. Qt and ffmpeg read back the source, and the bytes do not depend
// on the number of workers.
TEST(PngEncoder, DecodersReadBackTheSourceForAnyNumberOfWorkers) {
    for (const QSize size :
         {QSize(1, 1), QSize(67, 131), QSize(300, PngEncoder::kStripRows), QSize(1500, 230)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage source = sampleImage(size);
        const QByteArray png = PngEncoder::encode(source, 1);
        ASSERT_FALSE(png.isEmpty());
        EXPECT_EQ(PngEncoder::encode(source, 3), png);

        const QImage decoded = QImage::fromData(png, "PNG");
        ASSERT_EQ(decoded.size(), size);
        EXPECT_FALSE(decoded.hasAlphaChannel());
        EXPECT_EQ(rgbBytes(decoded), rgbBytes(source));
        EXPECT_EQ(ffmpegDecoded(png), rgbBytes(source));
    }
}

TEST(PngEncoder, AnImageWithAlphaIsWrittenOpaque) {
    QImage source = sampleImage(QSize(40, 70)).convertToFormat(QImage::Format_ARGB32);
    source.setPixel(3, 3, qRgba(10, 20, 30, 0));
    const QImage decoded = QImage::fromData(PngEncoder::encode(source), "PNG");
    ASSERT_EQ(decoded.size(), source.size());
    EXPECT_EQ(decoded.pixel(3, 3), qRgb(10, 20, 30));
    EXPECT_EQ(decoded.pixel(5, 5), source.pixel(5, 5));
}

// The strips are asked for top to bottom, each with its first row; rows past the bottom are dropped.
TEST(PngEncoder, APictureDrawnInStripsIsTheSameFile) {
    const QImage source = sampleImage(QSize(203, 3 * PngEncoder::kStripRows + 5));
    std::vector<int> firstRows;
    const QByteArray png = PngEncoder::encodeDrawn(
        source.size(),
        [&](QImage& strip, int firstRow) {
            firstRows.push_back(firstRow);
            strip.fill(Qt::magenta);
            for (int y = 0; y < strip.height() && firstRow + y < source.height(); ++y) {
                std::memcpy(strip.scanLine(y), source.constScanLine(firstRow + y),
                            size_t(source.bytesPerLine()));
            }
        },
        2);
    const int rows = PngEncoder::kStripRows;
    EXPECT_EQ(firstRows, (std::vector<int>{0, rows, 2 * rows, 3 * rows}));
    EXPECT_EQ(png, PngEncoder::encode(source, 1));
}

TEST(PngEncoder, NothingIsMadeOfNothingOrOfAStripReplacedByAnotherKind) {
    EXPECT_TRUE(PngEncoder::encode(QImage()).isEmpty());
    int calls = 0;
    EXPECT_TRUE(PngEncoder::encodeDrawn(QSize(0, 10), [&](QImage&, int) { ++calls; }).isEmpty());
    EXPECT_EQ(calls, 0);
    // A strip the encoder cannot read stops the picture at once.
    const QByteArray png = PngEncoder::encodeDrawn(QSize(50, 500), [&](QImage& strip, int) {
        ++calls;
        strip = QImage(50, PngEncoder::kStripRows, QImage::Format_RGB888);
    });
    EXPECT_TRUE(png.isEmpty());
    EXPECT_EQ(calls, 1);
}
