/*
 * Keeps typed settings in one JSON file through QSettings, using a registered custom format whose
 * read and write functions box each value with a tag for its type. A typed getter hands its
 * converter to typedRead, which tries the stored value first and the registered default second.
 * Defaults live in memory beside the QSettings object and are never written to the file. Changes
 * go straight to QSettings, which writes them on sync, from the event loop or on destruction.
 */
#include "Platform/UserDefaults.h"

#include "Platform/StandardPaths.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>

namespace Platform {
namespace {

// With ZENTU_HOME set to /tmp/t the file is /tmp/t/.config/Zentu/Zentu.json; when the variable is
// unset or empty, the platform's generic config folder takes the place of /tmp/t/.config.
QString standardSettingsPath() {
    const QByteArray relocatedHome = qgetenv("ZENTU_HOME");
    const QString configRoot = relocatedHome.isEmpty()
                                   ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                   : QString::fromUtf8(relocatedHome) + QStringLiteral("/.config");
    return configRoot + QStringLiteral("/Zentu/Zentu.json");
}

// Settings are kept as JSON with each value's type beside it, so a value reads back with the type
// it was written with (INI would turn every scalar into text).
QJsonValue encodeValue(const QVariant& value) {
    // The box holds exactly one entry, whose key names the type and whose value carries the
    // content, so an int 42 becomes {"int": "42"}. decodeValue rejects a box of any other size, so
    // a new type needs a matching branch there.
    QJsonObject box;
    switch (value.typeId()) {
    case QMetaType::Bool:
        box.insert("bool", value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Whole numbers are written as text because a JSON number read as a double is exact only
        // up to 2^53, while text keeps every digit of a qint64.
        box.insert("int", QString::number(value.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        box.insert("real", value.toDouble());
        break;
    case QMetaType::QString:
        box.insert("string", value.toString());
        break;
    case QMetaType::QStringList:
        box.insert("strings", QJsonArray::fromStringList(value.toStringList()));
        break;
    case QMetaType::QByteArray:
        // JSON has no byte type, so the bytes travel as Base64, which is plain ASCII and survives
        // the Latin-1 conversions both ways.
        box.insert("data", QString::fromLatin1(value.toByteArray().toBase64()));
        break;
    case QMetaType::QDateTime:
        // Converting to UTC fixes the instant whatever zone the file is later read in: 12:00 at
        // +02:00 is written as 10:00 with a Z, and reads back as a UTC time.
        box.insert("date", value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
        break;
    default:
        box.insert("json", QJsonValue::fromVariant(value));
        break;
    }
    return box;
}

// Undoes encodeValue. The tag and the JSON kind must agree, so {"bool": 1} gives an invalid
// QVariant instead of a guessed true.
QVariant decodeValue(const QJsonValue& json) {
    const QJsonObject box = json.toObject();
    if (box.size() != 1)
        return {};
    const QString type = box.begin().key();
    const QJsonValue value = box.begin().value();
    if (type == QLatin1String("bool") && value.isBool())
        return value.toBool();
    if (type == QLatin1String("int") && value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        // Every integer kind comes back as qint64, so a value set as Int has type LongLong once it
        // is reloaded. Text that is not a number, or does not fit 64 bits, counts as invalid.
        return ok ? QVariant(number) : QVariant();
    }
    if (type == QLatin1String("real") && value.isDouble())
        return value.toDouble();
    if (type == QLatin1String("string") && value.isString())
        return value.toString();
    if (type == QLatin1String("strings") && value.isArray()) {
        QStringList list;
        for (const QJsonValue& item : value.toArray()) {
            // One item that is not a string voids the whole list, so a caller never gets a
            // shortened one.
            if (!item.isString())
                return {};
            list << item.toString();
        }
        return list;
    }
    if (type == QLatin1String("data") && value.isString())
        return QByteArray::fromBase64(value.toString().toLatin1());
    if (type == QLatin1String("date") && value.isString()) {
        const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    if (type == QLatin1String("json"))
        return value.toVariant();
    return {};
}

// Returning false makes QSettings report a format error. A single entry that cannot be decoded is
// only skipped, so its key reads as absent and the default applies.
bool readJsonSettings(QIODevice& device, QSettings::SettingsMap& map) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(device.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QVariant value = decodeValue(it.value());
        if (value.isValid())
            map.insert(it.key(), value);
    }
    return true;
}

bool writeJsonSettings(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject root;
    for (auto it = map.begin(); it != map.end(); ++it)
        root.insert(it.key(), encodeValue(it.value()));
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // A short write counts as a failure, which is why the byte count is compared and not just
    // checked for an error.
    return device.write(bytes) == bytes.size();
}

QSettings::Format jsonFormat() {
    // Each registerFormat call takes another of QSettings' limited custom format slots, so the
    // static makes it happen once per process.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJsonSettings, writeJsonSettings);
    return format;
}

// The type is checked before converting because QVariant::toBool would also accept numbers and
// text, turning "abc" into true.
std::optional<bool> toBool(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return std::nullopt;
}

// All four integer kinds are accepted because a value may still have the type it was set or
// registered with, or be the LongLong that decodeValue yields.
std::optional<qint64> toInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// Whole numbers are accepted too, so a default registered as 2 reads as 2.0. NaN and infinities
// count as absent, which spares callers a check of their own.
std::optional<double> toReal(const QVariant& value) {
    double number = 0;
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        number = value.toDouble();
        ok = true;
        break;
    default:
        break;
    }
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

UserDefaults& UserDefaults::standard() {
    // Built on the first call, so ZENTU_HOME must be set before then; a later change has no effect
    // on this object.
    static UserDefaults defaults(standardSettingsPath());
    return defaults;
}

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, jsonFormat())) {}

// A later registration replaces an earlier one for the same key and leaves the other keys alone.
void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_defaults.insert(it.key(), it.value());
}

// Unlike the typed getters, this returns a stored value of whatever type, even where a getter
// would pass over it for the default.
QVariant UserDefaults::object(const QString& key) const {
    const QVariant stored = m_settings->value(key);
    if (stored.isValid())
        return stored;
    return m_defaults.value(key);
}

namespace {
// Reads the stored value with `convert`; a stored value of the wrong type falls back to the default.
template <typename T, typename Convert>
std::optional<T> typedRead(const QSettings& settings, const QVariantMap& defaults, const QString& key,
                           Convert convert) {
    // With "abc" stored and 5 registered, integer() fails to convert the text and returns 5. A
    // default of the wrong type gives nullopt, as does having neither value.
    const QVariant stored = settings.value(key);
    if (stored.isValid()) {
        if (std::optional<T> value = convert(stored))
            return value;
    }
    const QVariant fallback = defaults.value(key);
    if (fallback.isValid())
        return convert(fallback);
    return std::nullopt;
}
} // namespace

std::optional<QString> UserDefaults::string(const QString& key) const {
    return typedRead<QString>(*m_settings, m_defaults, key,
                              [](const QVariant& value) -> std::optional<QString> {
                                  if (value.typeId() == QMetaType::QString)
                                      return value.toString();
                                  return std::nullopt;
                              });
}

std::optional<bool> UserDefaults::boolean(const QString& key) const {
    return typedRead<bool>(*m_settings, m_defaults, key, toBool);
}

std::optional<qint64> UserDefaults::integer(const QString& key) const {
    return typedRead<qint64>(*m_settings, m_defaults, key, toInteger);
}

std::optional<double> UserDefaults::real(const QString& key) const {
    return typedRead<double>(*m_settings, m_defaults, key, toReal);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    return typedRead<QByteArray>(*m_settings, m_defaults, key,
                                 [](const QVariant& value) -> std::optional<QByteArray> {
                                     if (value.typeId() == QMetaType::QByteArray)
                                         return value.toByteArray();
                                     return std::nullopt;
                                 });
}

std::optional<QStringList> UserDefaults::stringList(const QString& key) const {
    return typedRead<QStringList>(*m_settings, m_defaults, key,
                                  [](const QVariant& value) -> std::optional<QStringList> {
                                      if (value.typeId() == QMetaType::QStringList)
                                          return value.toStringList();
                                      return std::nullopt;
                                  });
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const {
    return typedRead<QDateTime>(
        *m_settings, m_defaults, key, [](const QVariant& value) -> std::optional<QDateTime> {
            if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
                return value.toDateTime();
            return std::nullopt;
        });
}

// An invalid QVariant means "no value": the key is removed, and reads show the registered default
// again.
void UserDefaults::set(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        remove(key);
        return;
    }
    m_settings->setValue(key, value);
}

// QSettings also removes the keys below this one, so removing "a" takes "a/b" with it.
void UserDefaults::remove(const QString& key) {
    m_settings->remove(key);
}

// Looks at stored values only; a key that has just a registered default gives false.
bool UserDefaults::contains(const QString& key) const {
    return m_settings->contains(key);
}

// Writes pending changes and picks up those made to the file by other processes.
void UserDefaults::sync() {
    m_settings->sync();
}

} // namespace Platform
