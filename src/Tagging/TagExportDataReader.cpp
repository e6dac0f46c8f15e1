/*
 * Decodes a tag record straight from JSON bytes, building small JSON trees only for the categories
 * and track rows. A first scan checks the syntax of the whole text; Decoder then opens the root
 * object, picks out its three lists as tokens and decodes categories, tags and rows in that order.
 * Tokens, the keys of the text caches and the remembered URL bytes point into the caller's bytes,
 * which have to stay unchanged until read() returns. The later walks go over text that has already
 * passed the scan, so what they report is missing keys, wrong kinds, bad values and overlong
 * lists.
 */
#include "Tagging/TagExportDataReader.h"

#include "Shared/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

using JsonCoding::kMaxArrayCount;

// Qt's own parser refuses deeper nesting; so does this one.
constexpr int kMaxDepth = 1024;

enum class Kind { object, array, string, number, boolean, null };

// One value of the text: a string as its bytes between the quotes, anything else whole. A key that
// is absent reads as null, as a null value does.
struct Token {
    Kind kind = Kind::null;
    // Both ends point into the text being read, so a token costs no copy and is valid only as long
    // as that text. An absent token keeps null pointers, so present() or a check of the kind has
    // to come before its bytes are used.
    const char* begin = nullptr;
    const char* end = nullptr;
    bool escaped = false; // a string that holds escapes

