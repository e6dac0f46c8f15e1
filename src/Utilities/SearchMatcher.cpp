/*
 * Folds search text and label text into the same lower-case UTF-8 form, then rates how well the
 * first is found in the second. score() works in per-thread buffers and goes from the cheapest
 * test to the dearest: a substring of the normalised bytes, a substring with the spaces removed,
 * and last a word-by-word comparison by prefix and edit distance. Query holds the search side
 * already folded, so that one query can be compared with many texts. The public byte-array
 * functions wrap the same view-based helpers.
 */
#include "Utilities/SearchMatcher.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace SearchMatcher {
namespace {

// Matching runs for every visible tag on each keystroke, so the inner steps work on byte views and
// reused buffers: no allocation per text on the ASCII path.
using Bytes = std::string_view;

// The view borrows the array's storage, so the array must stay alive and unmodified while the view
// is in use.
Bytes view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// Writes a space only after a non-space, so leading separators vanish and a run of them collapses
// into one.
void appendSeparator(std::string& out) {
    if (!out.empty() && out.back() != ' ') {
        out.push_back(' ');
    }
}

// For each ASCII byte: its lower-case form for letters and digits, 0 for a separator.
constexpr std::array<char, 128> kAsciiFold = [] {
    // Value initialisation leaves 0 in the entries the loop skips, and that 0 is what marks a
    // separator.
    std::array<char, 128> table{};
    for (int c = 0; c < 128; ++c) {
        if (c >= 'A' && c <= 'Z') {
            table[size_t(c)] = static_cast<char>(c + 0x20);
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            table[size_t(c)] = static_cast<char>(c);
        }
    }
    return table;
}();

// The ASCII path; false (and `out` unusable) when the text holds anything beyond ASCII.
bool normaliseAsciiInto(const QString& text, std::string& out) {
    out.clear();
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        // Tested before the lookup, because the table has only 128 entries. What was written so
        // far is thrown away when normaliseUnicodeInto() clears the buffer.
        if (c >= 0x80) {
            return false;
        }
        // "  Kick--01 " comes out as "kick 01 " here; normaliseInto() takes off the trailing
        // space.
        const char folded = kAsciiFold[c];
        if (folded) {
            out.push_back(folded);
        } else if (!out.empty() && out.back() != ' ') {
            out.push_back(' ');
        }
    }
    return true;
}

// Joins a surrogate pair into one code point. A surrogate without its partner is returned as its
// own value, so fold() steps over it as a single unit.
char32_t firstCodePoint(const QString& text, qsizetype at) {
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    }
    return c.unicode();
}

// The combining marks that are accents laid over a letter, which a search ignores: the general
// combining blocks (where NFKD puts the accents of Latin, Greek and Cyrillic letters), the Cyrillic
// titlo marks and the optional pointing of Hebrew and Arabic. Every other mark (the vowel signs and
// viramas of Indic scripts, Thai vowels and tone marks, kana voicing marks) is part of the spelling.
bool isFoldedDiacritic(char32_t code) {
    struct Range {
        char32_t first;
        char32_t last;
    };
    static constexpr Range kRanges[] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
        {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
        {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x1AB0, 0x1AFF},
        {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
    };
    const auto category = QChar::category(code);
    // A range alone does not decide: a code point inside one is kept when it is not a non-spacing
    // or enclosing mark.
    if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing) {
        return false;
    }
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [code](const Range& range) { return code >= range.first && code <= range.last; });
}

// Folds width and compatibility forms (NFKD), drops the accents (diacritics), then folds case.
QString fold(const QString& text) {
    // Decomposing first turns "é" into "e" and U+0301, which makes the accent a code point of its
    // own that the loop can leave out.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size();) {
        const char32_t code = firstCodePoint(decomposed, i);
        const qsizetype units = code > 0xFFFF ? 2 : 1;
        if (!isFoldedDiacritic(code)) {
            stripped.append(decomposed.mid(i, units));
        }
        i += units;
    }
    // Full case mapping (upper then lower) folds "ß" to "ss" as well, which simple case folding does not.
    return stripped.toUpper().toCaseFolded().normalized(QString::NormalizationForm_C);
}

