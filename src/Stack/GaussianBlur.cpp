#include "Stack/GaussianBlur.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace GaussianBlur {

namespace {

constexpr int kChannels = 4;

// Coefficients of the recursive filter w[n] = B x[n] + b1 w[n-1] + b2 w[n-2] + b3 w[n-3] (the b
// already divided by b0), run forwards and then backwards.
struct Coefficients {
    float B = 1;
    float b1 = 0;
    float b2 = 0;
    float b3 = 0;
};

Coefficients coefficientsFor(double sigma) {
    const double q =
        sigma >= 2.5 ? 0.98711 * sigma - 0.96330 : 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * sigma);
    const double q2 = q * q;
    const double q3 = q2 * q;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
    const double b1 = 2.44413 * q + 2.85619 * q2 + 1.26661 * q3;
    const double b2 = -(1.4281 * q2 + 1.26661 * q3);
    const double b3 = 0.422205 * q3;
    return {float(1 - (b1 + b2 + b3) / b0), float(b1 / b0), float(b2 / b0), float(b3 / b0)};
}

// The backward pass starts this far past the end, on the forward response to the repeated edge
// value, where the filter has settled: the far edge then behaves as clamp to edge too.
int paddingFor(double sigma) {
    return std::max(16, int(std::ceil(4 * sigma)));
}

// Small radii: the recursive filter's shape is least exact there, and a sampled kernel (out to four
// standard deviations) is cheap. Same clamp to edge.
std::vector<float> kernelFor(double sigma) {
    const int reach = int(std::ceil(4 * sigma));
    std::vector<float> kernel(size_t(2 * reach + 1));
    double total = 0;
    std::vector<double> weights(kernel.size());
    for (int k = -reach; k <= reach; ++k) {
        total += weights[size_t(k + reach)] = std::exp(-double(k) * k / (2 * sigma * sigma));
    }
    for (size_t index = 0; index < kernel.size(); ++index) {
        kernel[index] = float(weights[index] / total);
    }
    return kernel;
}

void convolveRows(float* buffer, int width, int height, const std::vector<float>& kernel) {
    const int reach = int(kernel.size() / 2);
    std::vector<float> line(size_t(width) * kChannels);
    for (int row = 0; row < height; ++row) {
        float* values = buffer + size_t(row) * width * kChannels;
        std::copy(values, values + line.size(), line.begin());
        for (int x = 0; x < width; ++x) {
            float sum[kChannels] = {0, 0, 0, 0};
            for (int k = -reach; k <= reach; ++k) {
                const float* pixel = line.data() + size_t(std::clamp(x + k, 0, width - 1)) * kChannels;
                for (int channel = 0; channel < kChannels; ++channel) {
                    sum[channel] += kernel[size_t(k + reach)] * pixel[channel];
                }
            }
            std::copy(sum, sum + kChannels, values + size_t(x) * kChannels);
        }
    }
}

void convolveColumns(float* buffer, int width, int height, const std::vector<float>& kernel) {
    const int reach = int(kernel.size() / 2);
    const size_t span = size_t(width) * kChannels;
    const std::vector<float> source(buffer, buffer + span * size_t(height));
    for (int row = 0; row < height; ++row) {
        float* out = buffer + size_t(row) * span;
        std::fill(out, out + span, 0.0f);
        for (int k = -reach; k <= reach; ++k) {
            const float* in = source.data() + size_t(std::clamp(row + k, 0, height - 1)) * span;
            const float weight = kernel[size_t(k + reach)];
            for (size_t index = 0; index < span; ++index) {
                out[index] += weight * in[index];
            }
        }
    }
}

constexpr double kRecursiveFromSigma = 3.0;

// Writes premultiplied values as bytes. Alpha first bounds the colour values, so the result stays
// valid premultiplied data. In memory the order is B, G, R, A on little-endian machines and
// A, R, G, B otherwise.
void storePixels(const float* values, uchar* bytes, size_t count) {
    constexpr size_t kAlpha = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;
    constexpr size_t kFirstColour = kAlpha == 0 ? 1 : 0;
    for (size_t index = 0; index < count; index += kChannels) {
        const float alpha = std::min(std::max(values[index + kAlpha], 0.0f), 255.0f);
        bytes[index + kAlpha] = uchar(alpha + 0.5f);
        for (size_t channel = kFirstColour; channel < kFirstColour + 3; ++channel) {
            bytes[index + channel] = uchar(std::min(std::max(values[index + channel], 0.0f), alpha) + 0.5f);
        }
    }
}

