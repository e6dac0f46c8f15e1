#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Label search: text folded for case, diacritics and width, broken into words at any run of
// non-alphanumeric characters, matched as a substring, as words in any order, as word prefixes, and
// with one or two typing errors in longer words. Works on UTF-8 bytes, with an ASCII fast path.
namespace SearchMatcher {

// A search text prepared once per keystroke.
struct Query {
    bool isEmpty = true;
    QByteArray normalised;
    QByteArray compact; // normalised without spaces
    std::vector<QByteArray> words;
    bool allowsFuzzy = false; // compact is longer than 2 bytes

    Query() = default;
    explicit Query(const QString& text);

    friend bool operator==(const Query&, const Query&) = default;
};

// Lower-case words separated by single spaces, no leading or trailing space.
QByteArray normalisedBytes(const QString& text);
// The words of normalised bytes (empty pieces dropped).
std::vector<QByteArray> split(const QByteArray& normalised);
// True when needle is empty or occurs in haystack.
bool contains(const QByteArray& haystack, const QByteArray& needle);
// Optimal string alignment distance over bytes; returns ceiling + 1 as soon as a whole row of the
// table exceeds the ceiling.
int editDistance(const QByteArray& a, const QByteArray& b, int ceiling);
// 1.0 for an equal word, 0.9 for a word the query word begins (3 bytes or more), else the best
// 1 − distance / length within the ceiling (0 for query words of 3 bytes or less, 1 up to 6, else 2).
double bestWordScore(const QByteArray& queryWord, const std::vector<QByteArray>& textWords);
// 0.0 to 1.0; greater than 0 means the text matches.
double score(const Query& query, const QString& text);
// An empty query matches everything; otherwise the first text that scores 1.0 ends the search.
bool matches(const Query& query, const std::vector<QString>& texts);

} // namespace SearchMatcher