// Walks the folded text by grapheme cluster and judges each by its first code point, so a mark
// that fold() kept stays with its letter and does not split the word.
void normaliseUnicodeInto(const QString& text, std::string& out) {
    out.clear();
    const QString folded = fold(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, folded);
    qsizetype start = 0;
    while (start < folded.size()) {
        qsizetype end = finder.toNextBoundary();
        // Without a further boundary the loop would not advance, so the rest of the text is taken
        // as one cluster.
        if (end < 0 || end <= start) {
            end = folded.size();
        }
        if (QChar::isLetterOrNumber(firstCodePoint(folded, start))) {
            const QByteArray utf8 = folded.mid(start, end - start).toLower().toUtf8();
            out.append(utf8.constData(), static_cast<size_t>(utf8.size()));
        } else {
            appendSeparator(out);
        }
        start = end;
    }
}

void normaliseInto(const QString& text, std::string& out) {
    if (!normaliseAsciiInto(text, out)) {
        normaliseUnicodeInto(text, out);
    }
    // Both paths leave at most one trailing space, so removing a single byte is enough.
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
}

void compactInto(Bytes normalised, std::string& out) {
    out.clear();
    for (char c : normalised) {
        if (c != ' ') {
            out.push_back(c);
        }
    }
}

// The words are views into `normalised` and become invalid when its buffer changes.
void splitInto(Bytes normalised, std::vector<Bytes>& words) {
    words.clear();
    size_t start = 0;
    while (start < normalised.size()) {
        size_t space = normalised.find(' ', start);
        if (space == Bytes::npos) {
            space = normalised.size();
        }
        if (space > start) {
            words.push_back(normalised.substr(start, space - start));
        }
        start = space + 1;
    }
}

bool containsBytes(Bytes haystack, Bytes needle) {
    return needle.empty() || haystack.find(needle) != Bytes::npos;
}

// Fills the edit table row by row and keeps three rows: the current one, the one above for
// inserting, deleting and replacing, and the one above that for swapped neighbours. "kcik" to
// "kick" costs 1 through the swap; replacements alone would cost 2.
int distance(Bytes a, Bytes b, int ceiling) {
    if (a.empty()) {
        return static_cast<int>(b.size());
    }
    if (b.empty()) {
        return static_cast<int>(a.size());
    }
    // Three rows of the table; words are short, so they live on the stack unless very long.
    constexpr size_t kStackColumns = 64;
    // One column more than b has bytes, for its empty prefix: a b of 63 bytes still fits the stack
    // array, one of 64 goes to the heap.
    const size_t columns = b.size() + 1;
    int stack[kStackColumns * 3]; // filled row by row before it is read
    std::vector<int> heap;
    int* rows = stack;
    if (columns > kStackColumns) {
        heap.resize(columns * 3);
        rows = heap.data();
    }
    int* twoBack = rows;
    int* previous = rows + columns;
    int* current = rows + 2 * columns;
    // Row 0: building the first j bytes of b from nothing takes j insertions. twoBack needs no
    // start values, as it is read only from the second row on, when the rotation has given it row
    // 0.
    for (size_t j = 0; j < columns; ++j) {
        previous[j] = static_cast<int>(j);
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        int rowMinimum = current[0];
        for (size_t j = 1; j < columns; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int value = previous[j - 1] + cost;
            value = previous[j] + 1 < value ? previous[j] + 1 : value;
            value = current[j - 1] + 1 < value ? current[j - 1] + 1 : value;
            // The last two bytes of both prefixes are the same pair reversed, so one step from the
            // entry before both pairs covers them.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                value = std::min(value, twoBack[j - 2] + 1);
            }
            current[j] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        // No later row can come back under the ceiling: the row above has a minimum of at least
        // the ceiling, so even a swap that skips this row ends at ceiling + 1 or more.
        if (rowMinimum > ceiling) {
            return ceiling + 1;
        }
        // Rotates the pointers instead of copying rows; the oldest row is the next to be
        // overwritten. After the loop the last filled row is therefore `previous`.
        int* recycled = twoBack;
        twoBack = previous;
        previous = current;
        current = recycled;
    }
    return previous[b.size()];
}

