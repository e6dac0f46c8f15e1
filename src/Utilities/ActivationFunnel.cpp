#include "Utilities/ActivationFunnel.h"

#include "Platform/CrashReporter.h"
#include "Platform/UserDefaults.h"

using Platform::CrashReporter;

QString ActivationFunnel::textForm(Milestone milestone) {
    switch (milestone) {
    case Milestone::installed:
        return QStringLiteral("installed");
    case Milestone::firstVideoLoaded:
        return QStringLiteral("first_video_loaded");
    case Milestone::firstTagCreated:
        return QStringLiteral("first_tag_created");
    case Milestone::firstExport:
        return QStringLiteral("first_export");
    case Milestone::activated:
        return QStringLiteral("activated");
    }
    return {};
}

QString ActivationFunnel::settingsKey(Milestone milestone) {
    return QStringLiteral("com.zentu.funnel.") + textForm(milestone);
}

QString ActivationFunnel::dayBucket(qint64 days) {
    if (days <= 0) {
        return QStringLiteral("0");
    }
    if (days <= 3) {
        return QStringLiteral("1-3");
    }
    if (days <= 7) {
        return QStringLiteral("4-7");
    }
    if (days <= 14) {
        return QStringLiteral("8-14");
    }
    if (days <= 30) {
        return QStringLiteral("15-30");
    }
    return QStringLiteral("30+");
}

std::optional<QDateTime> ActivationFunnel::date(Milestone milestone) {
    return Platform::UserDefaults::standard().date(settingsKey(milestone));
}

std::optional<qint64> ActivationFunnel::installAgeDays(const QDateTime& at) {
    const std::optional<QDateTime> installed = date(Milestone::installed);
    if (!installed) {
        return std::nullopt;
    }
    const qint64 seconds = installed->secsTo(at);
    return std::max<qint64>(seconds / 86400, 0);
}

bool ActivationFunnel::record(Milestone milestone) {
    if (date(milestone)) {
        return false;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Platform::UserDefaults::standard().set(settingsKey(milestone), now);
    const std::optional<qint64> days = installAgeDays(now);
    const QString text = textForm(milestone);

    CrashReporter& reporter = CrashReporter::shared();
    CrashReporter::Breadcrumb breadcrumb;
    breadcrumb.level = CrashReporter::Level::info;
    breadcrumb.category = QStringLiteral("funnel");
    breadcrumb.message = text;
    if (days) {
        breadcrumb.data.insert(QStringLiteral("days_since_install"), *days);
    }
    reporter.addBreadcrumb(breadcrumb);
    reporter.captureMessage(QStringLiteral("funnel.") + text, CrashReporter::Level::info,
                            [&](CrashReporter::Scope& scope) {
                                scope.setTag(QStringLiteral("funnel_milestone"), text);
                                if (days) {
                                    scope.setTag(QStringLiteral("days_since_install"), dayBucket(*days));
                                    scope.setExtra(QStringLiteral("days_since_install_exact"), *days);
                                }
                            });
    if (milestone == Milestone::firstExport) {
        record(Milestone::activated);
    }
    return true;
}
