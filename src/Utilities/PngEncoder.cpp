#include "Utilities/PngEncoder.h"

#include <QThread>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace PngEncoder {

namespace {

constexpr int kMaxWorkers = 4;
// zlib's fastest level: on report pictures it takes about half the time of the default level, for a
// file about half as large again (still a few hundred kilobytes).
constexpr int kDeflateLevel = 1;
constexpr int kDeflateMemoryLevel = 8;
constexpr qsizetype kIdatBytes = 1 << 20;
constexpr size_t kDeflateOutputBytes = 64 * 1024;
constexpr uchar kFilterSub = 1;
constexpr uchar kFilterUp = 2;

// A strip handed to the workers. Its pixels stay valid and unchanged until the strip is done: they
// lie in a strip image kept from reuse until then, or in the caller's image.
struct Strip {
    int index = 0;
    const uchar* pixels = nullptr;
    qsizetype bytesPerLine = 0;
    int rows = 0;
    bool last = false;
    int buffer = -1; // the strip image to free once done; -1 for the caller's pixels
};

// A strip's deflated rows, and the length and Adler-32 of the filtered rows before compression.
struct Part {
    QByteArray deflated;
    uLong adler = 1;
    qint64 length = 0;
};

// One row as PNG filters it: the filter byte, then red, green and blue per pixel. A strip's first
// row takes Sub (the difference from the pixel to the left) and the others Up (from the pixel above),
// so a strip needs only its own rows; Up turns the rows within a flat cell into zeros.
void filterRow(const QRgb* row, const QRgb* above, uchar* out, int width) {
    if (above == nullptr) {
        *out++ = kFilterSub;
        QRgb left = 0;
        for (int x = 0; x < width; ++x) {
            out[0] = uchar(qRed(row[x]) - qRed(left));
            out[1] = uchar(qGreen(row[x]) - qGreen(left));
            out[2] = uchar(qBlue(row[x]) - qBlue(left));
            out += 3;
            left = row[x];
        }
        return;
    }
    *out++ = kFilterUp;
    for (int x = 0; x < width; ++x) {
        out[0] = uchar(qRed(row[x]) - qRed(above[x]));
        out[1] = uchar(qGreen(row[x]) - qGreen(above[x]));
        out[2] = uchar(qBlue(row[x]) - qBlue(above[x]));
        out += 3;
    }
}

void appendBigEndian(QByteArray& bytes, quint32 value) {
    const quint32 stored = qToBigEndian(value);
    bytes.append(reinterpret_cast<const char*>(&stored), 4);
}

void appendChunk(QByteArray& png, const char* type, const char* data, qsizetype length) {
    appendBigEndian(png, quint32(length));
    const qsizetype start = png.size();
    png.append(type, 4);
    png.append(data, length);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + start), uInt(length + 4));
    appendBigEndian(png, quint32(crc));
}

QByteArray pngFile(const QSize& size, const QSize& dotsPerMeter, const QByteArray& zlibStream) {
    QByteArray png;
    png.reserve(zlibStream.size() + zlibStream.size() / kIdatBytes * 12 + 128);
    png.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(size.width()));
    appendBigEndian(header, quint32(size.height()));
    header.append("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, adaptive filters, no interlace
    appendChunk(png, "IHDR", header.constData(), header.size());
    if (dotsPerMeter.width() > 0 && dotsPerMeter.height() > 0) {
        QByteArray density;
        appendBigEndian(density, quint32(dotsPerMeter.width()));
        appendBigEndian(density, quint32(dotsPerMeter.height()));
        density.append('\x01'); // per metre
        appendChunk(png, "pHYs", density.constData(), density.size());
    }
    for (qsizetype offset = 0; offset < zlibStream.size(); offset += kIdatBytes) {
        appendChunk(png, "IDAT", zlibStream.constData() + offset,
                    std::min(kIdatBytes, zlibStream.size() - offset));
    }
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}

// The workers and what they share with the caller. The caller's thread makes strips and calls
// submit() and finish(); the worker threads run work(). Everything shared is guarded by m_mutex.
class StripEncoder {
public:
    StripEncoder(const QSize& size, int stripCount, int workers)
        : m_size(size)
        , m_parts(size_t(stripCount))
        , m_bufferLimit(size_t(std::clamp(workers, 1, stripCount)) + 1) {
        // Reserved so that a strip image handed to the caller stays where it is.
        m_buffers.reserve(m_bufferLimit);
        try {
            for (size_t i = 0; i + 1 < m_bufferLimit; ++i) {
                m_threads.emplace_back([this] { work(); });
            }
        } catch (const std::system_error&) {
            // Out of threads: those started do the work, or started() says none did.
        }
    }
    ~StripEncoder() { stop(); }

