#include "Recording/LiveSourceChoice.h"

StreamAddress StreamAddress::parse(const QString& text, const QString& username, const QString& password) {
    StreamAddress result;
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty())
        return result;
    RTSPCredentials login{username, password};
    if (login.username.isEmpty())
        login.username = url.userName(QUrl::FullyDecoded);
    if (login.password.isEmpty())
        login.password = url.password(QUrl::FullyDecoded);
    url.setUserInfo(QString());
    result.url = url;
    if (!login.isEmpty())
        result.credentials = login;
    return result;
}
