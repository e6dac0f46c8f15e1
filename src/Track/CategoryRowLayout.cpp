#include "Track/CategoryRowLayout.h"

#include <algorithm>
#include <numeric>

namespace CategoryRowLayout {

std::optional<std::vector<QRectF>> frames(const std::vector<Marker>& markers, double durationSeconds,
                                          QSizeF container) {
    const double width = container.width();
    if (durationSeconds <= 0 || width <= 0) {
        return std::nullopt;
    }
    const double height = 0.6 * container.height();
    std::vector<QRectF> result;
    result.reserve(markers.size());
    for (const Marker& marker : markers) {
        const double x = marker.start / durationSeconds * width;
        const double w = std::max(marker.duration.value_or(1.0) * width / durationSeconds, 8.0);
        result.emplace_back(x, (container.height() - height) * 0.5, w, height);
    }
    resolveOverlaps(result, container.height());
    return result;
}

void resolveOverlaps(std::vector<QRectF>& frames, double containerHeight) {
    if (frames.size() < 2) {
        return;
    }
    std::vector<size_t> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return frames[a].x() < frames[b].x(); });
    for (size_t k = 1; k < order.size(); ++k) {
        const QRectF& previous = frames[order[k - 1]];
        QRectF& next = frames[order[k]];
        if (next.x() < previous.x() + previous.width()) {
            const double h = next.height();
            const double mid = (containerHeight - h) * 0.5;
            next.moveTop(previous.y() <= mid ? mid + h * 0.5 : mid - h * 0.5);
        }
    }
}

double time(double x, double width, double durationSeconds) {
    return width > 0 ? x / width * durationSeconds : 0;
}

} // namespace CategoryRowLayout
