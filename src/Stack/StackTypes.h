#pragma once

#include "Stack/SerializableAnnotation.h"
#include "Tagging/AssignedTagLabel.h"
#include "Tagging/CodableColor.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <map>
#include <optional>
#include <variant>
#include <vector>

// The persisted stack model: a stack holds rows, a row holds items, an item plays a clip of a
// source video or shows a stop frame. Plain values compared field by field; times are seconds on
// the item's own source video. The JSON form (compact, dates as seconds since 1 January 2001) is
// shared by every file that holds a stack.

// The two cases of an item's content.
struct StackClip {
    QUuid sourceTagId;
    QUrl videoURL;
    double trimStart = 0;
    double trimEnd = 0;
    double originalTagStart = 0;
    double originalTagEnd = 0;
    friend bool operator==(const StackClip&, const StackClip&) = default;
};

struct StackStopFrame {
    QUrl videoURL;
    double captureTime = 0;
    double displayDuration = 0;
    QString imageFilename;
    friend bool operator==(const StackStopFrame&, const StackStopFrame&) = default;
};

struct StackItemContent {
    using Clip = StackClip;
    using StopFrame = StackStopFrame;

    std::variant<Clip, StopFrame> value;

    static StackItemContent clip(Clip clip) { return {std::move(clip)}; }
    static StackItemContent stopFrame(StopFrame stopFrame) { return {std::move(stopFrame)}; }

    bool isClip() const { return std::holds_alternative<Clip>(value); }
    bool isStopFrame() const { return std::holds_alternative<StopFrame>(value); }
    const Clip* asClip() const { return std::get_if<Clip>(&value); }
    const StopFrame* asStopFrame() const { return std::get_if<StopFrame>(&value); }
    // The source video of either case; setVideoURL() keeps every other field.
    const QUrl& videoURL() const;
    void setVideoURL(const QUrl& url);
    // trimEnd - trimStart for a clip, displayDuration for a stop frame.
    double runningTime() const;

    QJsonObject toJson() const;
    static StackItemContent fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const StackItemContent&, const StackItemContent&) = default;
};

struct StackItem {
    QUuid id;
    StackItemContent content;
    QDateTime createdAt;
    QDateTime modifiedAt;
    std::vector<SerializableAnnotation> annotations;
    std::vector<AssignedTagLabel> appliedLabels;
    bool labelsDetached = false;
    std::optional<QString> note;
    bool autoTitle = false;

    // A new item: fresh id, both dates now, no drawings, labels or note, both flags false.
    static StackItem make(StackItemContent content);

    QJsonObject toJson() const;
    static StackItem fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const StackItem&, const StackItem&) = default;
};

struct StackRow {
    QUuid id;
    QString name;
    std::optional<QUuid> sourceCategoryId;
    std::vector<StackItem> items;
    QDateTime createdAt;
    QDateTime modifiedAt;
    std::optional<CodableColor> frozenTextColor;

    // A new empty row with a fresh id, both dates now.
    static StackRow make(const QString& name, std::optional<QUuid> sourceCategoryId = std::nullopt,
                         std::optional<CodableColor> frozenTextColor = std::nullopt);

    QJsonObject toJson() const;
    static StackRow fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const StackRow&, const StackRow&) = default;
};

struct Stack {
    std::vector<StackRow> rows;
    QUrl videoURL;
    QDateTime createdAt;
    QDateTime modifiedAt;
    std::optional<std::map<QString, QByteArray>> embeddedFrames;
    bool showsClipNotes = false;

    // A new stack for `videoURL` (the file URL of "/" when none): no rows, both dates now.
    static Stack make(const std::optional<QUrl>& videoURL = std::nullopt);

    // True when no row holds an item (a stack without rows is empty).
    bool isEmpty() const;

    // The stack form: compact JSON, dates as seconds since 1 January 2001, absent optionals left
    // out. Throws JsonEncodeError for a time that is not a finite number.
    QJsonObject toJson() const;
    QByteArray encode() const;
    // Reads the stack form and drops rows, then items, whose id repeats an earlier one (the first
    // in row order, left to right, stays). Throws JsonDecodeError; never returns a partial stack.
    static Stack fromJson(const QJsonValue& value, const QString& path = {});
    static Stack decode(const QByteArray& json);
    // As decode, but a damaged stack gives none instead of throwing.
    static std::optional<Stack> decodeOrNone(const QByteArray& json);

    friend bool operator==(const Stack&, const Stack&) = default;
};
