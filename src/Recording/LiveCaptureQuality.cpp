/*
 * Derives everything a camera capture needs from one of four qualities: stored name, picture size,
 * rate, bitrate, disk use and menu text. The order of all() runs by rising bitrate and carries
 * through fromRaw and supported, whose result preferredIndex then searches. A new quality has to
 * be added to all() as well as to the switches, or it can be neither read back nor offered.
 */
#include "Recording/LiveCaptureQuality.h"

namespace LiveCaptureQualities {

const std::vector<LiveCaptureQuality>& all() {
    static const std::vector<LiveCaptureQuality> qualities = {
        LiveCaptureQuality::p720f30, LiveCaptureQuality::p720f60, LiveCaptureQuality::p1080f30,
        LiveCaptureQuality::p1080f60};
    return qualities;
}

QString rawValue(LiveCaptureQuality quality) {
    switch (quality) {
    case LiveCaptureQuality::p720f30:
        return QStringLiteral("720p30");
    case LiveCaptureQuality::p720f60:
        return QStringLiteral("720p60");
    case LiveCaptureQuality::p1080f30:
        return QStringLiteral("1080p30");
    case LiveCaptureQuality::p1080f60:
        return QStringLiteral("1080p60");
    }
    return {};
}

std::optional<LiveCaptureQuality> fromRaw(const QString& raw) {
    for (LiveCaptureQuality quality : all()) {
        if (rawValue(quality) == raw)
            return quality;
    }
    return std::nullopt;
}

int width(LiveCaptureQuality quality) {
    return height(quality) == 1080 ? 1920 : 1280;
}

int height(LiveCaptureQuality quality) {
    return quality == LiveCaptureQuality::p1080f30 || quality == LiveCaptureQuality::p1080f60 ? 1080 : 720;
}

int frameRate(LiveCaptureQuality quality) {
    return quality == LiveCaptureQuality::p720f60 || quality == LiveCaptureQuality::p1080f60 ? 60 : 30;
}

int videoBitrate(LiveCaptureQuality quality) {
    switch (quality) {
    case LiveCaptureQuality::p720f30:
        return 2'500'000;
    case LiveCaptureQuality::p720f60:
        return 3'500'000;
    case LiveCaptureQuality::p1080f30:
        return 4'000'000;
    case LiveCaptureQuality::p1080f60:
        return 6'000'000;
    }
    return 2'500'000;
}

qint64 bytesPerHour(LiveCaptureQuality quality) {
    // Widened before multiplying: 6,000,000 × 3600 is 21.6 billion, past a 32-bit int. Divided by
    // 8 it gives 2.7 billion bytes.
    return qint64(videoBitrate(quality)) * 3600 / 8;
}

QString label(LiveCaptureQuality quality) {
    return QStringLiteral("%1p \u00B7 %2 fps").arg(height(quality)).arg(frameRate(quality));
}

QString menuTitle(LiveCaptureQuality quality) {
    return label(quality) + QStringLiteral("  (\u2248%1 GB/hour)")
                                .arg(QString::number(double(bytesPerHour(quality)) / 1e9, 'f', 1));
}

int preferredIndex(const std::vector<LiveCaptureQuality>& offered, LiveCaptureQuality wanted) {
    if (offered.empty())
        return -1;
    int best = 0;
    for (int index = 0; index < int(offered.size()); ++index) {
        if (offered[size_t(index)] == wanted)
            return index;
        // Keeps the last entry not above the wanted bitrate. With 720p30 and 1080p30 offered and
        // 720p60 wanted, 2.5 Mbit/s passes against 3.5 and 4 does not, so index 0 is returned.
        if (videoBitrate(offered[size_t(index)]) <= videoBitrate(wanted))
            best = index;
    }
    return best;
}

std::vector<LiveCaptureQuality> supported(const std::vector<Platform::Media::CaptureFormat>& formats) {
    std::vector<LiveCaptureQuality> result;
    for (LiveCaptureQuality quality : all()) {
        const bool fast = frameRate(quality) == 60;
        if (formats.empty()) {
            if (!fast)
                result.push_back(quality);
            continue;
        }
        bool offered = false;
        // One format must satisfy size and rate together: a camera with 1920×1080 at 30 fps and
        // 1280×720 at 60 gets 720p30, 720p60 and 1080p30, but not 1080p60. The 59.0 limit lets in
        // cameras that report 59.94.
        for (const Platform::Media::CaptureFormat& format : formats) {
            if (format.width >= width(quality) && format.height >= height(quality) &&
                (!fast || format.maxFrameRate >= 59.0))
                offered = true;
        }
        if (offered)
            result.push_back(quality);
    }
    return result;
}

} // namespace LiveCaptureQualities
