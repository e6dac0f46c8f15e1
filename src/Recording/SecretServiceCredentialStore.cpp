// The only file that sees libsecret (and GLib): the rest of the program knows CredentialStore.
#include "Recording/CredentialStore.h"

#include "Platform/Log.h"

#include <libsecret/secret.h>

namespace {

const char* const kService = "com.zentu.stream-credentials";

const SecretSchema* schema() {
    static const SecretSchema made = {"com.zentu.StreamCredential",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
    return &made;
}

QString takeError(GError*& error) {
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown failure");
    g_clear_error(&error);
    return text;
}

class SecretServiceCredentialStore : public CredentialStore {
public:
    std::optional<QString> password(const QString& account) override {
        GError* error = nullptr;
        const QByteArray id = account.toUtf8();
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", kService, "account",
                                                    id.constData(), nullptr);
        if (error) {
            Platform::Log::info(QStringLiteral("[Zentu.Stream]"),
                                QStringLiteral("the secret store could not be read: ") + takeError(error));
            return std::nullopt;
        }
        if (!secret)
            return std::nullopt;
        const QString text = QString::fromUtf8(secret);
        secret_password_free(secret);
        if (text.isEmpty())
            return std::nullopt;
        return text;
    }

    bool writePassword(const QString& account, const QString& password, QString* errorText) override {
        GError* error = nullptr;
        const QByteArray id = account.toUtf8();
        const QByteArray secret = password.toUtf8();
        const QByteArray label = QStringLiteral("Zentu stream login %1").arg(account).toUtf8();
        const bool stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                       secret.constData(), nullptr, &error, "service",
                                                       kService, "account", id.constData(), nullptr);
        if (stored && !error)
            return true;
        const QString why = takeError(error);
        Platform::Log::info(QStringLiteral("[Zentu.Stream]"),
                            QStringLiteral("could not store the feed password: ") + why);
        if (errorText)
            *errorText = why;
        return false;
    }

    void deletePassword(const QString& account) override {
        GError* error = nullptr;
        const QByteArray id = account.toUtf8();
        secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "account", id.constData(),
                                   nullptr);
        g_clear_error(&error);
    }
};

std::shared_ptr<CredentialStore>& sharedStore() {
    static std::shared_ptr<CredentialStore> store;
    return store;
}

} // namespace

std::shared_ptr<CredentialStore> CredentialStore::secretService() {
    return std::make_shared<SecretServiceCredentialStore>();
}

std::shared_ptr<CredentialStore> CredentialStore::shared() {
    if (!sharedStore())
        sharedStore() = secretService();
    return sharedStore();
}

void CredentialStore::setShared(std::shared_ptr<CredentialStore> store) {
    sharedStore() = std::move(store);
}
