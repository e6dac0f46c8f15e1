#include "Stack/StackJsonCoder.h"

#include "Shared/JsonByteWriter.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace StackJsonCoder {

namespace {

constexpr JsonDateForm kDates = JsonDateForm::secondsSinceReferenceDate;
// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch (the reference of stored dates).
constexpr qint64 kReferenceDateMs = 978'307'200'000LL;

void writeContent(JsonByteWriter& out, const StackItemContent& content) {
    if (const StackClip* clip = content.asClip()) {
        // Checked first, in the order the general writer checks them, so a bad clip names the same
        // field either way.
        for (const auto& [value, what] :
             {std::pair{clip->trimStart, "trimStart"}, std::pair{clip->trimEnd, "trimEnd"},
              std::pair{clip->originalTagStart, "originalTagStart"},
              std::pair{clip->originalTagEnd, "originalTagEnd"}}) {
            JsonCoding::finiteNumber(value, QLatin1String(what));
        }
        out.put('{');
        out.key("originalTagEnd");
        out.finiteNumber(clip->originalTagEnd, "originalTagEnd");
        out.put(',');
        out.key("originalTagStart");
        out.finiteNumber(clip->originalTagStart, "originalTagStart");
        out.put(',');
        out.key("sourceTagId");
        out.uuid(clip->sourceTagId);
        out.put(',');
        out.key("trimEnd");
        out.finiteNumber(clip->trimEnd, "trimEnd");
        out.put(',');
        out.key("trimStart");
        out.finiteNumber(clip->trimStart, "trimStart");
        out.put(",\"type\":\"clip\",");
        out.key("videoURL");
        out.url(clip->videoURL);
        out.put('}');
        return;
    }
    const StackStopFrame& frame = *content.asStopFrame();
    out.put('{');
    out.key("captureTime");
    out.finiteNumber(frame.captureTime, "captureTime");
    out.put(',');
    out.key("displayDuration");
    out.finiteNumber(frame.displayDuration, "displayDuration");
    out.put(',');
    out.key("imageFilename");
    out.string(frame.imageFilename);
    out.put(",\"type\":\"stopFrame\",");
    out.key("videoURL");
    out.url(frame.videoURL);
    out.put('}');
}

void writeItem(JsonByteWriter& out, const StackItem& item) {
    out.put('{');
    out.key("annotations");
    if (item.annotations.empty()) {
        out.put("[]");
    } else {
        QJsonArray drawings;
        for (const SerializableAnnotation& annotation : item.annotations) {
            drawings.append(annotation.toJson());
        }
        out.qtValue(drawings);
    }
    out.put(',');
    out.key("appliedLabels");
    if (item.appliedLabels.empty()) {
        out.put("[]");
    } else {
        QJsonArray labels;
        for (const AssignedTagLabel& label : item.appliedLabels) {
            labels.append(label.toJson(kDates));
        }
        out.qtValue(labels);
    }
    out.put(',');
    out.key("autoTitle");
    out.boolean(item.autoTitle);
    out.put(',');
    out.key("content");
    writeContent(out, item.content);
    out.put(',');
    out.key("createdAt");
    out.date(item.createdAt, kDates);
    out.put(',');
    out.key("id");
    out.uuid(item.id);
    out.put(',');
    out.key("labelsDetached");
    out.boolean(item.labelsDetached);
    out.put(',');
    out.key("modifiedAt");
    out.date(item.modifiedAt, kDates);
    if (item.note) {
        out.put(',');
        out.key("note");
        out.string(*item.note);
    }
    out.put('}');
}

void writeRow(JsonByteWriter& out, const StackRow& row) {
    out.put('{');
    out.key("createdAt");
    out.date(row.createdAt, kDates);
    out.put(',');
    if (row.frozenTextColor) {
        out.key("frozenTextColor");
        out.qtValue(row.frozenTextColor->toJson());
        out.put(',');
    }
    out.key("id");
    out.uuid(row.id);
    out.put(',');
    out.key("items");
    out.put('[');
    for (size_t index = 0; index < row.items.size(); ++index) {
        if (index > 0) {
            out.put(',');
        }
        writeItem(out, row.items[index]);
    }
    out.put("],");
    out.key("modifiedAt");
    out.date(row.modifiedAt, kDates);
    out.put(',');
    out.key("name");
    out.string(row.name);
    if (row.sourceCategoryId) {
        out.put(',');
        out.key("sourceCategoryId");
        out.uuid(*row.sourceCategoryId);
    }
    out.put('}');
}

// --- reading -------------------------------------------------------------------------------------

// Thrown inside the quick reader when the bytes leave the shape it knows; never leaves this file.
struct NotQuick {};

// No stack near this size is written by the program; larger documents take the general path,
// with its own limits.
constexpr qsizetype kMaxQuickBytes = 16 * 1024 * 1024;

class Reader {
public:
    Reader(const char* begin, const char* end)
        : m_at(begin)
        , m_end(end) {}

