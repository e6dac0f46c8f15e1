#include "Track/InstanceBoxText.h"

#include "Tagging/VideoTag.h"

#include <cmath>
#include <cstdint>

namespace InstanceBoxText {

QString formatTimeWithTenths(double seconds) {
    if (!std::isfinite(seconds)) {
        return QStringLiteral("--");
    }
    const double snapped = std::round(seconds * 600) / 600; // media times are on the 1/600 s grid
    const auto whole = static_cast<std::int64_t>(snapped);
    const auto tenths = static_cast<int>(static_cast<std::int64_t>(snapped * 10) % 10);
    if (whole < 3600) {
        return QString::asprintf("%d:%02d.%d", int(whole / 60), int(whole % 60), tenths);
    }
    return QString::asprintf("%d:%02d:%02d.%d", int(whole / 3600), int(whole / 60 % 60), int(whole % 60),
                             tenths);
}

QString formatSmartTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        return QStringLiteral("00:00");
    }
    const auto whole = static_cast<std::int64_t>(seconds);
    if (whole < 3600) {
        return QString::asprintf("%02d:%02d", int(whole / 60), int(whole % 60));
    }
    return QString::asprintf("%d:%02d:%02d", int(whole / 3600), int(whole / 60 % 60), int(whole % 60));
}

QString displayText(int sequenceNumber, const QStringList& labelNames) {
    const QString number = QString::number(sequenceNumber);
    return labelNames.isEmpty() ? number
                                : number + QStringLiteral(" | ") + labelNames.join(QStringLiteral(", "));
}

QStringList labelNames(const VideoTag& tag) {
    QStringList names;
    for (const AssignedTagLabel& label : tag.appliedLabels) {
        names << label.labelNameSnapshot;
    }
    return names;
}

QString tooltip(const QString& rowLabel, const VideoTag& tag) {
    const QString duration = tag.duration ? formatTimeWithTenths(*tag.duration) : QStringLiteral("Instant");
    return rowLabel + QStringLiteral("\nTime: ") + formatTimeWithTenths(tag.timestamp) +
           QStringLiteral("\nDuration: ") + duration + QStringLiteral("\n") + tag.notes;
}

std::optional<TrackDragChord> chord(Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (held == Qt::ControlModifier) {
        return TrackDragChord::toStack;
    }
    if (held == (Qt::ControlModifier | Qt::AltModifier)) {
        return TrackDragChord::copyToRow;
    }
    if (held == (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) {
        return TrackDragChord::slide;
    }
    return std::nullopt;
}

} // namespace InstanceBoxText
