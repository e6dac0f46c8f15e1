#pragma once

#include "Tagging/TagExportData.h"
#include "Tagging/TagListReadControl.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Reads a tag list saved as comma- or semicolon-separated text, in our own layout (header
// "Source File,Row,Start (s),End (s),Duration (s),Labels,Notes") or in another vendor's layout whose
// first columns are Name, Position and Duration (times in milliseconds, labels in the later
// columns). Text is UTF-8 (a byte-order mark is dropped) or UTF-16 with its byte-order mark; a file
// that is not valid UTF-8 and holds no multi-byte sequence at all is Latin-1. In a UTF-8 file, rows
// holding bytes that are not UTF-8 are left out and counted (TagListReadControl::rowsNotText). The
// delimiter is ";" when the first line holds one. Rows it cannot use are passed over. The text is
// read record by record: memory grows with the tags kept, not with every field of the file. Errors
// carry the domain "ForeignTagImporter". Stateless; any thread.
class TagCSVImporter {
public:
    TagCSVImporter() = delete;

    static TagExportData parseTagData(const QString& path);
    // `control` (may be null) gets progress, may cancel, and learns the rows left out.
    static TagExportData parse(const QByteArray& bytes, TagListReadControl* control = nullptr);

    // Cuts the text into records of fields, walking user-perceived characters (a carriage return
    // and line feed are one line end; a quote or delimiter followed by a combining mark is an
    // ordinary character). Quoted fields may hold delimiters, line breaks and doubled quotes; blank
    // lines give no record. Never fails.
    static std::vector<QStringList> parseRecords(const QString& text, QChar delimiter);

    // A record's fields and where it stands in the text, [begin, end).
    using RecordHandler = std::function<void(const QStringList& fields, qsizetype begin, qsizetype end)>;
    // parseRecords() one record at a time; the handler may throw to stop.
    static void forEachRecord(const QString& text, QChar delimiter, TagListReadControl* control,
                              const RecordHandler& handle);
};