    void space() {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r')) {
            ++m_at;
        }
    }

    char peek() {
        space();
        if (m_at == m_end) {
            throw NotQuick{};
        }
        return *m_at;
    }

    void take(char c) {
        if (peek() != c) {
            throw NotQuick{};
        }
        ++m_at;
    }

    bool atEnd() {
        space();
        return m_at == m_end;
    }

    // Calls onKey(key) with the reader on each value; the callee reads the value.
    template <typename OnKey>
    void object(OnKey&& onKey) {
        take('{');
        if (peek() == '}') {
            ++m_at;
            return;
        }
        for (;;) {
            const std::string_view key = plainString();
            take(':');
            onKey(key);
            const char next = peek();
            ++m_at;
            if (next == '}') {
                return;
            }
            if (next != ',') {
                throw NotQuick{};
            }
        }
    }

    template <typename OnElement>
    void array(OnElement&& onElement) {
        take('[');
        if (peek() == ']') {
            ++m_at;
            return;
        }
        for (qsizetype count = 1;; ++count) {
            if (count > JsonCoding::kMaxArrayCount) {
                throw NotQuick{};
            }
            onElement();
            const char next = peek();
            ++m_at;
            if (next == ']') {
                return;
            }
            if (next != ',') {
                throw NotQuick{};
            }
        }
    }

    // Printable ASCII without escapes only.
    std::string_view plainString() {
        take('"');
        const char* start = m_at;
        while (m_at < m_end && *m_at != '"') {
            if (*m_at < 0x20 || *m_at > 0x7e || *m_at == '\\') {
                throw NotQuick{};
            }
            ++m_at;
        }
        if (m_at == m_end) {
            throw NotQuick{};
        }
        return {start, size_t(m_at++ - start)};
    }

    QString string() {
        const std::string_view text = plainString();
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }

