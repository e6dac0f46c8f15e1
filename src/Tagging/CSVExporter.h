#pragma once

#include "Shared/SourceGroup.h"
#include "Tagging/VideoTag.h"

#include <QString>

#include <optional>
#include <vector>

// Writes a project's tags as our CSV tag list: the header
// "Source File,Row,Start (s),End (s),Duration (s),Labels,Notes", then one record per tag in the
// order of their starts on the export timeline; line feeds only, times as "%.3f" in the C locale.
// One record per tag: its file is the name of the tag's own video, its start and end are on the
// export timeline (ExportTimeline), so that in a project of several videos the whole list is one
// timeline, as our instance XML writes it and as our reader takes it back.
// The export command puts the UTF-8 byte-order mark in front. Pure; any thread.
//
// A field is quoted when it holds a comma, a double quote (doubled inside) or any line-break
// character. Two rules keep every tag readable by our own reader and harmless in a spreadsheet: a text cell
// that a spreadsheet would take for a formula (it starts with "=", "+", "-", "@" or a tab, after any
// apostrophes) gets one more leading apostrophe, which the reader removes; and a ";" inside a label
// is doubled, so that labels holding "; " are not cut apart on reading.
class CSVExporter {
public:
    CSVExporter() = delete;

    static const QString& header();
    static QString generateCSV(const std::vector<VideoTag>& tags,
                               const std::optional<SourceGroup>& sourceGroup);

    // The apostrophe rule of a text cell, and its reversal on reading.
    static QString guardedCell(const QString& text);
    static QString unguardedCell(const QString& text);
    // Labels joined by "; " with their own ";" doubled, and the reverse (pieces trimmed of white
    // space, empty ones left out).
    static QString joinedLabels(const QStringList& labels);
    static QStringList splitLabels(const QString& field);
};
