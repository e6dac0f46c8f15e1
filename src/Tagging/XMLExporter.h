#pragma once

#include "Shared/SourceGroup.h"
#include "Tagging/TrackRow.h"
#include "Tagging/VideoTag.h"

#include <QString>

#include <optional>
#include <vector>

// Writes a project's tags and timeline rows as an instance XML tag list, the layout other analysis
// tools read: one "instance" per tag (number, start, end, code, labels, notes) in the order of their
// starts on the export timeline, then one "row" per timeline row (code and colour on a 0…65535
// scale). Two-space indentation, line feeds only, no attributes. Pure; any thread.
//
// Two marks that other tools pass over keep our own files exact: a tag without a duration is
// written as a two-second span (the span other tools need) with a "moment" element, and rows so dark
// that every component stays below 256 get a "color_scale" element, which would otherwise make a
// reader take them for 8-bit colours.
class XMLExporter {
public:
    XMLExporter() = delete;

    // A tag without a duration is written as a two-second span.
    static constexpr double kMomentSpanSeconds = 2.0;

    static QString generateXML(const std::vector<VideoTag>& tags, const std::vector<TrackRow>& trackRows,
                               const std::optional<SourceGroup>& sourceGroup);
    // The same document as the UTF-8 bytes of the file (no byte-order mark).
    static QByteArray generateXMLUtf8(const std::vector<VideoTag>& tags,
                                      const std::vector<TrackRow>& trackRows,
                                      const std::optional<SourceGroup>& sourceGroup);

    // "&", "<", ">", '"' and "'" as entity references. Characters XML 1.0 cannot carry (control
    // characters other than tab, line feed and carriage return, U+FFFE, U+FFFF, unpaired
    // surrogates) become U+FFFD, and a carriage return becomes "&#13;" so that a reader does not
    // turn it into a line feed: every text we write reads back.
    static QString escapingXMLCharacters(const QString& text);

    // A colour component clamped to 0…1, times 65535, rounded half away from zero (0 for NaN).
    static long colorComponent(double component);
};