    // The JSON number grammar exactly; only finite values.
    double number() {
        peek();
        const char* start = m_at;
        const auto digits = [this] {
            const char* first = m_at;
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9') {
                ++m_at;
            }
            if (m_at == first) {
                throw NotQuick{};
            }
        };
        if (*m_at == '-') {
            ++m_at;
        }
        if (m_at < m_end && *m_at == '0') {
            ++m_at;
        } else {
            digits();
        }
        bool whole = true;
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            digits();
            whole = false;
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at < m_end && (*m_at == '+' || *m_at == '-')) {
                ++m_at;
            }
            digits();
            whole = false;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_at, value);
        if (error != std::errc() || end != m_at || !std::isfinite(value)) {
            throw NotQuick{};
        }
        // Qt reads "-0" as the integer 0.
        return whole && value == 0 ? 0.0 : value;
    }

    bool boolean() {
        if (peek() == 't' && literal("true")) {
            return true;
        }
        if (*m_at == 'f' && literal("false")) {
            return false;
        }
        throw NotQuick{};
    }

    QUuid uuid() {
        const std::string_view text = plainString();
        if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
            throw NotQuick{};
        }
        static constexpr auto kValues = [] {
            std::array<signed char, 256> values{};
            values.fill(-1);
            for (int digit = 0; digit < 10; ++digit) {
                values[size_t('0' + digit)] = static_cast<signed char>(digit);
            }
            for (int digit = 0; digit < 6; ++digit) {
                values[size_t('a' + digit)] = values[size_t('A' + digit)] =
                    static_cast<signed char>(10 + digit);
            }
            return values;
        }();
        static constexpr int kFirstDigits[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
        char raw[16];
        int invalid = 0;
        for (int index = 0; index < 16; ++index) {
            const int high = kValues[uchar(text[size_t(kFirstDigits[index])])];
            const int low = kValues[uchar(text[size_t(kFirstDigits[index] + 1)])];
            invalid |= high | low;
            raw[index] = char(high << 4 | low);
        }
        if (invalid < 0) {
            throw NotQuick{};
        }
        return QUuid::fromRfc4122(QByteArrayView(raw, 16));
    }

    // True, having read it, when an empty array comes next.
    bool emptyArray() {
        if (peek() != '[') {
            return false;
        }
        const char* start = m_at++;
        if (peek() == ']') {
            ++m_at;
            return true;
        }
        m_at = start;
        return false;
    }

    // Most items of a stack share one video: its URL is parsed once.
    QUrl url() {
        const std::string_view text = plainString();
        if (m_lastUrlText.isNull() ||
            std::string_view(m_lastUrlText.constData(), size_t(m_lastUrlText.size())) != text) {
            const auto parsed =
                JsonCoding::parseUrl(QString::fromLatin1(text.data(), qsizetype(text.size())));
            if (!parsed) {
                throw NotQuick{};
            }
            m_lastUrl = *parsed;
            m_lastUrlText = QByteArray(text.data(), qsizetype(text.size()));
        }
        return m_lastUrl;
    }

    QDateTime date() {
        const double seconds = number();
        if (std::fabs(seconds) > 1e13) {
            throw NotQuick{};
        }
        // Dates outside the years 1 to 9999 (UTC) are refused by the general reader: leave them to it.
        constexpr qint64 kFirstReadableMs = -62'135'596'800'000LL;    // 0001-01-01T00:00:00Z
        constexpr qint64 kPastLastReadableMs = 253'402'300'800'000LL; // 10000-01-01T00:00:00Z
        const qint64 ms = kReferenceDateMs + std::llround(seconds * 1000.0);
        if (ms < kFirstReadableMs || ms >= kPastLastReadableMs) {
            throw NotQuick{};
        }
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }

    // A nested array or object, checked and parsed by Qt.
    QJsonDocument nested() {
        const char open = peek();
        if (open != '[' && open != '{') {
            throw NotQuick{};
        }
        const char* start = m_at;
        int depth = 0;
        do {
            if (m_at >= m_end) {
                throw NotQuick{};
            }
            const char c = *m_at++;
            if (c == '"') {
                while (m_at < m_end && *m_at != '"') {
                    if (*m_at == '\\' && ++m_at == m_end) {
                        throw NotQuick{};
                    }
                    ++m_at;
                }
                if (m_at == m_end) {
                    throw NotQuick{};
                }
                ++m_at;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                --depth;
            }
        } while (depth > 0);
        QJsonParseError error;
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(start, qsizetype(m_at - start)), &error);
        if (error.error != QJsonParseError::NoError) {
            throw NotQuick{};
        }
        return document;
    }

private:
    bool literal(std::string_view word) {
        if (size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word) {
            return false;
        }
        m_at += word.size();
        return true;
    }

    const char* m_at;
    const char* m_end;
    QUrl m_lastUrl;
    QByteArray m_lastUrlText;
};

