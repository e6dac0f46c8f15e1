// Saved stream feeds: the list in the defaults, passwords only in the secret store (a fake here,
// one that refuses for the failure), logins moved out of addresses, and one bad entry that does
// not cost the others.

#include "Recording/SavedStreamFeed.h"
#include "Platform/UserDefaults.h"
#include "Recording/CredentialStore.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

class FakeCredentialStore : public CredentialStore {
public:
    bool refuses = false;
    QMap<QString, QString> items;
    std::optional<QString> password(const QString& account) override {
        if (!items.contains(account))
            return std::nullopt;
        return items.value(account);
    }
    bool writePassword(const QString& account, const QString& password, QString* error) override {
        if (refuses) {
            if (error)
                *error = QStringLiteral("The keyring is locked.");
            return false;
        }
        items.insert(account, password);
        return true;
    }
    void deletePassword(const QString& account) override { items.remove(account); }
};

class SavedStreamFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::UserDefaults::standard().remove(QStringLiteral("ZentuSavedStreamFeeds"));
        CredentialStore::setShared(store);
    }
    void TearDown() override { CredentialStore::setShared(nullptr); }
    QString storedJSON() const {
        return QString::fromUtf8(Platform::UserDefaults::standard()
                                     .data(QStringLiteral("ZentuSavedStreamFeeds"))
                                     .value_or(QByteArray()));
    }
    std::shared_ptr<FakeCredentialStore> store = std::make_shared<FakeCredentialStore>();
};

SavedStreamFeed feed(const QString& name, const QString& url, const QString& user = {}) {
    return SavedStreamFeed{QUuid::createUuid(), name, url, user, std::nullopt};
}

} // namespace

TEST_F(SavedStreamFeedTest, PasswordsGoToTheSecretStoreAndNeverIntoTheList) {
    SavedStreamFeed centre = feed(QStringLiteral("Centre camera"),
                                  QStringLiteral("rtsp://cam.local:554/live"), QStringLiteral("coach"));
    ASSERT_TRUE(SavedStreamFeedStore::save(centre, QStringLiteral("s3cret")));
    EXPECT_EQ(SavedStreamFeedStore::password(centre.id), QStringLiteral("s3cret"));
    EXPECT_EQ(store->items.keys(), QStringList{centre.idText()});
    EXPECT_FALSE(storedJSON().contains(QStringLiteral("s3cret")));

    // None keeps the stored password, empty removes it; the list keeps its order on replace.
    SavedStreamFeed wide = feed(QStringLiteral("Wide"), QStringLiteral("https://example.com/live.m3u8"));
    SavedStreamFeedStore::save(wide, std::nullopt);
    centre.name = QStringLiteral("Main camera");
    SavedStreamFeedStore::save(centre, std::nullopt);
    EXPECT_EQ(SavedStreamFeedStore::password(centre.id), QStringLiteral("s3cret"));
    std::vector<SavedStreamFeed> all = SavedStreamFeedStore::all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, QStringLiteral("Main camera"));
    SavedStreamFeedStore::save(centre, QString());
    EXPECT_FALSE(SavedStreamFeedStore::password(centre.id));

    SavedStreamFeedStore::remove(wide.id);
    EXPECT_EQ(SavedStreamFeedStore::all().size(), 1u);
}

TEST_F(SavedStreamFeedTest, ALoginTypedIntoTheAddressMovesToTheUserNameAndTheSecretStore) {
    SavedStreamFeed typed =
        feed(QStringLiteral("Gate"), QStringLiteral("rtsp://coach:p%40ss@gate.local/stream"));
    ASSERT_TRUE(SavedStreamFeedStore::save(typed, std::nullopt));
    const SavedStreamFeed saved = SavedStreamFeedStore::all().at(0);
    EXPECT_EQ(saved.urlString, QStringLiteral("rtsp://gate.local/stream"));
    EXPECT_EQ(saved.username, QStringLiteral("coach"));
    EXPECT_EQ(SavedStreamFeedStore::password(typed.id), QStringLiteral("p@ss"));
    EXPECT_FALSE(storedJSON().contains(QStringLiteral("p%40ss")));
    EXPECT_FALSE(storedJSON().contains(QStringLiteral("p@ss")));
    EXPECT_EQ(saved.displaySubtitle(), QStringLiteral("RTSP · gate.local"));
}

