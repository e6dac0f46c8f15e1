#pragma once

#include "Tagging/TagExportData.h"

#include <QByteArray>
#include <QString>

// Reads the tagged events of a ".duvovuve" file, another analysis tool's file in which every event
// is a "LIBRARY_ITEM" element of a Marker type with its in and out points (in 100 ns units), its
// categories and a title property. Such files may be cut short or hold bytes that are not text, so
// the file is not parsed as a whole: each event's text is found by plain search and parsed on its
// own, and damaged events are skipped and counted.
//
// The search for an event's end stops at the next event's start, so a file of many broken events
// costs one pass, never one pass per event. Errors carry the domain "ForeignTagImporter".
// Stateless; any thread.
class DuvovuveImporter {
public:
    DuvovuveImporter() = delete;

    static TagExportData parseTagData(const QString& path);
    // `fileName` names the file in the log line that reports damaged events.
    static TagExportData parse(const QByteArray& bytes, const QString& fileName);
};