// Lengths are UTF-8 bytes, not letters: a Cyrillic word of four letters counts as 8 and is allowed
// two errors.
double wordScore(Bytes queryWord, const std::vector<Bytes>& textWords) {
    const auto length = static_cast<qsizetype>(queryWord.size());
    const int ceiling = length <= 3 ? 0 : (length <= 6 ? 1 : 2);
    double best = 0.0;
    for (Bytes word : textWords) {
        const auto wordLength = static_cast<qsizetype>(word.size());
        if (wordLength == length && word == queryWord) {
            return 1.0;
        }
        if (length >= 3 && wordLength > length && word.substr(0, queryWord.size()) == queryWord) {
            // A prefix stays at 0.9 and skips the distance, even where that would rate higher, as
            // for 10 bytes against 11 (1 - 1/11, about 0.91).
            best = std::max(best, 0.9);
            continue;
        }
        // The distance is never smaller than the difference in length, so words too far apart in
        // length are passed over without building a table.
        if (length >= 4 && std::abs(wordLength - length) <= ceiling) {
            const int d = distance(queryWord, word, ceiling);
            // The distance can still exceed the ceiling when no whole row did, hence this test.
            // "kcik" against "kick" has ceiling 1 and d = 1, which gives 1 - 1/4 = 0.75.
            if (d <= ceiling) {
                best = std::max(best, 1.0 - double(d) / double(std::max(wordLength, length)));
            }
        }
    }
    return best;
}

struct Scratch {
    std::string normalised;
    std::string compact;
    // Views into `normalised`: stale once that string is written again, so score() splits anew
    // before reading them.
    std::vector<Bytes> words;
    std::vector<Bytes> queryWords;
};

// One set of buffers per thread, so threads do not disturb each other and the capacity carries
// over between calls. The contents last until the next score() on the same thread.
Scratch& scratch() {
    thread_local Scratch buffers;
    return buffers;
}

} // namespace

QByteArray normalisedBytes(const QString& text) {
    std::string out;
    normaliseInto(text, out);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

// Copies each word into an array of its own, so the result does not depend on `normalised` staying
// alive.
std::vector<QByteArray> split(const QByteArray& normalised) {
    std::vector<Bytes> views;
    splitInto(view(normalised), views);
    std::vector<QByteArray> words;
    words.reserve(views.size());
    for (Bytes word : views) {
        words.emplace_back(word.data(), static_cast<qsizetype>(word.size()));
    }
    return words;
}

bool contains(const QByteArray& haystack, const QByteArray& needle) {
    return containsBytes(view(haystack), view(needle));
}

int editDistance(const QByteArray& a, const QByteArray& b, int ceiling) {
    return distance(view(a), view(b), ceiling);
}

double bestWordScore(const QByteArray& queryWord, const std::vector<QByteArray>& textWords) {
    std::vector<Bytes> views;
    views.reserve(textWords.size());
    for (const QByteArray& word : textWords) {
        views.push_back(view(word));
    }
    return wordScore(view(queryWord), views);
}

// "Hi-Hat 2" gives normalised "hi hat 2", compact "hihat2", three words and allowsFuzzy true. Text
// made of separators alone counts as empty.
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
    Scratch& s = scratch();
    normaliseInto(text, s.normalised);
    // Text of separators alone folds to nothing and scores 0 even for an empty query, which scores
    // 1.0 against other text in the next test.
    if (s.normalised.empty()) {
        return 0.0;
    }
    if (containsBytes(s.normalised, view(query.normalised))) {
        return 1.0;
    }
    // Without spaces the query "hihat" finds "Hi-Hat", and "hi hat" finds "HiHat".
    compactInto(s.normalised, s.compact);
    if (containsBytes(s.compact, view(query.compact))) {
        return 1.0;
    }
    // A query of one or two bytes matches as a substring or not at all.
    if (!query.allowsFuzzy || query.words.empty()) {
        return 0.0;
    }
    splitInto(s.normalised, s.words);
    if (s.words.empty()) {
        return 0.0;
    }
    double total = 0.0;
    for (const QByteArray& word : query.words) {
        const double wordScoreValue = wordScore(view(word), s.words);
        // Every query word needs a partner, in any order. The exact comparison works because
        // wordScore() returns its untouched 0.0 when nothing fits.
        if (wordScoreValue == 0.0) {
            return 0.0;
        }
        total += wordScoreValue;
    }
    // The mean over the query words: "kcik 01" against "Kick 01" gives (0.75 + 1.0) / 2 = 0.875.
    return total / double(query.words.size());
}

bool matches(const Query& query, const std::vector<QString>& texts) {
    // Decided before the loop, since score() gives 0 for an empty text and an empty list would
    // match nothing.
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
