#pragma once

#include "TagWindows/CustomTagTypes.h"
#include "Tagging/TagCategory.h"
#include "Tagging/TrackRow.h"
#include "Tagging/VideoTag.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

// Which tag buttons get a timeline row and in which order, and the buttons the timeline makes for
// rows that no tag-window button describes. Rows are identified by label (exact text); every sort is
// stable. Buttons made here get a fresh id each time, so nothing keys a row by button id. Pure logic.
namespace TrackRowDiscovery {

// Order, then the brighter colour (when the brightnesses differ by more than 0.01), then the label
// without regard to case.
bool templateOrderLess(const CustomTagButton& a, const CustomTagButton& b);
// Order, then the label without regard to case.
bool discoveredOrderLess(const CustomTagButton& a, const CustomTagButton& b);
double brightness(const CodableColor& color);

struct Inputs {
    bool hasTagManager = true;
    std::optional<QUrl> videoURL;
    // Present when the document's row store is attached.
    std::optional<std::vector<TrackRow>> storedRows;
    std::vector<CustomTagButton> templateButtons;
    // Buttons with a running recording preview, in the order they were registered.
    std::vector<CustomTagButton> previewButtons;
    std::optional<QStringList> customRowOrder;
    // The titles of the tags the timeline shows (stored-row mode).
    QSet<QString> timelineTitles;
    // The tags and categories (legacy discovery).
    std::vector<VideoTag> tags;
    std::vector<TagCategory> categories;
};

// Template mode without a video (label buttons dropped, template order, no custom order); stored-row
// mode with a row store (rows with tags on the timeline or a running preview, by stored order, with
// the previews that have no stored row yet below them, in the order they came); else buttons discovered from
// the video's tags. The custom order applies on top of the last two.
std::vector<CustomTagButton> activeButtons(const Inputs& inputs);
// Sorted by the first position of their label in `order`; unlisted labels follow, in their order.
void applyCustomOrder(std::vector<CustomTagButton>& buttons, const QStringList& order);

CustomTagButton storedRowButton(const TrackRow& row);
// A template button named by the tag's source button id, unchanged; else a button rebuilt from the
// generated note segments (shortcut, lead and lag, colour — else the category's colour, else blue).
CustomTagButton mockButton(const VideoTag& tag, const std::vector<CustomTagButton>& templateButtons,
                           const std::vector<TagCategory>& categories);
// One button per label among the video's button tags, the first tag of each label deciding; no order.
std::vector<CustomTagButton> legacyDiscoverButtons(const std::vector<VideoTag>& tags, const QUrl& videoURL,
                                                   const std::vector<CustomTagButton>& templateButtons,
                                                   const std::vector<TagCategory>& categories);
// The row button for a restored tag: its stored row's, else the template button of its title (for a
// button tag), else a mock button carrying the tag's title.
CustomTagButton rowButtonForRestored(const VideoTag& tag,
                                     const std::optional<std::vector<TrackRow>>& storedRows,
                                     const std::vector<CustomTagButton>& templateButtons,
                                     const std::vector<TagCategory>& categories);
// The template button a new tag belongs to: by source button id when it has one, else by title for a
// button tag.
std::optional<CustomTagButton> buttonForTag(const VideoTag& tag,
                                            const std::vector<CustomTagButton>& templateButtons);

} // namespace TrackRowDiscovery

namespace TrackRowDiscovery {

// Where a new row for `button` goes among `rows`: by its place in the custom order when it is
// listed there; else, with the document's rows, where their order puts it (a label without a stored
// row goes last); else above the first row it precedes in template order; else at the end.
size_t insertionIndex(const CustomTagButton& button, const std::vector<CustomTagButton>& rows,
                      const std::optional<QStringList>& customRowOrder,
                      const std::optional<std::vector<TrackRow>>& storedRows = std::nullopt);
// "New Row", else "New Row 2", "New Row 3"…: the first name no row carries, ignoring case.
QString newRowName(const std::vector<CustomTagButton>& rows);
// The labels of the rows in display order, each once.
QStringList pinnableRowOrder(const std::vector<CustomTagButton>& rows);
// The stored rows carried by shown tags, by order then age, as labels (each once).
QStringList canonicalRowOrder(const std::vector<TrackRow>& storedRows, const QSet<QString>& shownTitles);

} // namespace TrackRowDiscovery
