#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

// Which tag-window template a project uses: the package member "template_ref.json".
struct TemplateRef {
    QString name;
    QUuid id;
    // File-system path of the template file it was opened from; omitted from the JSON when absent.
    std::optional<QString> sourcePath;
    // The mode the project's tag window was in when it was saved: "build" or "tag"; omitted when
    // absent, and any other text reads as absent.
    std::optional<QString> tagWindowMode;

    // Pretty-printed JSON with sorted keys.
    QByteArray encode() const;
    // Throws JsonDecodeError when "name" or "id" is missing or malformed.
    static TemplateRef decode(const QByteArray& json);

    // `sourcePath` when it is fit to open: an absolute path to an existing regular file with the
    // extension "zentu-tags" (any case) of at most kMaxTemplateBytes. The path came from a file
    // and is checked before anything reads it.
    std::optional<QString> validatedSourcePath() const;
    static constexpr qint64 kMaxTemplateBytes = qint64(64) << 20;

    friend bool operator==(const TemplateRef&, const TemplateRef&) = default;
};