void directBlur(const QImage& source, QImage& result, double radius) {
    const int width = source.width();
    const int height = source.height();
    const size_t span = size_t(width) * kChannels;
    std::vector<float> buffer(size_t(height) * span);
    for (int row = 0; row < height; ++row) {
        const uchar* bytes = source.constScanLine(row);
        std::copy(bytes, bytes + span, buffer.begin() + qsizetype(size_t(row) * span));
    }
    const std::vector<float> kernel = kernelFor(radius);
    convolveRows(buffer.data(), width, height, kernel);
    convolveColumns(buffer.data(), width, height, kernel);
    for (int row = 0; row < height; ++row) {
        storePixels(buffer.data() + size_t(row) * span, result.scanLine(row), span);
    }
}

// The writable lines of the result.
struct Lines {
    uchar* bits;
    qsizetype bytesPerLine;
    uchar* line(int row) const { return bits + row * bytesPerLine; }
};

// Splits [0, count) into about equal parts, one per worker, each a multiple of `step` long, and runs
// `work(begin, end)` on them: the calling thread takes the first part. The parts never share output,
// so the result is the same for any number of workers.
template <typename Work>
void inParts(int count, int step, const Work& work) {
    const int steps = (count + step - 1) / step;
    const int workers = std::clamp(QThread::idealThreadCount(), 1, std::min(4, steps));
    std::vector<std::thread> threads;
    for (int worker = 1; worker < workers; ++worker) {
        const int begin = std::min(count, steps * worker / workers * step);
        const int end = std::min(count, steps * (worker + 1) / workers * step);
        threads.emplace_back([&work, begin, end] { work(begin, end); });
    }
    work(0, std::min(count, steps / workers * step));
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// One recursive pass along the rows in [beginRow, endRow), written into the result as bytes.
// Rows go four at a time, their pixels interleaved, so each step of the recurrence works on
// sixteen independent values (which the compiler vectorises) instead of waiting on one chain.
void blurRows(const QImage& source, const Lines& target, const Coefficients& c, int padding, int beginRow,
              int endRow) {
    const int width = source.width();
    const int height = source.height();
    const size_t span = size_t(width) * kChannels;
    constexpr int kRowsAtOnce = 4;
    constexpr size_t kLanes = kRowsAtOnce * kChannels;
    std::vector<float> lines(size_t(width + padding) * kLanes);
    std::vector<float> pixels(span);
    float w1[kLanes], w2[kLanes], w3[kLanes];
    for (int firstRow = beginRow; firstRow < endRow; firstRow += kRowsAtOnce) {
        for (int lane = 0; lane < kRowsAtOnce; ++lane) {
            const uchar* bytes = source.constScanLine(std::min(firstRow + lane, height - 1));
            for (int x = 0; x < width + padding; ++x) {
                const uchar* pixel = bytes + size_t(std::min(x, width - 1)) * kChannels;
                float* target = lines.data() + size_t(x) * kLanes + size_t(lane) * kChannels;
                for (int channel = 0; channel < kChannels; ++channel) {
                    target[channel] = pixel[channel];
                }
            }
        }
        std::copy(lines.begin(), lines.begin() + kLanes, w1);
        std::copy(lines.begin(), lines.begin() + kLanes, w2);
        std::copy(lines.begin(), lines.begin() + kLanes, w3);
        for (int x = 0; x < width + padding; ++x) {
            float* values = lines.data() + size_t(x) * kLanes;
            for (size_t index = 0; index < kLanes; ++index) {
                const float w = c.B * values[index] + c.b1 * w1[index] + c.b2 * w2[index] + c.b3 * w3[index];
                w3[index] = w2[index];
                w2[index] = w1[index];
                w1[index] = w;
                values[index] = w;
            }
        }
        const float* end = lines.data() + size_t(width + padding - 1) * kLanes;
        std::copy(end, end + kLanes, w1);
        std::copy(end, end + kLanes, w2);
        std::copy(end, end + kLanes, w3);
        for (int x = width + padding - 1; x >= 0; --x) {
            float* values = lines.data() + size_t(x) * kLanes;
            for (size_t index = 0; index < kLanes; ++index) {
                const float y = c.B * values[index] + c.b1 * w1[index] + c.b2 * w2[index] + c.b3 * w3[index];
                w3[index] = w2[index];
                w2[index] = w1[index];
                w1[index] = y;
                values[index] = y;
            }
        }
        for (int lane = 0; lane < kRowsAtOnce && firstRow + lane < height; ++lane) {
            for (int x = 0; x < width; ++x) {
                const float* values = lines.data() + size_t(x) * kLanes + size_t(lane) * kChannels;
                std::copy(values, values + kChannels, pixels.begin() + qsizetype(size_t(x) * kChannels));
            }
            storePixels(pixels.data(), target.line(firstRow + lane), span);
        }
    }
}

// One recursive pass down the columns of the result, in place, over the bytes [begin, end) of
// each line, in strips narrow enough that a strip's working set stays in the cache.
void blurColumns(const Lines& result, int height, const Coefficients& c, int padding, size_t begin,
                 size_t end) {
    const size_t span = end;
    constexpr size_t kStripFloats = 64 * kChannels;
    const int columnTotal = height + padding;
    std::vector<float> strip(size_t(columnTotal) * kStripFloats);
    float v1[kStripFloats], v2[kStripFloats], v3[kStripFloats];
    // Every strip runs all its lanes (a last, narrower strip pads with zeros), so the loops have a
    // fixed length and are vectorised.
    float in[kStripFloats] = {};
    for (size_t first = begin; first < span; first += kStripFloats) {
        const size_t count = std::min(kStripFloats, span - first);
        const auto loadRow = [&](int row) {
            const uchar* bytes = result.line(std::min(row, height - 1)) + first;
            std::copy(bytes, bytes + count, in);
        };
        loadRow(0);
        std::copy(in, in + kStripFloats, v1);
        std::copy(in, in + kStripFloats, v2);
        std::copy(in, in + kStripFloats, v3);
        for (int row = 0; row < columnTotal; ++row) {
            if (row < height) {
                loadRow(row);
            }
            float* x = strip.data() + size_t(row) * kStripFloats;
            for (size_t index = 0; index < kStripFloats; ++index) {
                const float w = c.B * in[index] + c.b1 * v1[index] + c.b2 * v2[index] + c.b3 * v3[index];
                v3[index] = v2[index];
                v2[index] = v1[index];
                v1[index] = w;
                x[index] = w;
            }
        }
        const float* end = strip.data() + size_t(columnTotal - 1) * kStripFloats;
        std::copy(end, end + kStripFloats, v1);
        std::copy(end, end + kStripFloats, v2);
        std::copy(end, end + kStripFloats, v3);
        for (int row = columnTotal - 1; row >= 0; --row) {
            float* x = strip.data() + size_t(row) * kStripFloats;
            for (size_t index = 0; index < kStripFloats; ++index) {
                const float y = c.B * x[index] + c.b1 * v1[index] + c.b2 * v2[index] + c.b3 * v3[index];
                v3[index] = v2[index];
                v2[index] = v1[index];
                v1[index] = y;
                x[index] = y;
            }
            if (row < height) {
                storePixels(x, result.line(row) + first, count);
            }
        }
    }
}

constexpr size_t kStripBytes = 64 * kChannels;

// Rows first, written into the result; then the columns, in place. No memory the size of the
// picture is touched besides the result: page faults, more than arithmetic, are what a 1080p blur
// costs. Each pass is shared between a few threads, by rows and then by strips of columns.
void recursiveBlur(const QImage& source, QImage& result, double radius) {
    const Coefficients c = coefficientsFor(radius);
    const int padding = paddingFor(radius);
    // Taken here, on one thread: QImage::scanLine() is not safe to call from several at once.
    const Lines lines{result.bits(), result.bytesPerLine()};
    inParts(source.height(), 4, [&](int begin, int end) { blurRows(source, lines, c, padding, begin, end); });
    const int span = source.width() * kChannels;
    inParts(span, int(kStripBytes), [&](int begin, int end) {
        blurColumns(lines, source.height(), c, padding, size_t(begin), size_t(end));
    });
}

} // namespace

QImage blurred(const QImage& image, double radius) {
    if (image.isNull() || !std::isfinite(radius) || radius < 0.5) {
        return image;
    }
    // Blurring premultiplied values keeps colours from bleeding out of transparent pixels. RGB32 is
    // opaque, so it is premultiplied data already and is blurred as it is.
    const bool opaque = image.format() == QImage::Format_RGB32;
    const QImage source = opaque ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(source.size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        return image;
    }
    if (radius < kRecursiveFromSigma) {
        directBlur(source, result, radius);
    } else {
        recursiveBlur(source, result, radius);
    }
    return image.format() == QImage::Format_ARGB32 ? result.convertToFormat(QImage::Format_ARGB32) : result;
}

} // namespace GaussianBlur