// Records which keys an object has given, refusing a repeat.
class SeenKeys {
public:
    bool operator()(unsigned bit) {
        if (m_seen & (1u << bit)) {
            throw NotQuick{};
        }
        m_seen |= 1u << bit;
        return true;
    }
    bool has(unsigned bit) const { return m_seen & (1u << bit); }
    void require(std::initializer_list<unsigned> bits) const {
        for (const unsigned bit : bits) {
            if (!has(bit)) {
                throw NotQuick{};
            }
        }
    }

private:
    unsigned m_seen = 0;
};

template <typename T>
std::vector<T> nestedArray(Reader& in, const std::function<T(const QJsonValue&, const QString&)>& decode) {
    if (in.emptyArray()) {
        return {};
    }
    const QJsonDocument document = in.nested();
    if (!document.isArray()) {
        throw NotQuick{};
    }
    return JsonCoding::decodeArray<T>(document.array(), {}, decode);
}

StackItemContent readContent(Reader& in) {
    enum Key : unsigned {
        type,
        sourceTagId,
        videoURL,
        trimStart,
        trimEnd,
        tagStart,
        tagEnd,
        capture,
        duration,
        image
    };
    SeenKeys seen;
    QString typeName;
    StackClip clip;
    StackStopFrame frame;
    in.object([&](std::string_view key) {
        if (key == "type" && seen(type)) {
            typeName = in.string();
        } else if (key == "sourceTagId" && seen(sourceTagId)) {
            clip.sourceTagId = in.uuid();
        } else if (key == "videoURL" && seen(videoURL)) {
            clip.videoURL = frame.videoURL = in.url();
        } else if (key == "trimStart" && seen(trimStart)) {
            clip.trimStart = in.number();
        } else if (key == "trimEnd" && seen(trimEnd)) {
            clip.trimEnd = in.number();
        } else if (key == "originalTagStart" && seen(tagStart)) {
            clip.originalTagStart = in.number();
        } else if (key == "originalTagEnd" && seen(tagEnd)) {
            clip.originalTagEnd = in.number();
        } else if (key == "captureTime" && seen(capture)) {
            frame.captureTime = in.number();
        } else if (key == "displayDuration" && seen(duration)) {
            frame.displayDuration = in.number();
        } else if (key == "imageFilename" && seen(image)) {
            frame.imageFilename = in.string();
        } else {
            throw NotQuick{};
        }
    });
    if (typeName == QLatin1String("clip")) {
        seen.require({sourceTagId, videoURL, trimStart, trimEnd, tagStart, tagEnd});
        return StackItemContent::clip(std::move(clip));
    }
    if (typeName == QLatin1String("stopFrame")) {
        seen.require({videoURL, capture, duration, image});
        return StackItemContent::stopFrame(std::move(frame));
    }
    throw NotQuick{};
}

StackItem readItem(Reader& in) {
    enum Key : unsigned { annotations, labels, autoTitle, content, created, id, detached, modified, note };
    SeenKeys seen;
    StackItem item;
    in.object([&](std::string_view key) {
        if (key == "annotations" && seen(annotations)) {
            item.annotations =
                nestedArray<SerializableAnnotation>(in, [](const QJsonValue& element, const QString& path) {
                    return SerializableAnnotation::fromJson(element, path);
                });
        } else if (key == "appliedLabels" && seen(labels)) {
            item.appliedLabels =
                nestedArray<AssignedTagLabel>(in, [](const QJsonValue& element, const QString& path) {
                    return AssignedTagLabel::fromJson(element, kDates, path);
                });
        } else if (key == "autoTitle" && seen(autoTitle)) {
            item.autoTitle = in.boolean();
        } else if (key == "content" && seen(content)) {
            item.content = readContent(in);
        } else if (key == "createdAt" && seen(created)) {
            item.createdAt = in.date();
        } else if (key == "id" && seen(id)) {
            item.id = in.uuid();
        } else if (key == "labelsDetached" && seen(detached)) {
            item.labelsDetached = in.boolean();
        } else if (key == "modifiedAt" && seen(modified)) {
            item.modifiedAt = in.date();
        } else if (key == "note" && seen(note)) {
            item.note = in.string();
        } else {
            throw NotQuick{};
        }
    });
    seen.require({id, content, created, modified});
    return item;
}

