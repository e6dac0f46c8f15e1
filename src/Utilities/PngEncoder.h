#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>

// Opaque pictures as 8-bit RGB PNG files, made quickly: the rows are cut into strips of `kStripRows`,
// each strip is filtered and deflated (the lightest level) on one of a few worker threads into its
// own part of the one zlib stream, and the parts are joined in order. The result is a standard PNG
// that any reader takes, and the same bytes for any number of workers. Alpha is not written. Both
// functions run on the caller's thread and return once the file is made; only the filtering and
// compression of the strips run on the workers.
namespace PngEncoder {

inline constexpr int kStripRows = 64;

// Up to four workers, fewer on a machine (or a CPU set) with fewer cores.
int defaultWorkerCount();

// The PNG of `image` (any format, converted to RGB32 first); empty for a null image or on failure.
QByteArray encode(const QImage& image, int workers = defaultWorkerCount());

// The PNG of a picture of `size` that never exists whole: `draw` is called on the caller's thread once
// per strip, top to bottom, with an RGB32 image of the picture's width and kStripRows rows and the
// picture row its first row shows; rows past the picture's bottom are ignored. The strip images are
// reused once their rows are compressed, so a large picture costs a few strips of memory. Empty for
// an empty size or on failure.
QByteArray encodeDrawn(const QSize& size, const std::function<void(QImage& strip, int firstRow)>& draw,
                       int workers = defaultWorkerCount());

// encodeDrawn() a strip at a time, for a caller that spreads the drawing over turns of its event
// loop: drawNext() draws and hands over one strip (waiting, at most, for a worker to free a strip
// image), finish() waits for the last strips and returns the PNG. Dropping the encoder early cancels
// it. Used on one thread.
class DrawnEncoder {
public:
    explicit DrawnEncoder(const QSize& size, int workers = defaultWorkerCount());
    ~DrawnEncoder();
    DrawnEncoder(const DrawnEncoder&) = delete;
    DrawnEncoder& operator=(const DrawnEncoder&) = delete;

    // Every strip drawn, or the encoding failed (an empty or oversized picture included).
    bool isComplete() const;
    int stripCount() const;
    int stripsDrawn() const;
    // Draws the next strip with `draw` (as encodeDrawn() does); false once the encoding failed.
    bool drawNext(const std::function<void(QImage& strip, int firstRow)>& draw);
    // The PNG once every strip is drawn; empty on failure or before then.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace PngEncoder
