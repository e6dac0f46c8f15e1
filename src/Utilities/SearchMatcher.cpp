#include "Utilities/SearchMatcher.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstring>

namespace SearchMatcher {
namespace {

bool isAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

void appendSeparator(QByteArray& out) {
    if (!out.isEmpty() && out.back() != ' ') {
        out.append(' ');
    }
}

QByteArray normaliseAscii(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar qc : text) {
        const char c = static_cast<char>(qc.unicode());
        if (c >= 'A' && c <= 'Z') {
            out.append(static_cast<char>(c + 0x20));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.append(c);
        } else {
            appendSeparator(out);
        }
    }
    return out;
}

// Folds width and compatibility forms (NFKD), drops combining marks (diacritics), then case-folds.
QString fold(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const char32_t code = decomposed.at(i).isHighSurrogate() && i + 1 < decomposed.size()
                                  ? QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1))
                                  : decomposed.at(i).unicode();
        const qsizetype units = code > 0xFFFF ? 2 : 1;
        const auto category = QChar::category(code);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing &&
            category != QChar::Mark_SpacingCombining) {
            stripped.append(decomposed.mid(i, units));
        }
        i += units - 1;
    }
    // Full case mapping (upper then lower) folds "ß" to "ss" as well, which simple case folding does not.
    return stripped.toUpper().toCaseFolded().normalized(QString::NormalizationForm_C);
}

QByteArray normaliseUnicode(const QString& text) {
    const QString folded = fold(text);
    QByteArray out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, folded);
    qsizetype start = 0;
    while (start < folded.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end < 0 || end <= start) {
            end = folded.size();
        }
        const QString cluster = folded.mid(start, end - start);
        const char32_t first = cluster.at(0).isHighSurrogate() && cluster.size() > 1
                                   ? QChar::surrogateToUcs4(cluster.at(0), cluster.at(1))
                                   : cluster.at(0).unicode();
        if (QChar::isLetterOrNumber(first)) {
            out.append(cluster.toLower().toUtf8());
        } else {
            appendSeparator(out);
        }
        start = end;
    }
    return out;
}

} // namespace

QByteArray normalisedBytes(const QString& text) {
    QByteArray out = isAscii(text) ? normaliseAscii(text) : normaliseUnicode(text);
    if (out.endsWith(' ')) {
        out.chop(1);
    }
    return out;
}

std::vector<QByteArray> split(const QByteArray& normalised) {
    std::vector<QByteArray> words;
    qsizetype start = 0;
    while (start <= normalised.size()) {
        qsizetype space = normalised.indexOf(' ', start);
        if (space < 0) {
            space = normalised.size();
        }
        if (space > start) {
            words.push_back(normalised.mid(start, space - start));
        }
        start = space + 1;
    }
    return words;
}

bool contains(const QByteArray& haystack, const QByteArray& needle) {
    return needle.isEmpty() || haystack.contains(needle);
}

int editDistance(const QByteArray& a, const QByteArray& b, int ceiling) {
    if (a.isEmpty()) {
        return static_cast<int>(b.size());
    }
    if (b.isEmpty()) {
        return static_cast<int>(a.size());
    }
    const qsizetype columns = b.size() + 1;
    std::vector<int> twoBack(static_cast<size_t>(columns)), previous(static_cast<size_t>(columns)),
        current(static_cast<size_t>(columns));
    for (qsizetype j = 0; j < columns; ++j) {
        previous[static_cast<size_t>(j)] = static_cast<int>(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        int rowMinimum = current[0];
        for (qsizetype j = 1; j < columns; ++j) {
            const size_t uj = static_cast<size_t>(j);
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int value = std::min({previous[uj] + 1, current[uj - 1] + 1, previous[uj - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                value = std::min(value, twoBack[uj - 2] + 1);
            }
            current[uj] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        if (rowMinimum > ceiling) {
            return ceiling + 1;
        }
        std::swap(twoBack, previous);
        std::swap(previous, current);
    }
    return previous[static_cast<size_t>(b.size())];
}

double bestWordScore(const QByteArray& queryWord, const std::vector<QByteArray>& textWords) {
    const qsizetype length = queryWord.size();
    const int ceiling = length <= 3 ? 0 : (length <= 6 ? 1 : 2);
    double best = 0.0;
    for (const QByteArray& word : textWords) {
        const qsizetype wordLength = word.size();
        if (wordLength == length && word == queryWord) {
            return 1.0;
        }
        if (length >= 3 && wordLength > length && word.startsWith(queryWord)) {
            best = std::max(best, 0.9);
            continue;
        }
        if (length >= 4 && std::abs(wordLength - length) <= ceiling) {
            const int distance = editDistance(queryWord, word, ceiling);
            if (distance <= ceiling) {
                best = std::max(best, 1.0 - double(distance) / double(std::max(wordLength, length)));
            }
        }
    }
    return best;
}

Query::Query(const QString& text)
    : normalised(normalisedBytes(text)) {
    compact = normalised;
    compact.replace(" ", "");
    isEmpty = normalised.isEmpty();
    words = split(normalised);
    allowsFuzzy = compact.size() > 2;
}

double score(const Query& query, const QString& text) {
    if (text.isEmpty()) {
        return 0.0;
    }
    const QByteArray normalised = normalisedBytes(text);
    if (normalised.isEmpty()) {
        return 0.0;
    }
    if (contains(normalised, query.normalised)) {
        return 1.0;
    }
    QByteArray compactText = normalised;
    compactText.replace(" ", "");
    if (contains(compactText, query.compact)) {
        return 1.0;
    }
    if (!query.allowsFuzzy || query.words.empty()) {
        return 0.0;
    }
    const std::vector<QByteArray> textWords = split(normalised);
    if (textWords.empty()) {
        return 0.0;
    }
    double total = 0.0;
    for (const QByteArray& word : query.words) {
        const double wordScore = bestWordScore(word, textWords);
        if (wordScore == 0.0) {
            return 0.0;
        }
        total += wordScore;
    }
    return total / double(query.words.size());
}

bool matches(const Query& query, const std::vector<QString>& texts) {
    if (query.isEmpty) {
        return true;
    }
    // Scores only decide match or no match: the first text scoring above 0 settles it.
    for (const QString& text : texts) {
        if (score(query, text) > 0.0) {
            return true;
        }
    }
    return false;
}

} // namespace SearchMatcher