    bool present() const { return kind != Kind::null; }
    std::string_view bytes() const { return {begin, size_t(end - begin)}; }
};

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that isHexDigit accepts. Digits lie below the letters in ASCII, and setting
// bit 0x20 folds upper case to lower: 'F' becomes 'f', and 'f' - 'a' + 10 gives 15.
int hexValue(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The length of the well-formed UTF-8 sequence at `p` (no overlong forms, no surrogates, nothing past
// U+10FFFF), or 0.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    int length = 0;
    char32_t value = 0;
    // c0 and c1 are left out because they could only start overlong two-byte forms, which is why
    // the overlong test below covers lengths 3 and 4 alone. An ASCII byte or a stray continuation
    // byte gives 0 as well.
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        value = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        value = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    if (end - p < length) {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: e2 82 ac goes 0x2, 0x82, 0x20ac, a valid length of
        // 3. f4 90 80 80 comes to 0x110000 and is refused below for lying past the last code
        // point.
        value = (value << 6) | (p[i] & 0x3f);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xd800 && value <= 0xdfff;
    return overlong || surrogate || value > 0x10ffff ? 0 : length;
}

// Reads JSON as Qt's parser does (what it accepts, this accepts): the four white-space characters,
// a byte-order mark before the text, control characters inside strings, an unknown escape taken as
// the character after the backslash, numbers such as "1." and ".5", the last of two equal keys;
// numbers beyond the range of a double, either way, refuse the text.
class Cursor {
public:
    // `origin` is the start of the whole text, even for a cursor set on one nested value, so that
    // the offsets in error messages count from the start of the document.
    Cursor(const char* begin, const char* end, const char* origin)
        : m_p(begin)
        , m_end(end)
        , m_origin(origin) {}

    [[noreturn]] void malformed(const char* what) const {
        throw JsonDecodeError(
            JsonDecodeError::malformed,
            QStringLiteral("not valid JSON at offset %1: %2").arg(m_p - m_origin).arg(QLatin1String(what)));
    }

    void skipByteOrderMark() {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xef\xbb\xbf", 3) == 0) {
            m_p += 3;
        }
    }

    bool atEnd() {
        skipSpace();
        return m_p == m_end;
    }

    bool take(char c) {
        skipSpace();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    void expect(char c, const char* what) {
        if (!take(c)) {
            malformed(what);
        }
    }

    // Scans one value, checking it whole, and answers its token.
    Token value(int depth) {
        skipSpace();
        if (m_p == m_end) {
            malformed("illegal value");
        }
        Token token;
        token.begin = m_p;
        switch (*m_p) {
        case '{':
            token.kind = Kind::object;
            // `depth` counts the containers already open around the value, so a root object,
            // scanned from depth 0, is level 1. 1024 nested levels pass and the next one is
            // refused.
            scanObject(depth + 1);
            break;
        case '[':
            token.kind = Kind::array;
            scanArray(depth + 1);
            break;
        case '"':
            // string() sets both ends itself, inside the quotes. Leaving through the common exit
            // below would move the end past the closing quote.
            return string();
        case 't':
            token.kind = Kind::boolean;
            literal("true");
            break;
        case 'f':
            token.kind = Kind::boolean;
            literal("false");
            break;
        case 'n':
            token.kind = Kind::null;
            literal("null");
            break;
        default:
            // Whatever starts no other value is tried as a number. A stray letter matches no part
            // of one, leaves an empty token and is refused as an illegal number.
            token.kind = Kind::number;
            scanNumber();
            break;
        }
        token.end = m_p;
        return token;
    }

    // Calls `member(key, value)` for each member of the object that starts here.
    template <typename Member>
    void members(Member&& member) {
        // Equal keys are all handed over in the order of the text; a caller that stores the token
        // by key therefore ends up with the last one.
        expect('{', "expected an object");
        if (take('}')) {
            return;
        }
        do {
            skipSpace();
            if (m_p == m_end || *m_p != '"') {
                malformed("illegal value");
            }
            const Token key = string();
            expect(':', "missing name separator");
            // The value is scanned to its end just to find where it stops, so text nested in
            // several opened containers is passed over again for each of them. Depth starts again
            // at 1, which cannot trip the limit, as the first scan counted at least as many
            // levels.
            member(key, value(1));
        } while (take(','));
        expect('}', "unterminated object");
    }

    // Calls `element(value)` for each element of the array that starts here.
    template <typename Element>
    void elements(Element&& element) {
        expect('[', "expected an array");
        if (take(']')) {
            return;
        }
        do {
            element(value(1));
        } while (take(','));
        expect(']', "unterminated array");
    }

    // NaN stands for a token that does not read as a double to its last byte. "1e" stops after the
    // 1, and "1e999" is out of range, so both give NaN; callers test with isfinite.
    static double number(const Token& token) {
        double value = 0;
        const auto [end, error] = std::from_chars(token.begin, token.end, value);
        if (error != std::errc() || end != token.end) {
            return std::nan("");
        }
        return value;
    }

private:
    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }

    // Only the word itself is compared; in "truest" the rest stays unread and is refused by the
    // step that expects a comma, a bracket or the end.
    void literal(const char* word) {
        const size_t length = std::strlen(word);
        if (size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0) {
            malformed("illegal value");
        }
        m_p += length;
    }

    // Checks the object without keeping anything of it. value(), scanObject() and scanArray() call
    // one another, so the depth limit also bounds how far the call stack can grow.
    void scanObject(int depth) {
        if (depth > kMaxDepth) {
            malformed("too deeply nested document");
        }
        ++m_p;
        if (take('}')) {
            return;
        }
        do {
            skipSpace();
            if (m_p == m_end || *m_p != '"') {
                // Gives a trailing comma, as in {"a":1,}, its own message. An empty object has
                // returned above, so a closing brace here can only follow a comma.
                malformed(m_p != m_end && *m_p == '}' ? "object is missing after a comma" : "illegal value");
            }
            string();
            expect(':', "missing name separator");
            value(depth);
        } while (take(','));
        expect('}', "unterminated object");
    }

    void scanArray(int depth) {
        if (depth > kMaxDepth) {
            malformed("too deeply nested document");
        }
        ++m_p;
        if (take(']')) {
            return;
        }
        do {
            skipSpace();
            if (m_p < m_end && *m_p == ']') {
                malformed("object is missing after a comma");
            }
            value(depth);
        } while (take(','));
        expect(']', "unterminated array");
    }

    static bool needsAttention(unsigned char c) { return c == '"' || c == '\\' || c >= 0x80; }

    Token string() {
        Token token;
        token.kind = Kind::string;
        ++m_p; // the opening quote
        token.begin = m_p;
        while (true) {
            // Most of a tag's text is plain ASCII: passed over a byte at a time with one test.
            while (m_p < m_end && !needsAttention(static_cast<unsigned char>(*m_p))) {
                ++m_p;
            }
            if (m_p == m_end) {
                malformed("unterminated string");
            }
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                break;
            }
            if (c == '\\') {
                token.escaped = true;
                // An escape has to be complete: a character after the backslash, and four hex
                // digits after a u. decodedString() relies on this and reads p[1] and the digits
                // without testing for the end.
                if (++m_p == m_end) {
                    malformed("unterminated string");
                }
                if (*m_p++ == 'u') {
                    for (int i = 0; i < 4; ++i, ++m_p) {
                        if (m_p == m_end || !isHexDigit(*m_p)) {
                            malformed("illegal escape sequence");
                        }
                    }
                }
            } else if (c < 0x80) {
                ++m_p;
            } else {
                const int length = utf8SequenceLength(reinterpret_cast<const unsigned char*>(m_p),
                                                      reinterpret_cast<const unsigned char*>(m_end));
                if (length == 0) {
                    malformed("invalid UTF8 string");
                }
                m_p += length;
            }
        }
        token.end = m_p++;
        return token;
    }

    // The shape Qt's parser takes for a number (an optional minus, "0" or digits, an optional
    // fraction, an optional exponent, each part possibly empty), then the whole of it read as a
    // double: what does not read, or lies beyond the range of a double, refuses the text.
    void scanNumber() {
        const char* start = m_p;
        const auto digits = [this] {
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
                ++m_p;
            }
        };
        if (m_p < m_end && *m_p == '-') {
            ++m_p;
        }
        // A leading zero ends the whole part, so in [01] the number is 0 and the 1 left over makes
        // the array fail as unterminated.
        if (m_p < m_end && *m_p == '0') {
            ++m_p;
        } else {
            digits();
        }
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            digits();
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '-' || *m_p == '+')) {
                ++m_p;
            }
            digits();
        }
        Token token;
        token.begin = start;
        token.end = m_p;
        if (!std::isfinite(number(token))) {
            // Back to the first character, so that the error names the offset where the number
            // starts, not where it stops.
            m_p = start;
            malformed("illegal number");
        }
    }

    const char* m_p;
    const char* m_end;
    const char* m_origin;
};

