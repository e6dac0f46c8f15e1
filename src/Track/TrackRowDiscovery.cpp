/*
 * Works out the list of row buttons a timeline displays, from template buttons, stored rows or the
 * tags themselves, and where a further row would be inserted. activeButtons chooses the source:
 * templates without a video, stored rows plus running previews when a row list is given, else
 * discovery from tag notes. A custom order is applied last in the two video modes. insertionIndex
 * follows the same precedence, custom order before stored order, so a row added singly lands in
 * keeping with the full list. The functions share no state; everything they need comes in as
 * arguments.
 */
#include "Track/TrackRowDiscovery.h"

#include "Track/TrackRowContent.h"
#include "Utilities/SystemColors.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TrackRowDiscovery {
namespace {

int compareRowLabels(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

CustomTagButton makeRowButton(const QString& label, std::optional<QString> shortcut, double lead, double lag,
                              const QColor& color) {
    return CustomTagButton::make(label, std::move(shortcut), lead, lag, color, true, CustomTagButtonKind::tag,
                                 LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
}

// The strict C-locale reading of a whole text as a decimal number.
std::optional<double> strictNoteNumber(const QString& text) {
    // QLocale ignores surrounding spaces when it parses, so they are turned away here first; "1,
    // 0" split at the comma therefore yields an unreadable second part.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) {
        return std::nullopt;
    }
    QLocale locale = QLocale::c();
    // Without this option "1,000" could be read as 1000; with it the text fails to parse.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Rows with the same order number are ranked by age, the older first.
bool storedRowOrderLess(const TrackRow& a, const TrackRow& b) {
    if (a.order != b.order) {
        return a.order < b.order;
    }
    return a.createdAt < b.createdAt;
}

const TrackRow* storedRowOf(const std::vector<TrackRow>& rows, const QString& label) {
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const TrackRow& row) { return row.label == label; });
    return found == rows.end() ? nullptr : &*found;
}

// Where the stored order puts a row among the shown ones: above the first row that comes later in
// the store or has no stored row yet (a held button's row, drawn last); a label without a stored row
// goes last.
size_t storedInsertionIndex(const QString& label, const std::vector<CustomTagButton>& rows,
                            const std::vector<TrackRow>& storedRows) {
    const TrackRow* stored = storedRowOf(storedRows, label);
    if (!stored) {
        return rows.size();
    }
    // With stored orders 1 and 3 shown, a label stored at order 2 stops at the second row and gets
    // index 1. The comparison is strict, so a row with equal order and age stays above the new
    // one.
    for (size_t i = 0; i < rows.size(); ++i) {
        const TrackRow* other = storedRowOf(storedRows, rows[i].label);
        if (!other || storedRowOrderLess(*stored, *other)) {
            return i;
        }
    }
    return rows.size();
}

std::vector<CustomTagButton> storedRowModeButtons(const Inputs& inputs) {
    std::vector<TrackRow> rows;
    QSet<QString> allLabels;
    QSet<QString> previewLabels;
    for (const CustomTagButton& button : inputs.previewButtons) {
        previewLabels.insert(button.label);
    }
    for (const TrackRow& row : *inputs.storedRows) {
        allLabels.insert(row.label);
        // A row with no tags on the timeline still appears while its button is held, so the
        // preview has a row to be drawn in.
        if (inputs.timelineTitles.contains(row.label) || previewLabels.contains(row.label)) {
            rows.push_back(row);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), storedRowOrderLess);
    std::vector<CustomTagButton> buttons;
    for (const TrackRow& row : rows) {
        buttons.push_back(storedRowButton(row));
    }
    // A held button without a stored row yet goes below the others, where its row will be stored.
    for (const CustomTagButton& preview : inputs.previewButtons) {
        // Skipping loses nothing: the loop over the stored rows has already let in each row whose
        // label is being previewed.
        if (!allLabels.isEmpty() && allLabels.contains(preview.label)) {
            continue; // the stored row stands for it
        }
        buttons.push_back(preview);
    }
    return buttons;
}

} // namespace

double brightness(const CodableColor& color) {
    return 0.299 * color.red + 0.587 * color.green + 0.114 * color.blue;
}

bool templateOrderLess(const CustomTagButton& a, const CustomTagButton& b) {
    if (a.order != b.order) {
        return a.order < b.order;
    }
    const double brightA = brightness(a.color);
    const double brightB = brightness(b.color);
    // Nearly equal colours are left to the label: 0.80 goes before 0.30, while 0.500 and 0.505 are
    // compared by name.
    if (std::abs(brightA - brightB) > 0.01) {
        return brightA > brightB;
    }
    return compareRowLabels(a.label, b.label) < 0;
}

bool discoveredOrderLess(const CustomTagButton& a, const CustomTagButton& b) {
    if (a.order != b.order) {
        return a.order < b.order;
    }
    return compareRowLabels(a.label, b.label) < 0;
}

