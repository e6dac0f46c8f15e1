#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The program's web pages, maker and support address, and the one step that opens an address in
// the user's browser or mail program.
namespace ProductLinks {

inline const QString kMakerName = QStringLiteral("Tovaldri");
inline const QString kMakerPage = QStringLiteral("https://tovaldri.com");
inline const QString kTermsOfServicePage = QStringLiteral("https://zentu.app/terms");
inline const QString kPrivacyPolicyPage = QStringLiteral("https://zentu.app/privacy");
inline const QString kSupportAddress = QStringLiteral("support@zentu.app");
inline const QString kWebSite = QStringLiteral("https://zentu.app");

// The release notes page that "Check for Updates…" opens; the setting may name another https page.
inline const QString kReleasesPageKey = QStringLiteral("com.zentu.releasesPage");
inline const QString kDefaultReleasesPage = QStringLiteral("https://zentu.app/releases");
// The releases page from the settings when it is a valid https address, else the default.
QUrl releasesPage();

// "mailto:" + the support address + `query` ("?subject=Zentu%20help").
QString supportMailAddress(const QString& query);

// Makes an address from `text` and, only when that works, opens it with the desktop; an address
// that cannot be made is ignored. When the desktop cannot open it (no browser or mail program), a
// message over the active window shows the address so the user can take it elsewhere. True when
// the address was opened. Main thread.
bool open(const QString& text);

// Where open() sends its addresses; true when opened. The desktop's handler unless replaced
// (tests).
std::function<bool(const QUrl&)>& opener();

} // namespace ProductLinks
