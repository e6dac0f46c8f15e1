#include "Stack/GaussianBlur.h"

#include <algorithm>
#include <cmath>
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

// Blurs one line of `count` pixels in place. `line` holds count + padding pixels of room.
void blurLine(float* line, int count, int padding, const Coefficients& c) {
    float* last = line + (count - 1) * kChannels;
    for (int index = count; index < count + padding; ++index) {
        std::copy(last, last + kChannels, line + index * kChannels);
    }
    const int total = count + padding;
    // Forward: the input before the first pixel repeats it, so the filter starts settled on it.
    float w1[kChannels], w2[kChannels], w3[kChannels];
    for (int channel = 0; channel < kChannels; ++channel) {
        w1[channel] = w2[channel] = w3[channel] = line[channel];
    }
    for (int index = 0; index < total; ++index) {
        float* pixel = line + index * kChannels;
        for (int channel = 0; channel < kChannels; ++channel) {
            const float w =
                c.B * pixel[channel] + c.b1 * w1[channel] + c.b2 * w2[channel] + c.b3 * w3[channel];
            w3[channel] = w2[channel];
            w2[channel] = w1[channel];
            w1[channel] = w;
            pixel[channel] = w;
        }
    }
    float* end = line + (total - 1) * kChannels;
    for (int channel = 0; channel < kChannels; ++channel) {
        w1[channel] = w2[channel] = w3[channel] = end[channel];
    }
    for (int index = total - 1; index >= 0; --index) {
        float* pixel = line + index * kChannels;
        for (int channel = 0; channel < kChannels; ++channel) {
            const float y =
                c.B * pixel[channel] + c.b1 * w1[channel] + c.b2 * w2[channel] + c.b3 * w3[channel];
            w3[channel] = w2[channel];
            w2[channel] = w1[channel];
            w1[channel] = y;
            pixel[channel] = y;
        }
    }
}

// The same filter down the columns of a row-major buffer of `rows` rows (plus `padding` rows of
// room) and `span` floats a row; every column runs at once, so memory is read row after row.
void blurColumns(float* buffer, int rows, int padding, size_t span, const Coefficients& c) {
    const int total = rows + padding;
    std::vector<float> state(span * 3);
    float* w1 = state.data();
    float* w2 = w1 + span;
    float* w3 = w2 + span;
    const std::vector<float> lastRow(buffer + size_t(rows - 1) * span, buffer + size_t(rows) * span);

    std::copy(buffer, buffer + span, w1);
    std::copy(buffer, buffer + span, w2);
    std::copy(buffer, buffer + span, w3);
    for (int row = 0; row < total; ++row) {
        float* x = buffer + size_t(row) * span;
        const float* input = row < rows ? x : lastRow.data();
        for (size_t index = 0; index < span; ++index) {
            const float w = c.B * input[index] + c.b1 * w1[index] + c.b2 * w2[index] + c.b3 * w3[index];
            w3[index] = w2[index];
            w2[index] = w1[index];
            w1[index] = w;
            x[index] = w;
        }
    }
    const float* end = buffer + size_t(total - 1) * span;
    std::copy(end, end + span, w1);
    std::copy(end, end + span, w2);
    std::copy(end, end + span, w3);
    for (int row = total - 1; row >= 0; --row) {
        float* x = buffer + size_t(row) * span;
        for (size_t index = 0; index < span; ++index) {
            const float y = c.B * x[index] + c.b1 * w1[index] + c.b2 * w2[index] + c.b3 * w3[index];
            w3[index] = w2[index];
            w2[index] = w1[index];
            w1[index] = y;
            x[index] = y;
        }
    }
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

} // namespace

QImage blurred(const QImage& image, double radius) {
    if (image.isNull() || !std::isfinite(radius) || radius < 0.5) {
        return image;
    }
    const QImage::Format format =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            ? image.format()
            : QImage::Format_ARGB32_Premultiplied;
    // Blurring premultiplied values keeps colours from bleeding out of transparent pixels.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = source.width();
    const int height = source.height();
    const Coefficients coefficients = coefficientsFor(radius);
    const int padding = paddingFor(radius);
    const size_t span = size_t(width) * kChannels;

    std::vector<float> buffer(size_t(height + padding) * span);
    if (radius < kRecursiveFromSigma) {
        for (int row = 0; row < height; ++row) {
            const uchar* bytes = source.constScanLine(row);
            std::copy(bytes, bytes + span, buffer.begin() + qsizetype(size_t(row) * span));
        }
        const std::vector<float> kernel = kernelFor(radius);
        convolveRows(buffer.data(), width, height, kernel);
        convolveColumns(buffer.data(), width, height, kernel);
    } else {
        std::vector<float> line(size_t(width + padding) * kChannels);
        for (int row = 0; row < height; ++row) {
            const uchar* bytes = source.constScanLine(row);
            std::copy(bytes, bytes + span, line.begin());
            blurLine(line.data(), width, padding, coefficients);
            std::copy(line.begin(), line.begin() + qsizetype(span),
                      buffer.begin() + qsizetype(size_t(row) * span));
        }
        blurColumns(buffer.data(), height, padding, span, coefficients);
    }

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        return image;
    }
    for (int row = 0; row < height; ++row) {
        uchar* bytes = result.scanLine(row);
        const float* values = buffer.data() + size_t(row) * span;
        for (size_t index = 0; index < span; index += kChannels) {
            // Alpha first bounds the colour values, so the result stays valid premultiplied data.
            // In memory the order is B, G, R, A on little-endian machines and A, R, G, B otherwise.
            const size_t alphaIndex = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
            const float alpha = std::clamp(values[index + alphaIndex], 0.0f, 255.0f);
            for (size_t channel = 0; channel < size_t(kChannels); ++channel) {
                const float value =
                    channel == alphaIndex ? alpha : std::clamp(values[index + channel], 0.0f, alpha);
                bytes[index + channel] = uchar(value + 0.5f);
            }
        }
    }
    return format == QImage::Format_ARGB32_Premultiplied ? result : result.convertToFormat(format);
}

} // namespace GaussianBlur
