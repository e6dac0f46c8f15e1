#pragma once

#include "Shared/ZentuError.h"
#include "Tagging/CodableColor.h"
#include "Tagging/TagExportData.h"
#include "Tagging/TagListReadControl.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

// One tagged stretch of another tool's tag list, as every reader produces it. Times are as read:
// the start may be negative and the end may lie before the start.
struct ForeignInstance {
    double start = 0;
    double end = 0;
    QString code;
    QStringList labels;
    QString notes;

    friend bool operator==(const ForeignInstance&, const ForeignInstance&) = default;
};

// A row that another tool's list defines, with its colour.
struct ForeignRowDef {
    QString code;
    CodableColor color;

    friend bool operator==(const ForeignRowDef&, const ForeignRowDef&) = default;
};

// The front of the tag-list readers (instance XML, CSV, ".duvovuve"): picks the reader by the file's
// extension and turns what a reader found into tag data with categories, tags and timeline rows.
// The tags it makes belong to no video yet (placeholderVideoURL); the import puts them on the open
// video before they reach the tag store. Stateless; any thread (imports parse on a worker queue).
class ForeignTagImporter {
public:
    ForeignTagImporter() = delete;

    // The order of the timeline rows and a colour for each.
    struct RowPlan {
        QStringList ordered;
        QHash<QString, CodableColor> colors;
    };

    // "zentu-foreign-import://timeline": the video of every tag made here, until an import remaps it.
    static const QUrl& placeholderVideoURL();

    // Reads the file once, then tries the readers in the order its extension asks for ("csv": CSV,
    // XML, ".duvovuve"; "duvovuve": only ".duvovuve"; else XML, ".duvovuve", CSV). Throws the read
    // error, TagListReadControl::cancelledError() at once when cancelled, or when every reader fails
    // the first reader's error. `control` (may be null) gets progress and learns what was left out.
    static TagExportData parseTagData(const QString& path, TagListReadControl* control = nullptr);
    static TagExportData parseTagData(const QByteArray& bytes, const QString& fileName,
                                      TagListReadControl* control = nullptr);

    // One category per code the instances use, one tag per instance (times rounded to 1/600 s, a
    // negative start moved to 0 keeping the length, a length of 0.0005 s or less making a moment),
    // one row per code, defined or used. Fails only when `control` (may be null), which gets its
    // progress, is cancelled.
    static TagExportData exportData(const std::vector<ForeignInstance>& instances,
                                    const std::vector<ForeignRowDef>& rowDefs,
                                    TagListReadControl* control = nullptr);

    // Rows without colours are grouped by family letter and coloured from the palette; rows the
    // list defines (with colours) keep the list's order, also where two share a colour, and the
    // codes it does not define follow with palette colours.
    static RowPlan groupedRowPlan(const QStringList& codes, const QHash<QString, CodableColor>& rowColors);

    // The six palette colours in the order they are handed out: blue, red, green, orange, purple, teal.
    static const std::vector<CodableColor>& palette();
    // 0.299 red + 0.587 green + 0.114 blue.
    static double luminance(const CodableColor& color);
    // The upper-cased single letter that ends a code of two or more words ("Shot a" → "A"); empty
    // when there is none.
    static QString familySuffix(const QString& code);
    // The codes clustered by family letter, buckets in order of first appearance.
    static QStringList suffixClustered(const QStringList& codes);
    // Trimmed, without a final counter in parentheses: "Shot (2)" and "Shot(12)" give "Shot".
    static QString strippingCounterSuffix(const QString& name);
    // An error of the domain "ForeignTagImporter" with `message` as its text.
    static ZentuError importError(const QString& message, int code = 1);
};