QString decodedString(const Token& token) {
    if (!token.escaped) {
        return QString::fromUtf8(token.begin, token.end - token.begin);
    }
    QString text;
    // Enough for any result: UTF-8 takes at least one byte for each UTF-16 unit, and every escape
    // is longer than what it stands for.
    text.reserve(token.end - token.begin);
    const char* p = token.begin;
    while (p < token.end) {
        const char* run = p;
        // A backslash byte never occurs inside a multi-byte UTF-8 sequence, so stopping at one
        // cannot cut a character in two.
        while (p < token.end && *p != '\\') {
            ++p;
        }
        text += QString::fromUtf8(run, p - run);
        if (p == token.end) {
            break;
        }
        const char escaped = p[1];
        p += 2;
        switch (escaped) {
        case '"':
        case '\\':
        case '/':
            text += QChar(char16_t(escaped));
            break;
        case 'b':
            text += QChar(u'\b');
            break;
        case 'f':
            text += QChar(u'\f');
            break;
        case 'n':
            text += QChar(u'\n');
            break;
        case 'r':
            text += QChar(u'\r');
            break;
        case 't':
            text += QChar(u'\t');
            break;
        case 'u': {
            // Each digit shifts the unit by four bits: 00e9 gives 0, 0, 14, 233. A character
            // beyond U+FFFF is written as two escapes, whose surrogates land side by side and form
            // the pair.
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                unit = char16_t(unit * 16 + hexValue(p[i]));
            }
            text += QChar(unit);
            p += 4;
            break;
        }
        default:
            // As Qt's parser: the character after the backslash, taken as it is.
            text += QChar(char16_t(static_cast<unsigned char>(escaped)));
            break;
        }
    }
    return text;
}

bool keyIs(const Token& key, std::string_view name) {
    if (!key.escaped) {
        return key.bytes() == name;
    }
    return decodedString(key) == QLatin1String(name.data(), qsizetype(name.size()));
}

// Decodes the records of one text; reports what is wrong as ObjectReader does.
class Decoder {
public:
    Decoder(const char* begin, const char* end, JsonDateForm form)
        : m_begin(begin)
        , m_end(end)
        , m_form(form) {}

