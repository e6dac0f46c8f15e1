#pragma once

#include <QString>

#include <memory>
#include <optional>

// Where the passwords of saved stream feeds live: the desktop's secret store, never a file of ours.
// One password per account (a feed's id) under one service. Main thread.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored password, none when there is none (or the store cannot be reached).
    virtual std::optional<QString> password(const QString& account) = 0;
    // Stores or replaces the password; false (with `error` set) when the store refused or is absent.
    virtual bool writePassword(const QString& account, const QString& password, QString* error) = 0;
    virtual void deletePassword(const QString& account) = 0;

    // The Secret Service (GNOME Keyring, KWallet) through libsecret, service
    // "com.zentu.stream-credentials". There is no plain-text fallback: without a secret service a
    // password is not kept, and the write says so.
    static std::shared_ptr<CredentialStore> secretService();
    // The store the program uses (the Secret Service unless a test put another in place).
    static std::shared_ptr<CredentialStore> shared();
    static void setShared(std::shared_ptr<CredentialStore> store);
};
