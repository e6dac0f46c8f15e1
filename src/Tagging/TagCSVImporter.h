#pragma once

#include "Tagging/TagExportData.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Reads a tag list saved as comma- or semicolon-separated text, in our own layout (header
// "Source File,Row,Start (s),End (s),Duration (s),Labels,Notes") or in another vendor's layout whose
// first columns are Name, Position and Duration (times in milliseconds, labels in the later
// columns). Text is UTF-8 (a byte-order mark is dropped), else Latin-1; the delimiter is ";" when the
// first line holds one. Rows it cannot use are passed over. Errors carry the domain
// "ForeignTagImporter". Stateless; any thread.
class TagCSVImporter {
public:
    TagCSVImporter() = delete;

    static TagExportData parseTagData(const QString& path);
    static TagExportData parse(const QByteArray& bytes);

    // Cuts the text into records of fields, walking user-perceived characters (a carriage return
    // and line feed are one line end; a quote or delimiter followed by a combining mark is an
    // ordinary character). Quoted fields may hold delimiters, line breaks and doubled quotes; blank
    // lines give no record. Never fails.
    static std::vector<QStringList> parseRecords(const QString& text, QChar delimiter);
};
