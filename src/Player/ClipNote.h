#pragma once

#include <QString>

#include <optional>

// The note of one stack clip as shown over the picture. Notes compare field by field.
struct ClipNote {
    std::optional<int> number;
    QString rowName;
    QString text;

    friend bool operator==(const ClipNote&, const ClipNote&) = default;
};
