#pragma once

#include "Tagging/TagExportData.h"
#include "Tagging/TagListReadControl.h"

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
    // An event with an element of more than TagListText::kMaxXmlAttributes attributes counts as
    // damaged; more than TagListText::kMaxInstances events is TagListText::tooManyInstancesError().
    // `control` (may be null) gets progress and may cancel.
    static TagExportData parse(const QByteArray& bytes, const QString& fileName,
                               TagListReadControl* control = nullptr);

    // True when the first bytes of `head` look like a ".duvovuve" file: one of its events starts
    // there. Checks only what it is given.
    static bool looksLikeDuvovuve(QByteArrayView head);
};