    TagExportData read() {
        // Nothing is decoded until the whole text has passed, so a syntax error at the very end is
        // reported ahead of a missing key or a bad tag at the start.
        Cursor whole(m_begin, m_end, m_begin);
        whole.skipByteOrderMark();
        const Token root = whole.value(0);
        if (!whole.atEnd()) {
            whole.malformed("garbage at the end of the document");
        }
        if (root.kind != Kind::object) {
            // A top-level array is well-formed JSON of the wrong type; a bare string, number or
            // literal is reported as malformed instead.
            if (root.kind != Kind::array) {
                Cursor(root.begin, root.end, m_begin).malformed("illegal value");
            }
            throw JsonDecodeError(JsonDecodeError::wrongType, QStringLiteral("the JSON is not an object"));
        }
        Token categories;
        Token tags;
        Token trackRows;
        // Only tokens are collected here, so the order of the lists in the text does not matter,
        // and the last of equal keys counts: a later null for tags makes them missing. Keys with
        // other names are passed over.
        cursorOn(root).members([&](const Token& key, const Token& value) {
            if (keyIs(key, "categories")) {
                categories = value;
            } else if (keyIs(key, "tags")) {
                tags = value;
            } else if (keyIs(key, "trackRows")) {
                trackRows = value;
            }
        });
        TagExportData data;
        data.categories = smallRecords<TagCategory>(
            requiredArray(categories, QStringLiteral("categories")), QStringLiteral("categories"),
            [](const QJsonValue& value, const QString& path) { return TagCategory::fromJson(value, path); });
        // The tags are not counted first: that would be one more pass over the largest part of the text.
        const Token tagList = requiredArray(tags, QStringLiteral("tags"));
        cursorOn(tagList).elements([&](const Token& element) {
            // True only when one more element follows a full list. countOf() then walks the list
            // again and throws with the true total, so the push below never goes past the limit:
            // with 1,000,000 allowed, the 1,000,001st element ends the read.
            if (qsizetype(data.tags.size()) == kMaxArrayCount) {
                countOf(tagList, QStringLiteral("tags"));
            }
            data.tags.push_back(tag(element, qsizetype(data.tags.size())));
        });
        // Null and absent both leave trackRows unset; an empty array sets it to an empty list.
        if (trackRows.present()) {
            const JsonDateForm form = m_form;
            data.trackRows = smallRecords<TrackRow>(requiredArray(trackRows, QStringLiteral("trackRows")),
                                                    QStringLiteral("trackRows"),
                                                    [form](const QJsonValue& value, const QString& path) {
                                                        return TrackRow::fromJson(value, form, path);
                                                    });
        }
        return data;
    }

private:
    // Limits the cursor to the bytes of one object or array but keeps the document's start as
    // origin. String tokens do not fit here, as their bytes lack the quotes.
    Cursor cursorOn(const Token& token) const { return Cursor(token.begin, token.end, m_begin); }

    [[noreturn]] static void missing(const QString& path) {
        throw JsonDecodeError(JsonDecodeError::missingKey, path + QStringLiteral(": missing"));
    }
    [[noreturn]] static void wrongType(const QString& path, const char* expected) {
        throw JsonDecodeError(JsonDecodeError::wrongType,
                              path + QStringLiteral(": expected ") + QLatin1String(expected));
    }
    [[noreturn]] static void invalid(const QString& path, const QString& what) {
        throw JsonDecodeError(JsonDecodeError::invalidValue, path + QStringLiteral(": ") + what);
    }

    Token requiredArray(const Token& token, const QString& path) const {
        if (!token.present()) {
            missing(path);
        }
        if (token.kind != Kind::array) {
            wrongType(path, "an array");
        }
        return token;
    }

    qsizetype countOf(const Token& array, const QString& path) const {
        qsizetype count = 0;
        cursorOn(array).elements([&](const Token&) { ++count; });
        if (count > kMaxArrayCount) {
            throw JsonDecodeError(JsonDecodeError::tooLarge,
                                  QStringLiteral("%1: too many entries (%2)").arg(path).arg(count));
        }
        return count;
    }

    // Records that are few and small go through their own fromJson, one element at a time, each
    // held to the JSON readers' limits.
    template <typename T, typename Decode>
    std::vector<T> smallRecords(const Token& array, const QString& path, Decode decode) const {
        std::vector<T> records;
        records.reserve(size_t(countOf(array, path)));
        cursorOn(array).elements([&](const Token& element) {
            const QString elementPath =
                path + QLatin1Char('[') + QString::number(records.size()) + QLatin1Char(']');
            // Brackets turn an element of any kind into a document with an array at the top. A
            // stray 12 becomes [12], and at(0) hands it to `decode`, which judges its kind.
            QByteArray wrapped;
            wrapped.reserve(element.end - element.begin + 2);
            wrapped.append('[');
            wrapped.append(element.begin, element.end - element.begin);
            wrapped.append(']');
            JsonCoding::ValueLimits().feed(std::string_view(wrapped.constData(), size_t(wrapped.size())));
            const QJsonArray parsed = QJsonDocument::fromJson(wrapped).array();
            records.push_back(decode(parsed.at(0), elementPath));
        });
        return records;
    }