void applyCustomOrder(std::vector<CustomTagButton>& buttons, const QStringList& order) {
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < order.size(); ++i) {
        // A label listed twice keeps its first position.
        if (!position.contains(order[i])) {
            position.insert(order[i], i);
        }
    }
    const auto rank = [&](const CustomTagButton& button) {
        // Unlisted labels all share the largest rank, and the stable sort keeps them in their
        // present order. With the order B, A the buttons A, C, B become B, A, C.
        return position.value(button.label, std::numeric_limits<qsizetype>::max());
    };
    std::stable_sort(buttons.begin(), buttons.end(),
                     [&](const CustomTagButton& a, const CustomTagButton& b) { return rank(a) < rank(b); });
}

std::vector<CustomTagButton> activeButtons(const Inputs& inputs) {
    if (!inputs.hasTagManager) {
        return {};
    }
    std::vector<CustomTagButton> buttons;
    // This branch returns before the custom order is looked at, so templates keep their own order
    // when there is no video.
    if (!inputs.videoURL) {
        for (const CustomTagButton& button : inputs.templateButtons) {
            if (button.kind != CustomTagButtonKind::label) {
                buttons.push_back(button);
            }
        }
        std::stable_sort(buttons.begin(), buttons.end(), templateOrderLess);
        return buttons;
    }
    // What counts is whether a list is present, not whether it has rows: an empty list still
    // selects this mode and leaves just the previews, with no fallback to discovery from tags.
    if (inputs.storedRows) {
        buttons = storedRowModeButtons(inputs);
    } else {
        buttons =
            legacyDiscoverButtons(inputs.tags, *inputs.videoURL, inputs.templateButtons, inputs.categories);
        std::stable_sort(buttons.begin(), buttons.end(), discoveredOrderLess);
    }
    if (inputs.customRowOrder) {
        applyCustomOrder(buttons, *inputs.customRowOrder);
    }
    return buttons;
}

CustomTagButton storedRowButton(const TrackRow& row) {
    // Stored rows have no shortcut, lead or lag to pass on. Text colour and order are not
    // parameters of makeRowButton, so they are set afterwards.
    CustomTagButton button = makeRowButton(row.label, std::nullopt, 0, 0, row.color.toColor());
    button.buttonStyle.textColor = row.textColor;
    button.order = row.order;
    return button;
}

CustomTagButton mockButton(const VideoTag& tag, const std::vector<CustomTagButton>& templateButtons,
                           const std::vector<TagCategory>& categories) {
    // A source id that matches no template is not an error; the button is then rebuilt from the
    // notes below.
    if (tag.sourceButtonId) {
        for (const CustomTagButton& button : templateButtons) {
            if (button.id == *tag.sourceButtonId) {
                return button;
            }
        }
    }
    std::optional<QString> shortcut;
    double lead = 0;
    double lag = 0;
    std::optional<QColor> color;
    // Segments may come in any order, and unknown ones are passed over. If a kind is repeated, the
    // later readable value replaces the earlier one, except that a lead and lag segment with
    // unreadable numbers sets them to 0.
    for (const QString& segment : tag.notes.split(QStringLiteral(" | "))) {
        if (segment.startsWith(QStringLiteral("Shortcut: "))) {
            shortcut = segment.mid(10);
        } else if (segment.startsWith(QStringLiteral("Lead: ")) &&
                   segment.contains(QStringLiteral("Lag: "))) {
            // "Lead: 5s, Lag: 3s" loses its first 6 characters, splits into "5s" and "3s", and
            // gives 5 and 3 once the "s" is removed. The separator must match exactly, or both
            // values stay as they were.
            const QStringList parts = segment.mid(6).split(QStringLiteral(", Lag: "));
            if (parts.size() == 2) {
                lead = strictNoteNumber(QString(parts[0]).remove(QLatin1Char('s'))).value_or(0);
                lag = strictNoteNumber(QString(parts[1]).remove(QLatin1Char('s'))).value_or(0);
            }
        } else if (segment.startsWith(QStringLiteral("Color: "))) {
            const QStringList parts = segment.mid(7).split(QLatin1Char(','));
            std::vector<double> values;
            for (const QString& part : parts) {
                if (const auto value = strictNoteNumber(part)) {
                    values.push_back(*value);
                }
            }
            // Both counts are needed, because unreadable parts are missing from the values:
            // "1,0,x,1" has four parts but three values. Such a segment is ignored, which leaves
            // the category colour to step in.
            if (parts.size() == 4 && values.size() == 4) {
                color = CodableColor{values[0], values[1], values[2], values[3]}.toColor();
            }
        }
    }
    if (!color) {
        for (const TagCategory& category : categories) {
            if (category.id == tag.categoryId) {
                color = category.color.toColor();
                break;
            }
        }
    }
    return makeRowButton(tag.title, shortcut, lead, lag, color.value_or(SystemColors::blue()));
}

