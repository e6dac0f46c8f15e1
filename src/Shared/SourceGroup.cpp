#include "Shared/SourceGroup.h"

#include <cmath>

QString SourceGroup::keyOf(const QUrl& url) {
    return JsonCoding::urlString(url);
}

void SourceGroup::append(const QString& key, double duration) {
    for (Entry& entry : entries) {
        if (entry.sourceKey == key) {
            if (entry.duration <= 0 && duration > 0) {
                entry.duration = duration;
            }
            return;
        }
    }
    entries.push_back({key, duration});
}

QStringList SourceGroup::orderedKeys() const {
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(entries.size()));
    for (const Entry& entry : entries) {
        keys.append(entry.sourceKey);
    }
    return keys;
}

std::optional<size_t> SourceGroup::index(const QString& key) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].sourceKey == key) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<double> SourceGroup::cumulativeOffset(const QString& key) const {
    double offset = 0;
    for (const Entry& entry : entries) {
        if (entry.sourceKey == key) {
            return offset;
        }
        offset += entry.duration;
    }
    return std::nullopt;
}

std::optional<double> SourceGroup::globalTime(const QString& key, double local) const {
    const std::optional<double> offset = cumulativeOffset(key);
    if (!offset) {
        return std::nullopt;
    }
    return *offset + local;
}

std::optional<SourceGroup::LocalTime> SourceGroup::localTime(double global) const {
    if (entries.empty()) {
        return std::nullopt;
    }
    double t = (std::isnan(global) || global < 0) ? 0.0 : global;
    if (t < entries[0].duration || entries.size() == 1) {
        return LocalTime{entries[0].sourceKey, std::min(entries[0].duration, t)};
    }
    for (size_t i = 1; i < entries.size(); ++i) {
        t -= entries[i - 1].duration;
        if (t < entries[i].duration) {
            return LocalTime{entries[i].sourceKey, t};
        }
    }
    const Entry& last = entries.back();
    return LocalTime{last.sourceKey, std::min(last.duration, t)};
}

QJsonObject SourceGroup::toJson() const {
    QJsonArray array;
    for (const Entry& entry : entries) {
        array.append(QJsonObject{{QStringLiteral("sourceKey"), entry.sourceKey},
                                 {QStringLiteral("duration"),
                                  JsonCoding::finiteNumber(entry.duration, QStringLiteral("duration"))}});
    }
    return {{QStringLiteral("entries"), array}};
}

SourceGroup SourceGroup::fromJson(const QJsonValue& value, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    SourceGroup group;
    group.entries = JsonCoding::decodeArray<Entry>(
        reader.array(QStringLiteral("entries")), reader.pathOf(QStringLiteral("entries")),
        [](const QJsonValue& v, const QString& p) {
            const JsonCoding::ObjectReader entry(v, p);
            return Entry{entry.string(QStringLiteral("sourceKey")), entry.number(QStringLiteral("duration"))};
        });
    return group;
}
