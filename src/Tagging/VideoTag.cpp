/*
 * Creates and edits tags, takes their notes apart and puts them together again, and converts tags
 * to and from JSON. The notes functions share one prefix list and one separator, so what counts as
 * generated metadata is settled in a single place. Both editing methods change the tag in place
 * and stamp `modifiedAt` with the current UTC time, while the notes functions return new text and
 * leave storing it to the caller. The JSON pair must agree on key names and on the date form.
 */
#include "Tagging/VideoTag.h"

#include <cmath>

using Platform::MediaTime;

// The order matters: `notesRenamingButton` takes the first entry as the button prefix, so "Button:
// " has to stay in front.
const QStringList& VideoTag::noteMetadataPrefixes() {
    static const QStringList prefixes{QStringLiteral("Button: "), QStringLiteral("Lead: "),
                                      QStringLiteral("Shortcut: "), QStringLiteral("Color: "),
                                      QStringLiteral("Timestamp: ")};
    return prefixes;
}

const QString& VideoTag::noteSeparator() {
    static const QString separator = QStringLiteral(" | ");
    return separator;
}

namespace {

// The match is case-sensitive and looks only at the start of the segment: "Lead: 5" is metadata,
// "lead: 5" and "see Lead: 5" are the user's.
bool isMetadataSegment(const QString& segment) {
    for (const QString& prefix : VideoTag::noteMetadataPrefixes()) {
        if (segment.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Compares whole segments, so renaming "A" to "B" turns "Button: A | good" into "Button: B | good"
// but leaves "Button: AB" alone. Splitting keeps empty pieces, and joining with the same
// separators restores the text around a changed segment exactly.
QString VideoTag::notesRenamingButton(const QString& notes, const QString& from, const QString& to) {
    const QString before = noteMetadataPrefixes().first() + from;
    const QString after = noteMetadataPrefixes().first() + to;
    QStringList lines = notes.split(u'\n');
    for (QString& line : lines) {
        QStringList segments = line.split(noteSeparator());
        for (QString& segment : segments) {
            if (segment == before) {
                segment = after;
            }
        }
        line = segments.join(noteSeparator());
    }
    return lines.join(u'\n');
}

VideoTag VideoTag::make(MediaTime timestamp, const QUuid& categoryId, const QString& title,
                        const QString& notes, const QUrl& videoURL, std::optional<MediaTime> duration,
                        std::optional<QUuid> sourceButtonId, std::vector<AssignedTagLabel> appliedLabels,
                        const QDateTime& createdAt) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.timestamp = timestamp.seconds();
    // Without a duration the field stays empty, which marks the tag as a moment rather than a
    // stretch of length 0.
    if (duration) {
        tag.duration = duration->seconds();
    }
    tag.categoryId = categoryId;
    tag.title = title;
    tag.notes = notes;
    tag.videoURL = videoURL;
    tag.sourceButtonId = sourceButtonId;
    tag.appliedLabels = std::move(appliedLabels);
    tag.createdAt = createdAt;
    tag.modifiedAt = createdAt;
    return tag;
}

// Drops the metadata segments and joins the others in their order: "Button: A | good pass | Lead:
// 5" gives "good pass".
QString VideoTag::userNotes() const {
    QStringList kept;
    for (const QString& segment : notes.split(noteSeparator())) {
        if (!isMetadataSegment(segment)) {
            kept.append(segment);
        }
    }
    return kept.join(noteSeparator()).trimmed();
}

// The counterpart of `userNotes`: "good | Button: A" with the new text "bad" becomes "Button: A |
// bad". Blank text adds no segment, so no separator is left dangling at the end.
QString VideoTag::notesReplacingUserNotes(const QString& userText) const {
    QStringList kept;
    for (const QString& segment : notes.split(noteSeparator())) {
        if (isMetadataSegment(segment)) {
            kept.append(segment);
        }
    }
    const QString trimmed = userText.trimmed();
    if (!trimmed.isEmpty()) {
        kept.append(trimmed);
    }
    return kept.join(noteSeparator());
}

// Because an absent argument means "leave as it is", this method can set a duration or source
// button but cannot clear one. A new timestamp alone keeps the duration, so the end moves along
// with the start; `updateStartTime` is the one that holds the end.
void VideoTag::update(std::optional<QString> newTitle, std::optional<QString> newNotes,
                      std::optional<QUuid> newCategoryId, std::optional<MediaTime> newTimestamp,
                      std::optional<MediaTime> newDuration, std::optional<QUuid> newSourceButtonId,
                      std::optional<std::vector<AssignedTagLabel>> newAppliedLabels) {
    if (newTitle) {
        title = std::move(*newTitle);
    }
    if (newNotes) {
        notes = std::move(*newNotes);
    }
    if (newCategoryId) {
        categoryId = *newCategoryId;
    }
    if (newTimestamp) {
        timestamp = newTimestamp->seconds();
    }
    if (newDuration) {
        duration = newDuration->seconds();
    }
    if (newSourceButtonId) {
        sourceButtonId = *newSourceButtonId;
    }
    if (newAppliedLabels) {
        appliedLabels = std::move(*newAppliedLabels);
    }
    modifiedAt = QDateTime::currentDateTimeUtc();
}

void VideoTag::updateStartTime(MediaTime newStart) {
    const double start = newStart.seconds();
    if (duration) {
        // The old end has to be worked out before `timestamp` is overwritten. A tag at 10 lasting
        // 4 ends at 14: moved to 12 it lasts 2, moved to 20 the length would be -6, so it becomes
        // 0.1 and the end shifts to 20.1.
        const double end = timestamp + *duration;
        const double length = end - start;
        // A NaN length fails the comparison and takes the floor too.
        duration = length >= kMinimumSpanSeconds ? length : kMinimumSpanSeconds;
    }
    timestamp = start;
    modifiedAt = QDateTime::currentDateTimeUtc();
}

QJsonObject VideoTag::toJson(JsonDateForm form) const {
    QJsonArray labels;
    for (const AssignedTagLabel& label : appliedLabels) {
        labels.append(label.toJson(form));
    }
    QJsonObject object{
        {QStringLiteral("id"), JsonCoding::uuidString(id)},
        {QStringLiteral("timestamp"), JsonCoding::finiteNumber(timestamp, QStringLiteral("timestamp"))},
        {QStringLiteral("categoryId"), JsonCoding::uuidString(categoryId)},
        {QStringLiteral("title"), title},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("videoURL"), JsonCoding::urlString(videoURL)},
        {QStringLiteral("appliedLabels"), labels},
        {QStringLiteral("createdAt"), JsonCoding::dateValue(createdAt, form)},
        {QStringLiteral("modifiedAt"), JsonCoding::dateValue(modifiedAt, form)},
    };
    // Absent optionals are left out of the object instead of being written as null; `fromJson`
    // reads both keys as optional.
    if (duration) {
        object.insert(QStringLiteral("duration"),
                      JsonCoding::finiteNumber(*duration, QStringLiteral("duration")));
    }
    if (sourceButtonId) {
        object.insert(QStringLiteral("sourceButtonId"), JsonCoding::uuidString(*sourceButtonId));
    }
    return object;
}

// Duration, source button and applied labels may be missing; the other keys go through the
// reader's required accessors. The labels are decoded with the same date form as the tag and get a
// path that extends the tag's own.
VideoTag VideoTag::fromJson(const QJsonValue& value, JsonDateForm form, const QString& path) {
    const JsonCoding::ObjectReader reader(value, path);
    VideoTag tag;
    tag.id = reader.uuid(QStringLiteral("id"));
    tag.timestamp = reader.number(QStringLiteral("timestamp"));
    tag.duration = reader.optionalNumber(QStringLiteral("duration"));
    tag.categoryId = reader.uuid(QStringLiteral("categoryId"));
    tag.title = reader.string(QStringLiteral("title"));
    tag.notes = reader.string(QStringLiteral("notes"));
    tag.videoURL = reader.url(QStringLiteral("videoURL"));
    tag.sourceButtonId = reader.optionalUuid(QStringLiteral("sourceButtonId"));
    if (const auto labels = reader.optionalArray(QStringLiteral("appliedLabels"))) {
        tag.appliedLabels = JsonCoding::decodeArray<AssignedTagLabel>(
            *labels, reader.pathOf(QStringLiteral("appliedLabels")),
            [form](const QJsonValue& v, const QString& p) { return AssignedTagLabel::fromJson(v, form, p); });
    }
    tag.createdAt = reader.date(QStringLiteral("createdAt"), form);
    tag.modifiedAt = reader.date(QStringLiteral("modifiedAt"), form);
    return tag;
}

// Takes in the fields that the defaulted `operator==` compares, so a field added to the struct
// belongs here as well. The combination depends on order, so the same labels in another sequence
// generally hash differently.
size_t qHash(const VideoTag& tag, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, tag.id);
    seed = combine(seed, tag.timestamp);
    seed = combine(seed, tag.duration.value_or(-1.0));
    // Hashing the presence flag too keeps an absent duration apart from a stored -1, which would
    // otherwise feed in the same value.
    seed = combine(seed, tag.duration.has_value());
    seed = combine(seed, tag.categoryId);
    seed = combine(seed, tag.title);
    seed = combine(seed, tag.notes);
    seed = combine(seed, tag.videoURL);
    seed = combine(seed, tag.sourceButtonId.value_or(QUuid()));
    seed = combine(seed, tag.sourceButtonId.has_value());
    for (const AssignedTagLabel& label : tag.appliedLabels) {
        seed = combine(seed, label);
    }
    seed = combine(seed, tag.createdAt);
    seed = combine(seed, tag.modifiedAt);
    return seed;
}
