#pragma once

#include "Platform/MediaTime.h"
#include "Tagging/AssignedTagLabel.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

// One tagged moment or stretch of a source video. Times are seconds on that video (its own local
// time, not a project's global timeline). `notes` is made of segments joined by " | "; segments that
// begin with one of `noteMetadataPrefixes()` are generated metadata, the rest is the user's note.
struct VideoTag {
    QUuid id;
    double timestamp = 0;
    std::optional<double> duration;
    QUuid categoryId;
    QString title;
    QString notes;
    QUrl videoURL;
    std::optional<QUuid> sourceButtonId;
    std::vector<AssignedTagLabel> appliedLabels;
    QDateTime createdAt;
    QDateTime modifiedAt;

    static constexpr double kMinimumSpanSeconds = 0.1;

    // "Button: ", "Lead: ", "Shortcut: ", "Color: ", "Timestamp: ", in this order.
    static const QStringList& noteMetadataPrefixes();
    static const QString& noteSeparator();

    // A new tag with a fresh random id; both dates are `createdAt`.
    static VideoTag make(Platform::MediaTime timestamp, const QUuid& categoryId, const QString& title,
                         const QString& notes, const QUrl& videoURL,
                         std::optional<Platform::MediaTime> duration, std::optional<QUuid> sourceButtonId,
                         std::vector<AssignedTagLabel> appliedLabels, const QDateTime& createdAt);

    // `notes` with every "Button: <from>" segment naming `to` instead, in the " | " segments of tag
    // mode and on the lines of a tag copied onto a row alike; every other segment stays as written.
    static QString notesRenamingButton(const QString& notes, const QString& from, const QString& to);

    // The user's own part of the notes, trimmed.
    QString userNotes() const;
    // Complete notes in which the metadata segments stay and the user's part becomes `userText`
    // (trimmed, placed last). Does not change the tag.
    QString notesReplacingUserNotes(const QString& userText) const;

    // Replaces each given field (times as seconds of the media time); absent arguments leave their
    // field as it is. `modifiedAt` becomes now whether or not anything changed.
    void update(std::optional<QString> newTitle = std::nullopt,
                std::optional<QString> newNotes = std::nullopt,
                std::optional<QUuid> newCategoryId = std::nullopt,
                std::optional<Platform::MediaTime> newTimestamp = std::nullopt,
                std::optional<Platform::MediaTime> newDuration = std::nullopt,
                std::optional<QUuid> newSourceButtonId = std::nullopt,
                std::optional<std::vector<AssignedTagLabel>> newAppliedLabels = std::nullopt);

    // Moves the start and keeps the end where it was, never leaving less than 0.1 s; a moment only
    // moves. Sets `modifiedAt`.
    void updateStartTime(Platform::MediaTime newStart);

    std::optional<double> end() const {
        return duration ? std::optional<double>(timestamp + *duration) : std::nullopt;
    }

    QJsonObject toJson(JsonDateForm form) const;
    static VideoTag fromJson(const QJsonValue& value, JsonDateForm form, const QString& path = {});

    friend bool operator==(const VideoTag&, const VideoTag&) = default;
};

size_t qHash(const VideoTag& tag, size_t seed = 0) noexcept;