TEST_F(SavedStreamFeedTest, AFailedPasswordStoreIsToldAndTheFeedIsStillKept) {
    store->refuses = true;
    QString error;
    const SavedStreamFeed gate =
        feed(QStringLiteral("Gate"), QStringLiteral("rtsp://gate.local/stream"), QStringLiteral("coach"));
    EXPECT_FALSE(SavedStreamFeedStore::save(gate, QStringLiteral("s3cret"), &error));
    EXPECT_EQ(error, QStringLiteral("The keyring is locked."));
    ASSERT_EQ(SavedStreamFeedStore::all().size(), 1u);
    EXPECT_FALSE(storedJSON().contains(QStringLiteral("s3cret"))); // no plain-text fallback
}

TEST_F(SavedStreamFeedTest, OneBadStoredEntryNeverWipesTheOthers) {
    const QString good =
        QStringLiteral(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Good",)"
                       R"("urlString":"rtsp://a.local/x","username":"","lastUsedAt":700000000})");
    const QString bad =
        QStringLiteral(R"({"id":"not-a-uuid","name":"Bad","urlString":"rtsp://b","username":""})");
    Platform::UserDefaults::standard().set(QStringLiteral("ZentuSavedStreamFeeds"),
                                           QStringLiteral("[%1,%2]").arg(good, bad).toUtf8());
    const std::vector<SavedStreamFeed> all = SavedStreamFeedStore::all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, QStringLiteral("Good"));
    EXPECT_EQ(SavedStreamFeedStore::mostRecentlyUsed()->name, QStringLiteral("Good"));
    // Saving another keeps the readable one.
    SavedStreamFeedStore::save(feed(QStringLiteral("New"), QStringLiteral("rtsp://c.local/y")), std::nullopt);
    EXPECT_EQ(SavedStreamFeedStore::all().size(), 2u);
}

TEST_F(SavedStreamFeedTest, TheBasicLoginAllowanceIsKeptWithTheFeedAndOffForOldEntries) {
    // An entry stored before the allowance existed reads as not allowed; a wrong type is unreadable.
    const QString old = QStringLiteral(R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Old",)"
                                       R"("urlString":"rtsp://a.local/x","username":"coach"})");
    const QString wrong = QStringLiteral(
        R"({"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Wrong","urlString":"rtsp://b",)"
        R"("username":"","allowsBasicOverPlainRTSP":"yes"})");
    Platform::UserDefaults::standard().set(QStringLiteral("ZentuSavedStreamFeeds"),
                                           QStringLiteral("[%1,%2]").arg(old, wrong).toUtf8());
    std::vector<SavedStreamFeed> all = SavedStreamFeedStore::all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].allowsBasicOverPlainRTSP);

    all[0].allowsBasicOverPlainRTSP = true;
    SavedStreamFeedStore::save(all[0], std::nullopt);
    EXPECT_TRUE(SavedStreamFeedStore::all().at(0).allowsBasicOverPlainRTSP);
    EXPECT_TRUE(storedJSON().contains(QStringLiteral(R"("allowsBasicOverPlainRTSP":true)")));
    all[0].allowsBasicOverPlainRTSP = false;
    SavedStreamFeedStore::save(all[0], std::nullopt);
    EXPECT_FALSE(SavedStreamFeedStore::all().at(0).allowsBasicOverPlainRTSP);
}

TEST(SavedStreamFeedValues, PlayableAddresses) {
    struct Case {
        const char* text;
        bool playable;
    };
    const Case cases[] = {{"rtsp://cam.local/live", true}, {" RTSPS://cam.local ", true},
                          {"https://x.org/a.m3u8", true},  {"ftp://x.org/a", false},
                          {"cam.local/live", false},       {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(SavedStreamFeed::isPlayableURL(QString::fromUtf8(c.text)), c.playable) << c.text;
}

// The real Secret Service: run where one answers (scripts/secret-service-test starts gnome-keyring in a
// private D-Bus session); skipped elsewhere.
TEST(SecretServiceCredentialStore, StoresReadsAndRemovesAPassword) {
    if (qEnvironmentVariable("ZENTU_SECRET_SERVICE_TEST") != QLatin1String("1"))
        GTEST_SKIP() << "needs a Secret Service (scripts/secret-service-test)";
    const std::shared_ptr<CredentialStore> store = CredentialStore::secretService();
    const QString account = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QString error;
    ASSERT_TRUE(store->writePassword(account, QStringLiteral("s3cret ü"), &error)) << error.toStdString();
    EXPECT_EQ(store->password(account), QStringLiteral("s3cret ü"));
    ASSERT_TRUE(store->writePassword(account, QStringLiteral("other"), &error));
    EXPECT_EQ(store->password(account), QStringLiteral("other"));
    store->deletePassword(account);
    EXPECT_FALSE(store->password(account));
}
