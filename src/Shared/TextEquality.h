#pragma once

#include <QString>

#include <algorithm>

// Names, labels and keys are compared by canonical equivalence, as the files' other readers do:
// "é" typed as one character equals "e" followed by a combining accent.
namespace TextEquality {

inline QString canonical(const QString& text) {
    // Text below U+0300 (no combining marks, nothing that composes) is already in NFC; skipping the
    // normaliser there keeps comparisons of everyday names cheap.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300; });
    return plain ? text : text.normalized(QString::NormalizationForm_C);
}

inline bool equal(const QString& a, const QString& b) {
    return a == b || canonical(a) == canonical(b);
}

} // namespace TextEquality