    // --- one tag -----------------------------------------------------------------------------------

    struct TagPath {
        qsizetype index;
        // Built only when an error is thrown: the readers below take the path as a lambda and call
        // it on failure, so a good tag costs no path strings. Index 3 and key title give
        // tags[3].title.
        QString of(const char* key) const {
            return QStringLiteral("tags[%1].%2").arg(index).arg(QLatin1String(key));
        }
    };

    VideoTag tag(const Token& element, qsizetype index) {
        const TagPath path{index};
        if (element.kind != Kind::object) {
            throw JsonDecodeError(JsonDecodeError::wrongType,
                                  QStringLiteral("tags[%1]: expected an object").arg(index));
        }
        Token id, timestamp, duration, categoryId, title, notes, videoURL, sourceButtonId, appliedLabels,
            createdAt, modifiedAt;
        cursorOn(element).members([&](const Token& key, const Token& value) {
            if (keyIs(key, "id")) {
                id = value;
            } else if (keyIs(key, "timestamp")) {
                timestamp = value;
            } else if (keyIs(key, "duration")) {
                duration = value;
            } else if (keyIs(key, "categoryId")) {
                categoryId = value;
            } else if (keyIs(key, "title")) {
                title = value;
            } else if (keyIs(key, "notes")) {
                notes = value;
            } else if (keyIs(key, "videoURL")) {
                videoURL = value;
            } else if (keyIs(key, "sourceButtonId")) {
                sourceButtonId = value;
            } else if (keyIs(key, "appliedLabels")) {
                appliedLabels = value;
            } else if (keyIs(key, "createdAt")) {
                createdAt = value;
            } else if (keyIs(key, "modifiedAt")) {
                modifiedAt = value;
            }
        });
        // In the order VideoTag::fromJson reads them, so a tag with several faults names the same one.
        VideoTag tag;
        tag.id = uuid(id, [&] { return path.of("id"); });
        tag.timestamp = number(timestamp, [&] { return path.of("timestamp"); });
        if (duration.present()) {
            tag.duration = number(duration, [&] { return path.of("duration"); });
        }
        tag.categoryId = uuid(categoryId, [&] { return path.of("categoryId"); });
        tag.title = sharedText(title, m_titles, [&] { return path.of("title"); });
        tag.notes = text(notes, [&] { return path.of("notes"); });
        tag.videoURL = url(videoURL, [&] { return path.of("videoURL"); });
        if (sourceButtonId.present()) {
            tag.sourceButtonId = uuid(sourceButtonId, [&] { return path.of("sourceButtonId"); });
        }
        if (appliedLabels.present()) {
            tag.appliedLabels = labels(appliedLabels, [&] { return path.of("appliedLabels"); });
        }
        tag.createdAt = date(createdAt, [&] { return path.of("createdAt"); });
        tag.modifiedAt = date(modifiedAt, [&] { return path.of("modifiedAt"); });
        return tag;
    }

    template <typename Path>
    std::vector<AssignedTagLabel> labels(const Token& array, Path&& arrayPath) {
        if (array.kind != Kind::array) {
            wrongType(arrayPath(), "an array");
        }
        std::vector<AssignedTagLabel> result;
        cursorOn(array).elements([&](const Token& element) {
            // The same check as for the tags: it fires on the first label past the limit, and
            // countOf() throws with the total.
            if (qsizetype(result.size()) == kMaxArrayCount) {
                countOf(array, arrayPath());
            }
            const qsizetype index = qsizetype(result.size());
            const auto elementPath = [&]() -> QString {
                return arrayPath() + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
            };
            if (element.kind != Kind::object) {
                wrongType(elementPath(), "an object");
            }
            Token id, labelButtonId, labelNameSnapshot, assignedAt;
            cursorOn(element).members([&](const Token& key, const Token& value) {
                if (keyIs(key, "id")) {
                    id = value;
                } else if (keyIs(key, "labelButtonId")) {
                    labelButtonId = value;
                } else if (keyIs(key, "labelNameSnapshot")) {
                    labelNameSnapshot = value;
                } else if (keyIs(key, "assignedAt")) {
                    assignedAt = value;
                }
            });
            const auto at = [&](const char* key) -> QString {
                return elementPath() + QLatin1Char('.') + QLatin1String(key);
            };
            AssignedTagLabel label;
            label.id = uuid(id, [&] { return at("id"); });
            label.labelButtonId = uuid(labelButtonId, [&] { return at("labelButtonId"); });
            label.labelNameSnapshot =
                sharedText(labelNameSnapshot, m_labelNames, [&] { return at("labelNameSnapshot"); });
            label.assignedAt = date(assignedAt, [&] { return at("assignedAt"); });
            result.push_back(std::move(label));
        });
        return result;
    }

