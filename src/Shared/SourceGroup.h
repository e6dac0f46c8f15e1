#pragma once

#include "Shared/JsonCoding.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

// The project's source videos, in play order, on one global timeline: source i starts at the sum of
// the durations of the sources before it. Keys are the videos' absolute URL texts, compared exactly.
struct SourceGroup {
    struct Entry {
        QString sourceKey;
        double duration = 0; // seconds; 0 while the length is not known

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct LocalTime {
        QString key;
        double local = 0;

        friend bool operator==(const LocalTime&, const LocalTime&) = default;
    };

    std::vector<Entry> entries;

    // The key of a video's source: its absolute, fully percent-escaped URL text. Every key of the
    // group, and every lookup of a video in it, is made by this one function.
    static QString keyOf(const QUrl& url);

    bool isEmpty() const { return entries.empty(); }

    // Adds an entry for a new key; for a known key only replaces a duration that is not positive by a
    // positive one.
    void append(const QString& key, double duration);
    QStringList orderedKeys() const;
    std::optional<size_t> index(const QString& key) const;
    // Sum of the durations before the first entry with `key`; none for an unknown key.
    std::optional<double> cumulativeOffset(const QString& key) const;
    // cumulativeOffset + local (not clamped); none for an unknown key.
    std::optional<double> globalTime(const QString& key, double local) const;
    // The source holding a global time and the time inside it; none only for an empty group. A time
    // on a seam belongs to the later source; past the end, the end of the last source.
    std::optional<LocalTime> localTime(double global) const;

    // {"entries": [{"sourceKey": …, "duration": …}, …]}; every key is required on reading.
    QJsonObject toJson() const;
    static SourceGroup fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const SourceGroup&, const SourceGroup&) = default;
};
