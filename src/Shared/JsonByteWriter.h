#pragma once

#include "Shared/JsonCoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <string_view>
#include <vector>

// Writes JSON text straight into bytes for records too large to build as a QJsonObject first. The
// bytes are those QJsonDocument writes for the same values in the same layout: the caller gives the
// keys of each object in the sorted order Qt writes them, numbers and plain strings are spelled as
// Qt spells them, and anything unusual (a string that needs escaping or UTF-8, a date outside the
// years 1 to 9999, a nested value the caller does not write itself) is spelled by Qt.
//
// The text is either kept whole (take()) or handed to a sink in pieces as it is written, through
// one buffer that is reused, so a large document is never held at once.
//
// One writer per document; any thread.
class JsonByteWriter {
public:
    // Takes each piece of text in order; what it throws passes out of the call that wrote the piece.
    using Sink = std::function<void(std::string_view)>;
    static constexpr qsizetype kDefaultPieceBytes = qsizetype(1) << 20;

    explicit JsonByteWriter(JsonLayout layout = JsonLayout::compact)
        : m_layout(layout) {}
    // A writer that hands its text to `sink` in pieces of about `pieceBytes` (a value written in one
    // call may make a piece longer) and the rest at flush().
    JsonByteWriter(JsonLayout layout, Sink sink, qsizetype pieceBytes = kDefaultPieceBytes);

    // Raw text, written as given.
    void put(char c) {
        reserve(1);
        m_buffer[m_used++] = c;
    }
    void put(std::string_view text);
    void putBytes(const QByteArray& text) { put(std::string_view(text.constData(), size_t(text.size()))); }

    // Room for the whole document, when its size can be told beforehand: growing a large buffer
    // copies it and touches fresh memory again.
    void reserveTotal(qsizetype size) { m_buffer.resize(std::max(size, m_buffer.size())); }
    // The whole text, for a writer without a sink.
    QByteArray take();
    // Hands what is not yet handed over to the sink; call it at the end of the document. A writer
    // left without it (an exception) hands nothing more.
    void flush();

    // Structure, spaced and indented for the layout. `member` and `element` come before each value
    // of an object or an array and write the separator it needs.
    void beginObject() { begin('{'); }
    void endObject() { end('}'); }
    void beginArray() { begin('['); }
    void endArray() { end(']'); }
    void member(std::string_view name);
    void element();
    // The end of a whole document: Qt ends indented documents with a line break.
    void endDocument();

    // A key and its colon with no separator or indentation before it (compact text built by hand).
    void key(std::string_view name);

    void string(const QString& text);
    void number(double value);
    // Throws JsonEncodeError naming `what`, as JsonCoding::finiteNumber does, when `value` is not finite.
    void finiteNumber(double value, const char* what);
    void boolean(bool value) { put(value ? std::string_view("true") : std::string_view("false")); }
    // Upper-case 8-4-4-4-12 hex, as JsonCoding::uuidString spells it.
    void uuid(const QUuid& value);
    // As JsonCoding::urlString; most records of a document share one video, whose text is kept.
    void url(const QUrl& value);
    // As JsonCoding::dateValue.
    void date(const QDateTime& value, JsonDateForm form);
    // Any value, spelled by Qt and indented for where it stands.
    void qtValue(const QJsonValue& value);

    // Qt's compact spelling of one value.
    static QByteArray compactSpelling(const QJsonValue& value);

private:
    void reserve(qsizetype more) {
        if (m_used + more > m_buffer.size()) {
            makeRoom(more);
        }
    }
    void makeRoom(qsizetype more);
    bool pretty() const { return m_layout == JsonLayout::pretty; }
    void indent(qsizetype depth);
    void begin(char open);
    void end(char close);
    void separate();
    bool isoDate(const QDateTime& value);

    QByteArray m_buffer;
    qsizetype m_used = 0;
    JsonLayout m_layout;
    Sink m_sink;
    // For each open object or array, whether it has a value yet.
    std::vector<bool> m_filled;
    QUrl m_lastUrl;
    QByteArray m_lastUrlText;
};