    bool started() const { return !m_threads.empty(); }

    // A strip image no worker reads: made while there are fewer than one per worker and one more,
    // else waited for. Null when none can be made or a strip has failed.
    QImage* freeBuffer(int* index) {
        std::unique_lock lock(m_mutex);
        if (m_failed) {
            return nullptr;
        }
        if (m_freeBuffers.empty() && m_buffers.size() < m_bufferLimit) {
            QImage strip(m_size.width(), kStripRows, QImage::Format_RGB32);
            if (strip.isNull()) {
                return nullptr;
            }
            m_buffers.push_back(strip);
            m_freeBuffers.push_back(int(m_buffers.size()) - 1);
        }
        m_progress.wait(lock, [this] { return !m_freeBuffers.empty(); });
        *index = m_freeBuffers.back();
        m_freeBuffers.pop_back();
        return &m_buffers[size_t(*index)];
    }

    void submit(const Strip& strip) {
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(strip);
            ++m_pending;
        }
        m_workAvailable.notify_one();
    }

    // Waits for every strip and joins the parts into a PNG; empty when a strip failed.
    QByteArray finish(const QSize& dotsPerMeter) {
        {
            std::unique_lock lock(m_mutex);
            m_progress.wait(lock, [this] { return m_pending == 0; });
        }
        stop();
        if (m_failed) {
            return {};
        }
        qsizetype length = 2 + 4;
        uLong adler = adler32(0, nullptr, 0);
        for (const Part& part : m_parts) {
            length += part.deflated.size();
            adler = adler32_combine(adler, part.adler, z_off_t(part.length));
        }
        QByteArray stream;
        stream.reserve(length);
        stream.append("\x78\x01", 2); // deflate, 32 KB window, fastest level
        for (const Part& part : m_parts) {
            stream.append(part.deflated);
        }
        appendBigEndian(stream, quint32(adler));
        return pngFile(m_size, dotsPerMeter, stream);
    }

private:
    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_queue.clear();
        }
        m_workAvailable.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
        m_threads.clear();
    }

    // A worker thread: takes strips until stopped, each deflated by one stream of its own that is
    // reset between strips.
    void work() {
        z_stream stream{};
        const bool ready = deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, kDeflateMemoryLevel,
                                        Z_DEFAULT_STRATEGY) == Z_OK;
        std::vector<uchar> row(size_t(m_size.width()) * 3 + 1);
        std::vector<uchar> output(kDeflateOutputBytes);
        for (;;) {
            Strip strip;
            {
                std::unique_lock lock(m_mutex);
                m_workAvailable.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
                if (m_queue.empty()) {
                    break;
                }
                strip = m_queue.front();
                m_queue.pop_front();
            }
            Part part;
            const bool done = ready && compress(stream, strip, row, output, part);
            {
                const std::lock_guard lock(m_mutex);
                if (done) {
                    m_parts[size_t(strip.index)] = std::move(part);
                } else {
                    m_failed = true;
                }
                if (strip.buffer >= 0) {
                    m_freeBuffers.push_back(strip.buffer);
                }
                --m_pending;
            }
            m_progress.notify_all();
        }
        if (ready) {
            deflateEnd(&stream);
        }
    }

    // Worker thread. The strip's rows as raw deflate blocks: ended by a sync flush (byte-aligned and
    // not final, so the next part may follow) or, for the last strip, by the final block.
    bool compress(z_stream& stream, const Strip& strip, std::vector<uchar>& row, std::vector<uchar>& output,
                  Part& part) const {
        if (deflateReset(&stream) != Z_OK) {
            return false;
        }
        const int width = m_size.width();
        for (int r = 0; r < strip.rows; ++r) {
            const auto* pixels = reinterpret_cast<const QRgb*>(strip.pixels + r * strip.bytesPerLine);
            const auto* above =
                r == 0 ? nullptr : reinterpret_cast<const QRgb*>(strip.pixels + (r - 1) * strip.bytesPerLine);
            filterRow(pixels, above, row.data(), width);
            part.adler = adler32(part.adler, row.data(), uInt(row.size()));
            part.length += qint64(row.size());
            stream.next_in = row.data();
            stream.avail_in = uInt(row.size());
            const bool lastRow = r + 1 == strip.rows;
            const int flush = !lastRow ? Z_NO_FLUSH : strip.last ? Z_FINISH : Z_SYNC_FLUSH;
            int result = Z_OK;
            do {
                stream.next_out = output.data();
                stream.avail_out = uInt(output.size());
                result = deflate(&stream, flush);
                if (result == Z_STREAM_ERROR) {
                    return false;
                }
                part.deflated.append(reinterpret_cast<const char*>(output.data()),
                                     qsizetype(output.size() - stream.avail_out));
            } while (stream.avail_out == 0);
            if (stream.avail_in != 0 || (flush == Z_FINISH && result != Z_STREAM_END)) {
                return false;
            }
        }
        return true;
    }

    const QSize m_size;
    std::mutex m_mutex;
    std::condition_variable m_workAvailable; // workers wait for strips
    std::condition_variable m_progress;      // the caller waits for a free strip image or the end
    std::deque<Strip> m_queue;
    std::vector<Part> m_parts;
    const size_t m_bufferLimit;
    std::vector<QImage> m_buffers; // touched by the caller's thread only; workers read their pixels
    std::vector<int> m_freeBuffers;
    int m_pending = 0;
    bool m_failed = false;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

