#pragma once

#include <QString>

namespace TextTrimming {

// `text` without the characters `isTrimmed` holds for at either end (those inside stay).
template <typename Predicate>
QString trimmedWhere(const QString& text, Predicate isTrimmed) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace TextTrimming
