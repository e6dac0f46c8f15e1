#include "Recording/SavedStreamFeed.h"

#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "Recording/CredentialStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {
const QString kFeedsKey = QStringLiteral("ZentuSavedStreamFeeds");
const QString kAllowsBasicKey = QStringLiteral("allowsBasicOverPlainRTSP");
// Dates are seconds since 2001-01-01 00:00:00 UTC.
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

std::optional<SavedStreamFeed> decodeFeed(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue url = object.value(QStringLiteral("urlString"));
    const QJsonValue username = object.value(QStringLiteral("username"));
    if (!value.isObject() || !id.isString() || !name.isString() || !url.isString() || !username.isString())
        return std::nullopt;
    SavedStreamFeed feed;
    feed.id = QUuid::fromString(id.toString());
    if (feed.id.isNull())
        return std::nullopt;
    feed.name = name.toString();
    feed.urlString = url.toString();
    feed.username = username.toString();
    const QJsonValue used = object.value(QStringLiteral("lastUsedAt"));
    if (used.isDouble())
        feed.lastUsedAt = kReferenceDate.addMSecs(qint64(used.toDouble() * 1000.0));
    else if (!used.isUndefined() && !used.isNull())
        return std::nullopt;
    const QJsonValue basic = object.value(kAllowsBasicKey);
    if (basic.isBool())
        feed.allowsBasicOverPlainRTSP = basic.toBool();
    else if (!basic.isUndefined())
        return std::nullopt;
    return feed;
}

void write(const std::vector<SavedStreamFeed>& feeds) {
    QJsonArray array;
    for (const SavedStreamFeed& feed : feeds) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), feed.idText());
        object.insert(QStringLiteral("name"), feed.name);
        object.insert(QStringLiteral("urlString"), feed.urlString);
        object.insert(QStringLiteral("username"), feed.username);
        if (feed.lastUsedAt)
            object.insert(QStringLiteral("lastUsedAt"),
                          double(kReferenceDate.msecsTo(*feed.lastUsedAt)) / 1000.0);
        if (feed.allowsBasicOverPlainRTSP)
            object.insert(kAllowsBasicKey, true);
        array.append(object);
    }
    Platform::UserDefaults::standard().set(kFeedsKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}
} // namespace

QString SavedStreamFeed::idText() const {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool SavedStreamFeed::isPlayableURL(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("rtsp") || scheme == QLatin1String("rtsps") ||
           scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString SavedStreamFeed::displaySubtitle() const {
    const QUrl url(urlString.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return urlString;
    QString subtitle = url.scheme().toUpper() + QStringLiteral(" · ") + url.host();
    if (url.port() >= 0)
        subtitle += QLatin1Char(':') + QString::number(url.port());
    return subtitle;
}

namespace SavedStreamFeedStore {

std::vector<SavedStreamFeed> all() {
    std::vector<SavedStreamFeed> feeds;
    const std::optional<QByteArray> data = Platform::UserDefaults::standard().data(kFeedsKey);
    if (!data)
        return feeds;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (!document.isArray()) {
        Platform::Log::info(QStringLiteral("[Zentu.Stream]"),
                            QStringLiteral("saved feeds could not be read: ") + error.errorString());
        return feeds;
    }
    int skipped = 0;
    for (const QJsonValue& value : document.array()) {
        if (std::optional<SavedStreamFeed> feed = decodeFeed(value))
            feeds.push_back(*feed);
        else
            ++skipped;
    }
    if (skipped > 0)
        Platform::Log::info(QStringLiteral("[Zentu.Stream]"),
                            QStringLiteral("saved feeds: %1 unreadable entr%2 skipped")
                                .arg(skipped)
                                .arg(skipped == 1 ? QStringLiteral("y") : QStringLiteral("ies")));
    return feeds;
}

bool save(SavedStreamFeed feed, std::optional<QString> password, QString* error) {
    QUrl url(feed.urlString.trimmed(), QUrl::StrictMode);
    if (url.isValid() && (!url.userName().isEmpty() || !url.password().isEmpty())) {
        if (feed.username.isEmpty())
            feed.username = url.userName(QUrl::FullyDecoded);
        if (!password && !url.password().isEmpty())
            password = url.password(QUrl::FullyDecoded);
        url.setUserInfo(QString());
        feed.urlString = url.toString();
    }
    std::vector<SavedStreamFeed> feeds = all();
    const auto existing =
        std::find_if(feeds.begin(), feeds.end(), [&](const auto& f) { return f.id == feed.id; });
    if (existing != feeds.end())
        *existing = feed;
    else
        feeds.push_back(feed);
    write(feeds);
    if (!password)
        return true;
    const std::shared_ptr<CredentialStore> store = CredentialStore::shared();
    if (password->isEmpty()) {
        store->deletePassword(feed.idText());
        return true;
    }
    return store->writePassword(feed.idText(), *password, error);
}

void remove(const QUuid& id) {
    std::vector<SavedStreamFeed> feeds = all();
    std::erase_if(feeds, [&](const SavedStreamFeed& feed) { return feed.id == id; });
    write(feeds);
    SavedStreamFeed probe;
    probe.id = id;
    CredentialStore::shared()->deletePassword(probe.idText());
}

void markUsed(const QUuid& id) {
    std::vector<SavedStreamFeed> feeds = all();
    const auto found = std::find_if(feeds.begin(), feeds.end(), [&](const auto& f) { return f.id == id; });
    if (found == feeds.end())
        return;
    found->lastUsedAt = QDateTime::currentDateTimeUtc();
    write(feeds);
}

std::optional<SavedStreamFeed> mostRecentlyUsed() {
    std::optional<SavedStreamFeed> best;
    for (const SavedStreamFeed& feed : all()) {
        if (feed.lastUsedAt && (!best || *feed.lastUsedAt > *best->lastUsedAt))
            best = feed;
    }
    return best;
}

std::optional<QString> password(const QUuid& id) {
    SavedStreamFeed probe;
    probe.id = id;
    return CredentialStore::shared()->password(probe.idText());
}

} // namespace SavedStreamFeedStore