    // --- values, as ObjectReader reads them --------------------------------------------------------

    template <typename Path>
    const Token& required(const Token& token, Path&& path) const {
        // Null counts as missing, so "title": null reports a missing key and not a wrong type.
        if (!token.present()) {
            missing(path());
        }
        return token;
    }

    template <typename Path>
    QString text(const Token& token, Path&& path) {
        if (required(token, path).kind != Kind::string) {
            wrongType(path(), "a string");
        }
        return decodedString(token);
    }

    // Texts that repeat from tag to tag (titles, label names) are decoded once and shared.
    template <typename Path>
    QString sharedText(const Token& token, std::unordered_map<std::string_view, QString>& seen, Path&& path) {
        if (required(token, path).kind != Kind::string) {
            wrongType(path(), "a string");
        }
        // The key is the raw bytes between the quotes, so a text written once plainly and once
        // with escapes takes two entries with equal results. A hit returns a copy that shares its
        // characters with the stored QString.
        const auto found = seen.find(token.bytes());
        if (found != seen.end()) {
            return found->second;
        }
        QString decoded = decodedString(token);
        // The limit keeps a file of all-different texts from growing the map without end. Once it
        // is full, the texts in it are still shared and new ones are decoded each time.
        if (seen.size() < kSharedTextLimit) {
            seen.emplace(token.bytes(), decoded);
        }
        return decoded;
    }

    template <typename Path>
    double number(const Token& token, Path&& path) {
        if (required(token, path).kind != Kind::number) {
            wrongType(path(), "a number");
        }
        const double value = Cursor::number(token);
        if (!std::isfinite(value)) {
            invalid(path(), QStringLiteral("not a finite number"));
        }
        return value;
    }

    template <typename Path>
    QUuid uuid(const Token& token, Path&& path) {
        const std::optional<QUuid> parsed = JsonCoding::parseUuid(text(token, path));
        if (!parsed) {
            invalid(path(), QStringLiteral("not a valid UUID"));
        }
        return *parsed;
    }

    // Most tags of a project name one of a few videos: the last one read is kept.
    template <typename Path>
    QUrl url(const Token& token, Path&& path) {
        // Decoded before the comparison, because text() also refuses a missing or non-string
        // token. The remembered URL saves only the parse: for tags on videos A, A, B, A, three
        // URLs are parsed.
        const QString written = text(token, path);
        if (m_lastURL && token.bytes() == m_lastURLBytes) {
            return *m_lastURL;
        }
        const std::optional<QUrl> parsed = JsonCoding::parseUrl(written);
        if (!parsed) {
            invalid(path(), QStringLiteral("not a valid URL"));
        }
        m_lastURL = parsed;
        m_lastURLBytes = token.bytes();
        return *parsed;
    }

    template <typename Path>
    QDateTime date(const Token& token, Path&& path) {
        QString problem;
        // The form decides the kind expected: seconds must be a JSON number, the other form a
        // string. Read with the wrong form, a date fails as the wrong type.
        const std::optional<QDateTime> date = m_form == JsonDateForm::secondsSinceReferenceDate
                                                  ? JsonCoding::referenceDate(number(token, path), &problem)
                                                  : JsonCoding::isoDate(text(token, path), &problem);
        if (!date) {
            invalid(path(), problem);
        }
        return *date;
    }

    // Counts the entries of each map separately, so many different titles do not crowd out the
    // label names.
    static constexpr size_t kSharedTextLimit = 4096;

    const char* m_begin;
    const char* m_end;
    JsonDateForm m_form;
    std::unordered_map<std::string_view, QString> m_titles;
    std::unordered_map<std::string_view, QString> m_labelNames;
    std::optional<QUrl> m_lastURL;
    std::string_view m_lastURLBytes;
};

} // namespace

namespace TagExportDataReader {

// A new Decoder for each call, so calls share no state. The record returned owns its texts, so the
// bytes may go once this returns.
TagExportData read(QByteArrayView json, JsonDateForm form) {
    return Decoder(json.constData(), json.constData() + json.size(), form).read();
}

} // namespace TagExportDataReader
