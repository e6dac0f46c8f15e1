#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Records, once per user account, the first time each usage milestone happens: the date goes into
// the settings under "com.zentu.funnel." + milestone, and the crash reporter gets a breadcrumb and a
// captured message "funnel." + milestone tagged with the days since installation. Main thread.
class ActivationFunnel {
public:
    enum class Milestone { installed, firstVideoLoaded, firstTagCreated, firstExport, activated };

    // "installed", "first_video_loaded", "first_tag_created", "first_export", "activated".
    static QString textForm(Milestone milestone);
    static QString settingsKey(Milestone milestone);
    // "0", "1-3", "4-7", "8-14", "15-30", "30+".
    static QString dayBucket(qint64 days);

    // True when this call recorded the milestone (its first occurrence). The first "first_export"
    // also records "activated".
    static bool record(Milestone milestone);
    // The stored date; none when absent or not a date.
    static std::optional<QDateTime> date(Milestone milestone);
    // Whole days from the installation to `at`, never below 0; none before "installed" is recorded.
    static std::optional<qint64> installAgeDays(const QDateTime& at);
};