// Whether a row of the size fits zlib's 32-bit counts and the PNG's 31-bit dimensions.
bool encodable(const QSize& size) {
    return !size.isEmpty() && qint64(size.width()) * 3 + 1 <= std::numeric_limits<int>::max();
}

int stripCount(const QSize& size) {
    return (size.height() + kStripRows - 1) / kStripRows;
}

} // namespace

int defaultWorkerCount() {
    return std::clamp(QThread::idealThreadCount(), 1, kMaxWorkers);
}

QByteArray encode(const QImage& image, int workers) {
    if (image.isNull() || !encodable(image.size())) {
        return {};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) {
        return {};
    }
    const int strips = stripCount(rgb.size());
    StripEncoder encoder(rgb.size(), strips, workers);
    if (!encoder.started()) {
        return {};
    }
    for (int i = 0; i < strips; ++i) {
        const int firstRow = i * kStripRows;
        encoder.submit({i, rgb.constScanLine(firstRow), rgb.bytesPerLine(),
                        std::min(kStripRows, rgb.height() - firstRow), i + 1 == strips, -1});
    }
    return encoder.finish(QSize(image.dotsPerMeterX(), image.dotsPerMeterY()));
}

QByteArray encodeDrawn(const QSize& size, const std::function<void(QImage& strip, int firstRow)>& draw,
                       int workers) {
    DrawnEncoder encoder(size, workers);
    while (!encoder.isComplete()) {
        if (!encoder.drawNext(draw)) {
            return {};
        }
    }
    return encoder.finish();
}

struct DrawnEncoder::State {
    State(const QSize& pictureSize, int workers)
        : size(pictureSize)
        , strips(PngEncoder::stripCount(pictureSize))
        , encoder(pictureSize, strips, workers) {}
    QSize size;
    int strips;
    StripEncoder encoder;
    int next = 0;
    bool failed = false;
    QSize dotsPerMeter;
};

DrawnEncoder::DrawnEncoder(const QSize& size, int workers) {
    if (encodable(size)) {
        m_state = std::make_unique<State>(size, workers);
        m_state->failed = !m_state->encoder.started();
    }
}

DrawnEncoder::~DrawnEncoder() = default;

bool DrawnEncoder::isComplete() const {
    return !m_state || m_state->failed || m_state->next >= m_state->strips;
}

int DrawnEncoder::stripCount() const {
    return m_state ? m_state->strips : 0;
}

int DrawnEncoder::stripsDrawn() const {
    return m_state ? m_state->next : 0;
}

bool DrawnEncoder::drawNext(const std::function<void(QImage& strip, int firstRow)>& draw) {
    if (!m_state || m_state->failed) {
        return false;
    }
    State& state = *m_state;
    if (state.next >= state.strips) {
        return true;
    }
    int buffer = -1;
    QImage* strip = state.encoder.freeBuffer(&buffer);
    if (strip == nullptr) {
        state.failed = true;
        return false;
    }
    const int i = state.next;
    const int firstRow = i * kStripRows;
    draw(*strip, firstRow);
    if (strip->size() != QSize(state.size.width(), kStripRows) || strip->format() != QImage::Format_RGB32) {
        state.failed = true;
        return false;
    }
    state.dotsPerMeter = QSize(strip->dotsPerMeterX(), strip->dotsPerMeterY());
    state.encoder.submit({i, strip->constBits(), strip->bytesPerLine(),
                          std::min(kStripRows, state.size.height() - firstRow), i + 1 == state.strips,
                          buffer});
    ++state.next;
    return true;
}

QByteArray DrawnEncoder::finish() {
    if (!m_state || m_state->failed || m_state->next < m_state->strips) {
        return {};
    }
    QByteArray png = m_state->encoder.finish(m_state->dotsPerMeter);
    m_state.reset();
    return png;
}

} // namespace PngEncoder
