#pragma once

#include <QString>

// Names, labels and keys are compared by canonical equivalence, as the files' other readers do:
// "é" typed as one character equals "e" followed by a combining accent.
namespace TextEquality {

inline QString canonical(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

inline bool equal(const QString& a, const QString& b) {
    return a == b || canonical(a) == canonical(b);
}

} // namespace TextEquality
