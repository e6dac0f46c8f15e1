#pragma once

#include "Tagging/TagExportData.h"

#include <QByteArrayView>

// Reads the JSON text of a whole set of tags without building a JSON tree of it: the text is checked
// once, then each tag is made straight from its part of the text. A project of a million tags holds
// some 700 MB of text, which as a tree would take several times that in memory and tens of seconds
// to decode. The result, and each error (its kind and the path it names), are those of
// TagExportData::fromJson of the parsed text; categories and rows, few and small, are read through
// their own fromJson one at a time.
namespace TagExportDataReader {

// Throws JsonDecodeError when the text is not valid JSON or not a valid record.
TagExportData read(QByteArrayView json, JsonDateForm form);

} // namespace TagExportDataReader
