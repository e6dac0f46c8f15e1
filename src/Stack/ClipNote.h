#pragma once

#include <QString>

#include <optional>

// The note of a stack item as the note band draws it: its number, the name of the item's row and
// the text.
struct ClipNote {
    std::optional<qint64> number;
    QString rowName;
    QString text;

    // True when the text is blank once white space and line breaks are trimmed from both ends.
    bool isEmpty() const { return text.trimmed().isEmpty(); }

    friend bool operator==(const ClipNote&, const ClipNote&) = default;
};
