/*
 * Chooses the releases page, builds the support mail address and opens links through one
 * replaceable function, which by default hands them to the desktop.
 */
#include "App/ProductLinks.h"

#include "Platform/UserDefaults.h"

#include <QDesktopServices>

namespace ProductLinks {

QUrl releasesPage() {
    const QUrl configured(Platform::UserDefaults::standard().string(kReleasesPageKey).value_or(QString()),
                          QUrl::StrictMode);
    // A configured address is used only with the https scheme and a host; a plain http one gets
    // the default page.
    if (configured.isValid() && configured.scheme() == QLatin1String("https") &&
        !configured.host().isEmpty()) {
        return configured;
    }
    return QUrl(kDefaultReleasesPage);
}

QString supportMailAddress(const QString& query) {
    return QStringLiteral("mailto:") + kSupportAddress + query;
}

std::function<void(const QUrl&)>& opener() {
    static std::function<void(const QUrl&)> open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

void open(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // Relative text such as "help/page" parses as valid but has no scheme, so nothing is opened.
    if (!url.isValid() || url.scheme().isEmpty()) {
        return;
    }
    if (opener()) {
        opener()(url);
    }
}

} // namespace ProductLinks
