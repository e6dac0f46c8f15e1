#pragma once

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace Platform {

// Typed settings over QSettings (a JSON file in the user's config folder, each value stored with its type). A
// stored value of the wrong type reads as absent, so the registered default (if any) applies. Main thread.
class UserDefaults {
public:
    // The program's settings; under tests, inside ZENTU_HOME.
    static UserDefaults& standard();
    // Settings stored in `filePath` (tests, tools).
    explicit UserDefaults(const QString& filePath);

    void registerDefaults(const QVariantMap& defaults);

    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    // The raw stored value, or the registered default; invalid when neither exists.
    QVariant object(const QString& key) const;

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool contains(const QString& key) const;
    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_defaults;
};

} // namespace Platform
