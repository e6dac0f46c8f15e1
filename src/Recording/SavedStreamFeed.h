#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class CredentialStore;

// A network camera or stream address kept for later captures: a name, the address (never with a
// login in it), the login's user name, and when a capture last started from it. Its password lives
// in the secret store under the feed's id, never here.
struct SavedStreamFeed {
    QUuid id;
    QString name;
    QString urlString;
    QString username;
    std::optional<QDateTime> lastUsedAt;
    // The user allowed this camera's password to go as a Basic login over plain rtsp://, readable
    // on the network. Off for feeds stored before it existed.
    bool allowsBasicOverPlainRTSP = false;

    friend bool operator==(const SavedStreamFeed&, const SavedStreamFeed&) = default;

    // The list's second line: "RTSP · cam.local:554"; never the login.
    QString displaySubtitle() const;
    // An rtsp, rtsps, http or https address with a host.
    static bool isPlayableURL(const QString& text);
    // The id as the defaults and the secret store know it (36 characters, upper case).
    QString idText() const;
};

// The saved feeds, kept as one compact JSON array under "ZentuSavedStreamFeeds", and their
// passwords in the secret store. No memory of its own: each operation reads, changes and writes the
// whole list. A stored element that cannot be read is skipped (and logged), never the others; the
// rest of the list is written back as read. Main thread.
namespace SavedStreamFeedStore {
std::vector<SavedStreamFeed> all();
// Inserts or replaces the feed (by id, in place). A login written into its address moves out: the
// address is kept without it, its user name fills an empty `username` and its password an absent
// `password`. `password`: none keeps the stored one, empty removes it, a text stores it. False, with
// `error`, when the password could not be stored (the feed itself is saved all the same).
bool save(SavedStreamFeed feed, std::optional<QString> password, QString* error = nullptr);
void remove(const QUuid& id);
void markUsed(const QUuid& id);
std::optional<SavedStreamFeed> mostRecentlyUsed();
std::optional<QString> password(const QUuid& id);
} // namespace SavedStreamFeedStore
