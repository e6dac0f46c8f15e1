#pragma once

#include "Stack/StackTypes.h"
#include "TagWindows/CustomTagTypes.h"
#include "Tagging/CodableColor.h"
#include "Tagging/TagCategory.h"
#include "Tagging/VideoTag.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The stack editor's rules for labels and row colours, free of views so the editor, its tests and
// its benchmarks share them: which labels an item shows (its own, or those of the tag it was made
// from), what text of an item the label search reads, and which fill and label text colours a row
// takes from its category and the tag-window buttons.
namespace StackLabelRules {

// Tag id -> tag, the first tag of each id; built once per pass over many items.
using TagIndex = QHash<QUuid, const VideoTag*>;
TagIndex indexTags(const std::vector<VideoTag>& tags);

// The tag a clip was made from; none for a stop frame or a tag that no longer exists.
const VideoTag* sourceTag(const StackItem& item, const TagIndex& tags);

// Detached labels are the item's own even when empty; otherwise its own when it has any, else the
// source tag's.
std::vector<AssignedTagLabel> effectiveLabels(const StackItem& item, const VideoTag* sourceTag);

// The effective labels' names in order, then the note when it is not empty.
std::vector<QString> searchableText(const StackItem& item, const VideoTag* sourceTag);

// The row's fill: its source category's colour, else a category named exactly like the row, else
// system grey.
QColor rowColor(const StackRow& row, const std::vector<TagCategory>& categories);

// The row's label text colour: its stored colour, else that of the tag-window button named like the
// row's category (or the row), compared without letter case, else white or a near-black by the
// fill's brightness.
std::optional<QColor> rowTextColor(const StackRow& row, const std::vector<TagCategory>& categories,
                                   const std::vector<CustomTagButton>* buttons);

// The label text colour a tag's new row keeps: its source button's, else that of the button named
// like its category (without letter case); none otherwise.
std::optional<CodableColor> resolveFrozenTextColor(const VideoTag& tag,
                                                   const std::vector<TagCategory>* categories,
                                                   const std::vector<CustomTagButton>& buttons);

} // namespace StackLabelRules