StackRow readRow(Reader& in) {
    enum Key : unsigned { created, color, id, items, modified, name, category };
    SeenKeys seen;
    StackRow row;
    in.object([&](std::string_view key) {
        if (key == "createdAt" && seen(created)) {
            row.createdAt = in.date();
        } else if (key == "frozenTextColor" && seen(color)) {
            const QJsonDocument document = in.nested();
            if (!document.isObject()) {
                throw NotQuick{};
            }
            row.frozenTextColor = CodableColor::fromJson(document.object());
        } else if (key == "id" && seen(id)) {
            row.id = in.uuid();
        } else if (key == "items" && seen(items)) {
            in.array([&] { row.items.push_back(readItem(in)); });
        } else if (key == "modifiedAt" && seen(modified)) {
            row.modifiedAt = in.date();
        } else if (key == "name" && seen(name)) {
            row.name = in.string();
        } else if (key == "sourceCategoryId" && seen(category)) {
            row.sourceCategoryId = in.uuid();
        } else {
            throw NotQuick{};
        }
    });
    seen.require({id, name, items, created, modified});
    return row;
}

Stack readStack(Reader& in) {
    enum Key : unsigned { created, modified, rows, showsNotes, videoURL };
    SeenKeys seen;
    Stack stack;
    in.object([&](std::string_view key) {
        if (key == "createdAt" && seen(created)) {
            stack.createdAt = in.date();
        } else if (key == "modifiedAt" && seen(modified)) {
            stack.modifiedAt = in.date();
        } else if (key == "rows" && seen(rows)) {
            in.array([&] { stack.rows.push_back(readRow(in)); });
        } else if (key == "showsClipNotes" && seen(showsNotes)) {
            stack.showsClipNotes = in.boolean();
        } else if (key == "videoURL" && seen(videoURL)) {
            stack.videoURL = in.url();
        } else {
            throw NotQuick{};
        }
    });
    seen.require({rows, videoURL, created, modified});
    return stack;
}

} // namespace

QByteArray encode(const Stack& stack) {
    JsonByteWriter out;
    size_t itemCount = 0;
    for (const StackRow& row : stack.rows) {
        itemCount += row.items.size();
    }
    out.reserveTotal(qsizetype(512 + 450 * itemCount));
    out.put('{');
    out.key("createdAt");
    out.date(stack.createdAt, kDates);
    out.put(',');
    if (stack.embeddedFrames) {
        QJsonObject frames;
        for (const auto& [name, bytes] : *stack.embeddedFrames) {
            frames.insert(name, QString::fromLatin1(bytes.toBase64()));
        }
        out.key("embeddedFrames");
        out.qtValue(frames);
        out.put(',');
    }
    out.key("modifiedAt");
    out.date(stack.modifiedAt, kDates);
    out.put(',');
    out.key("rows");
    out.put('[');
    for (size_t index = 0; index < stack.rows.size(); ++index) {
        if (index > 0) {
            out.put(',');
        }
        writeRow(out, stack.rows[index]);
    }
    out.put("],");
    out.key("showsClipNotes");
    out.boolean(stack.showsClipNotes);
    out.put(',');
    out.key("videoURL");
    out.url(stack.videoURL);
    out.put('}');
    return out.take();
}

std::optional<Stack> tryDecode(const QByteArray& json) {
    if (json.size() > kMaxQuickBytes) {
        return std::nullopt;
    }
    try {
        Reader in(json.constData(), json.constData() + json.size());
        Stack stack = readStack(in);
        if (!in.atEnd()) {
            return std::nullopt;
        }
        return stack;
    } catch (const NotQuick&) {
        return std::nullopt;
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
}

} // namespace StackJsonCoder
