/*
 * Builds the program's addresses and passes them to a replaceable opener function. open() parses
 * the text strictly, calls the opener and, when that reports failure, shows the address in a
 * message box.
 */
#include "Utilities/ui/ProductLinks.h"

#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

namespace ProductLinks {

QUrl releasesPage() {
    // A missing setting becomes an empty address, which fails the checks below and leads to the
    // default page.
    const QUrl configured(Platform::UserDefaults::standard().string(kReleasesPageKey).value_or(QString()),
                          QUrl::StrictMode);
    if (configured.isValid() && configured.scheme() == QLatin1String("https") &&
        !configured.host().isEmpty()) {
        return configured;
    }
    return QUrl(kDefaultReleasesPage);
}

QString supportMailAddress(const QString& query) {
    // `query` is appended as it is, so it must bring its own "?" and percent encoding.
    return QStringLiteral("mailto:") + kSupportAddress + query;
}

// Hands out a reference to the one stored function: assigning to it changes where later open()
// calls go.
std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> open = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return open;
}

namespace {

// The address the desktop could not open, in a message whose text can be selected and copied.
void showUnopenedAddress(const QUrl& url) {
    const bool mail = url.scheme() == QLatin1String("mailto");
    // The path of a mailto address is the bare mail address, without scheme or subject.
    const QString address = mail ? url.path() : url.toString();
    QWidget* window = QApplication::activeWindow();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Zentu"),
                                mail ? QStringLiteral("No mail program could be opened.")
                                     : QStringLiteral("No web browser could be opened."),
                                QMessageBox::Ok, window);
    box->setTextFormat(Qt::PlainText);
    // The address on a line of its own, so it is read and copied whole.
    box->setInformativeText(
        (mail ? QStringLiteral("Write to:\n%1") : QStringLiteral("Open this address in a browser:\n%1"))
            .arg(address));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // open() returns at once, so the box outlives this function and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality needs a parent window to block; without one the box blocks the whole
    // application.
    box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}

} // namespace

bool open(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return false;
    }
    // Calling an empty std::function would throw, so an empty opener counts as a failure to open.
    if (opener() && opener()(url)) {
        return true;
    }
    showUnopenedAddress(url);
    return false;
}

} // namespace ProductLinks