std::vector<CustomTagButton> legacyDiscoverButtons(const std::vector<VideoTag>& tags, const QUrl& videoURL,
                                                   const std::vector<CustomTagButton>& templateButtons,
                                                   const std::vector<TagCategory>& categories) {
    std::vector<CustomTagButton> buttons;
    QSet<QString> seen;
    for (const VideoTag& tag : tags) {
        // Videos are matched by the path of their URL alone. A tag qualifies by its source button
        // id even when its notes lack the button marker.
        if (tag.videoURL.path() != videoURL.path() ||
            (!tag.sourceButtonId && !TrackRowContent::isButtonTag(tag))) {
            continue;
        }
        CustomTagButton button = mockButton(tag, templateButtons, categories);
        // The label compared is the button's, which can differ from the tag's title when a
        // template was found by id. Buttons of the label kind are dropped before being recorded,
        // so they don't block a later tag with the same label.
        if (button.kind == CustomTagButtonKind::label || seen.contains(button.label)) {
            continue;
        }
        seen.insert(button.label);
        buttons.push_back(std::move(button));
    }
    return buttons;
}

CustomTagButton rowButtonForRestored(const VideoTag& tag,
                                     const std::optional<std::vector<TrackRow>>& storedRows,
                                     const std::vector<CustomTagButton>& templateButtons,
                                     const std::vector<TagCategory>& categories) {
    if (storedRows) {
        for (const TrackRow& row : *storedRows) {
            if (row.label == tag.title) {
                return storedRowButton(row);
            }
        }
    }
    if (TrackRowContent::isButtonTag(tag)) {
        for (const CustomTagButton& button : templateButtons) {
            if (button.label == tag.title) {
                return button;
            }
        }
    }
    CustomTagButton button = mockButton(tag, templateButtons, categories);
    // mockButton may return a template whose label differs from the title. Rows find their tags by
    // title, so the label has to be the title for the restored tag to show up in this row.
    button.label = tag.title;
    return button;
}

std::optional<CustomTagButton> buttonForTag(const VideoTag& tag,
                                            const std::vector<CustomTagButton>& templateButtons) {
    for (const CustomTagButton& button : templateButtons) {
        // A source id settles the match by itself: if no template has it, the title is not tried
        // and the result is empty.
        const bool matches = tag.sourceButtonId
                                 ? button.id == *tag.sourceButtonId
                                 : TrackRowContent::isButtonTag(tag) && button.label == tag.title;
        if (matches) {
            return button;
        }
    }
    return std::nullopt;
}

} // namespace TrackRowDiscovery

namespace TrackRowDiscovery {

size_t insertionIndex(const CustomTagButton& button, const std::vector<CustomTagButton>& rows,
                      const std::optional<QStringList>& customRowOrder,
                      const std::optional<std::vector<TrackRow>>& storedRows) {
    // An order that doesn't list this label has no say here, and the choice falls through to the
    // stored rows or the template order.
    if (customRowOrder && customRowOrder->contains(button.label)) {
        QHash<QString, qsizetype> position;
        for (qsizetype i = 0; i < customRowOrder->size(); ++i) {
            if (!position.contains(customRowOrder->at(i))) {
                position.insert(customRowOrder->at(i), i);
            }
        }
        const qsizetype target = position.value(button.label);
        for (size_t i = 0; i < rows.size(); ++i) {
            // With the order A, B, C and rows A and C showing, B has target 1 and stops at C,
            // whose position is 2, giving index 1. Rows missing from the order rank last, so a
            // listed row goes above them.
            if (position.value(rows[i].label, std::numeric_limits<qsizetype>::max()) > target) {
                return i;
            }
        }
        return rows.size();
    }
    if (storedRows) {
        return storedInsertionIndex(button.label, rows, *storedRows);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // The first later row decides, so the result fits best when the rows already follow
        // template order.
        if (templateOrderLess(button, rows[i])) {
            return i;
        }
    }
    return rows.size();
}

QString newRowName(const std::vector<CustomTagButton>& rows) {
    QSet<QString> taken;
    for (const CustomTagButton& row : rows) {
        taken.insert(row.label.toLower());
    }
    QString name = QStringLiteral("New Row");
    // Numbering starts at 2 and takes the first gap: with "new row" and "New Row 3" present the
    // result is "New Row 2". The loop ends because the set of taken names is finite.
    for (int n = 2; taken.contains(name.toLower()); ++n) {
        name = QStringLiteral("New Row %1").arg(n);
    }
    return name;
}

QStringList pinnableRowOrder(const std::vector<CustomTagButton>& rows) {
    QStringList order;
    for (const CustomTagButton& row : rows) {
        if (!order.contains(row.label)) {
            order << row.label;
        }
    }
    return order;
}

QStringList canonicalRowOrder(const std::vector<TrackRow>& storedRows, const QSet<QString>& shownTitles) {
    std::vector<TrackRow> rows;
    for (const TrackRow& row : storedRows) {
        if (shownTitles.contains(row.label)) {
            rows.push_back(row);
        }
    }
    // Sorting comes before duplicates are removed, so a label stored twice keeps its earliest
    // place.
    std::stable_sort(rows.begin(), rows.end(), storedRowOrderLess);
    QStringList order;
    for (const TrackRow& row : rows) {
        if (!order.contains(row.label)) {
            order << row.label;
        }
    }
    return order;
}

} // namespace TrackRowDiscovery
