/*
 * Implements the tag-window records: names for their enumerations, default styles, and the edits
 * on a window's buttons and links. Edits by button id go through mutateButton, which finds the
 * button in the nested rows and hands it to a small change function. Links are stored as ids in
 * the buttons themselves: activate and deactivate links only on the source, exclusive links on
 * both partners, so the link methods have to keep the two sides in step. mutateButton and
 * clearAllLinksBetween leave modifiedAt alone, and the public edits built on them stamp it. The
 * hotkey map is derived from the buttons and is rebuilt as a whole.
 */
#include "TagWindows/CustomTagTypes.h"

#include "Shared/EnumNames.h"
#include "Utilities/SystemColors.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// These tables serve both directions, value to name and name to value. The texts are also what the
// JSON holds, so renaming one makes stored files with the old text unreadable, and a new
// enumerator needs an entry here.
constexpr std::pair<CustomTagButtonKind, const char*> kKindNames[] = {
    {CustomTagButtonKind::tag, "tag"},
    {CustomTagButtonKind::label, "label"},
};
constexpr std::pair<LabelAssignmentMode, const char*> kLabelModeNames[] = {
    {LabelAssignmentMode::latestEngaged, "latestEngaged"},
    {LabelAssignmentMode::latestFinalized, "latestFinalized"},
    {LabelAssignmentMode::actionOnly, "actionOnly"},
    {LabelAssignmentMode::cutAllNow, "cutAllNow"},
};
constexpr std::pair<TagBehavior, const char*> kBehaviorNames[] = {
    {TagBehavior::singlePress, "singlePress"},
    {TagBehavior::toggle, "toggle"},
};
constexpr std::pair<TagButtonStyle::FontWeight, const char*> kWeightNames[] = {
    {TagButtonStyle::FontWeight::light, "light"},   {TagButtonStyle::FontWeight::regular, "regular"},
    {TagButtonStyle::FontWeight::medium, "medium"}, {TagButtonStyle::FontWeight::semibold, "semibold"},
    {TagButtonStyle::FontWeight::bold, "bold"},
};

// Returns a reference into the button, so callers search or change the stored list itself. It
// stays valid only as long as the button does.
std::vector<QUuid>& linkList(CustomTagButton& button, LinkType type) {
    switch (type) {
    case LinkType::activate:
        return button.activatesButtons;
    case LinkType::deactivate:
        return button.deactivatesButtons;
    case LinkType::exclusive:
        break;
    }
    return button.exclusiveWith;
}

// Erases every occurrence, so a list that holds an id twice is fully cleared of it. An id that is
// not in the list changes nothing.
void removeAll(std::vector<QUuid>& list, const QUuid& id) {
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

} // namespace

QString tagWindowModeName(TagWindowMode mode) {
    return mode == TagWindowMode::tag ? QStringLiteral("tag") : QStringLiteral("build");
}

// Matches exactly, so "Tag" gives no value. The caller decides what an unknown name means.
std::optional<TagWindowMode> tagWindowModeFromName(const QString& name) {
    if (name == QLatin1String("build")) {
        return TagWindowMode::build;
    }
    if (name == QLatin1String("tag")) {
        return TagWindowMode::tag;
    }
    return std::nullopt;
}

QString customTagButtonKindName(CustomTagButtonKind kind) {
    return enumName(kind, kKindNames);
}

std::optional<CustomTagButtonKind> customTagButtonKindFromName(const QString& name) {
    return enumFromName(name, kKindNames);
}

QString labelAssignmentModeName(LabelAssignmentMode mode) {
    return enumName(mode, kLabelModeNames);
}

std::optional<LabelAssignmentMode> labelAssignmentModeFromName(const QString& name) {
    return enumFromName(name, kLabelModeNames);
}

QString tagBehaviorName(TagBehavior behavior) {
    return enumName(behavior, kBehaviorNames);
}

std::optional<TagBehavior> tagBehaviorFromName(const QString& name) {
    return enumFromName(name, kBehaviorNames);
}

QString fontWeightName(TagButtonStyle::FontWeight weight) {
    return enumName(weight, kWeightNames);
}

std::optional<TagButtonStyle::FontWeight> fontWeightFromName(const QString& name) {
    return enumFromName(name, kWeightNames);
}

// Only the colours are set here, as they come from the palette at run time. Sizes, weight and
// shadow keep the initial values of the struct, so a plain TagButtonStyle differs from the default
// style only in its colours.
TagButtonStyle TagButtonStyle::makeDefault() {
    TagButtonStyle style;
    style.borderColor = CodableColor::fromColor(SystemColors::accent());
    style.backgroundColor =
        CodableColor::fromColor(SystemColors::color(SystemColors::Name::controlBackground));
    style.textColor = CodableColor::fromColor(SystemColors::color(SystemColors::Name::controlText));
    return style;
}

DragDropConfiguration DragDropConfiguration::makeDefault() {
    DragDropConfiguration configuration;
    QColor dropZone = SystemColors::blue();
    // The drop zone is drawn over other content at 30 percent opacity, while the snap indicator
    // below keeps the palette colour as it is.
    dropZone.setAlphaF(0.3f);
    configuration.dropZoneColor = CodableColor::fromColor(dropZone);
    configuration.snapIndicatorColor = CodableColor::fromColor(SystemColors::green());
    return configuration;
}

QPointF DragDropConfiguration::snapped(const QPointF& point) const {
    // A grid of zero or less (or not a number) has no multiples to snap to: keep the point.
    if (!snapToGrid || !std::isfinite(gridSize) || !(gridSize > 0)) {
        return point;
    }
    // Each axis is divided by the grid, rounded and scaled back. With a grid of 10, the point (14,
    // 15) gives the ratios 1.4 and 1.5 and ends at (10, 20), and -15 goes to -20.
    const auto snap = [this](double c) { return gridSize * std::round(c / gridSize); };
    return {snap(point.x()), snap(point.y())};
}

LiveTaggingConfiguration LiveTaggingConfiguration::makeDefault() {
    LiveTaggingConfiguration configuration;
    configuration.activeButtonColor = CodableColor::fromColor(SystemColors::green());
    configuration.pressedButtonColor = CodableColor::fromColor(SystemColors::orange());
    configuration.disabledButtonColor = CodableColor::fromColor(SystemColors::gray());
    return configuration;
}

// Lead time, lag time and shortcut are taken over unchecked. The shortcut keeps its case here and
// is lower-cased only when the window builds its hotkey map.
CustomTagButton CustomTagButton::make(const QString& label, std::optional<QString> keyboardShortcut,
                                      double leadTime, double lagTime, const QColor& color, bool isEnabled,
                                      CustomTagButtonKind kind, LabelAssignmentMode labelAssignmentMode,
                                      TagBehavior tagBehavior) {
    CustomTagButton button;
    button.id = QUuid::createUuid();
    button.label = label;
    button.keyboardShortcut = std::move(keyboardShortcut);
    button.leadTime = leadTime;
    button.lagTime = lagTime;
    button.color = CodableColor::fromColor(color);
    button.isEnabled = isEnabled;
    button.kind = kind;
    button.labelAssignmentMode = labelAssignmentMode;
    button.buttonStyle = TagButtonStyle::makeDefault();
    button.tagBehavior = tagBehavior;
    return button;
}

CustomTagWindow CustomTagWindow::make(const QString& name, const QString& description) {
    CustomTagWindow window;
    window.id = QUuid::createUuid();
    window.name = name;
    window.description = description;
    window.createdAt = QDateTime::currentDateTimeUtc();
    // The clock is read a second time, so modifiedAt can be slightly later than createdAt.
    // Equality of the two does not tell whether a window is unedited.
    window.modifiedAt = QDateTime::currentDateTimeUtc();
    window.dragDropConfig = DragDropConfiguration::makeDefault();
    window.liveTaggingConfig = LiveTaggingConfiguration::makeDefault();
    return window;
}

// The result holds copies, so changing them does not change the window. Use updateButton or
// mutateButton for that.
std::vector<CustomTagButton> CustomTagWindow::allButtons() const {
    std::vector<CustomTagButton> buttons;
    for (const CustomTagRow& row : rows) {
        buttons.insert(buttons.end(), row.buttons.begin(), row.buttons.end());
    }
    return buttons;
}

const CustomTagButton* CustomTagWindow::button(const QUuid& id) const {
    for (const CustomTagRow& row : rows) {
        for (const CustomTagButton& each : row.buttons) {
            if (each.id == id) {
                return &each;
            }
        }
    }
    return nullptr;
}

// Reuses the const search so that both lookups agree on which button an id means. The cast only
// gives back the write access that this non-const method already has to its own rows.
CustomTagButton* CustomTagWindow::findButton(const QUuid& id) {
    return const_cast<CustomTagButton*>(std::as_const(*this).button(id));
}

void CustomTagWindow::stampModified() {
    modifiedAt = QDateTime::currentDateTimeUtc();
}

// The change function gets the stored button itself. It must not add or remove rows or buttons,
// since that could move the button it is working on.
bool CustomTagWindow::mutateButton(const QUuid& id, const std::function<void(CustomTagButton&)>& change) {
    CustomTagButton* target = findButton(id);
    if (!target) {
        return false;
    }
    change(*target);
    return true;
}

void CustomTagWindow::updateButton(const CustomTagButton& replacement) {
    if (mutateButton(replacement.id, [&](CustomTagButton& stored) { stored = replacement; })) {
        // The replacement may bring, change or drop a hotkey, so the map is rebuilt. That call
        // also stamps modifiedAt, which is why no stamp is made here.
        updateKeyboardShortcuts();
    }
}

void CustomTagWindow::clearAllLinksBetween(const QUuid& a, const QUuid& b) {
    const auto clear = [](CustomTagButton& button, const QUuid& other) {
        removeAll(button.activatesButtons, other);
        removeAll(button.deactivatesButtons, other);
        removeAll(button.exclusiveWith, other);
    };
    // Both buttons are visited because a directed link is recorded only on its source, and either
    // one may be the source. An unknown id is passed over.
    mutateButton(a, [&](CustomTagButton& button) { clear(button, b); });
    mutateButton(b, [&](CustomTagButton& button) { clear(button, a); });
}

// Two buttons have at most one link after this. If A activates B and an exclusive link from B to A
// is added, B first leaves A's activate list, and then each gets the other in exclusiveWith.
void CustomTagWindow::addLink(const QUuid& from, const QUuid& to, LinkType mode) {
    if (from == to) {
        return;
    }
    // Clearing first also prevents duplicates: adding the same link again removes the old entry
    // before the new one is pushed.
    clearAllLinksBetween(from, to);
    mutateButton(from, [&](CustomTagButton& source) { linkList(source, mode).push_back(to); });
    if (mode == LinkType::exclusive) {
        mutateButton(to, [&](CustomTagButton& target) { target.exclusiveWith.push_back(from); });
    }
    stampModified();
}

void CustomTagWindow::removeLink(const QUuid& from, const QUuid& to, LinkType type) {
    mutateButton(from, [&](CustomTagButton& source) { removeAll(linkList(source, type), to); });
    // The partner holds a back-reference to an exclusive link. Left in place, it would keep the
    // link alive from the other side.
    if (type == LinkType::exclusive) {
        mutateButton(to, [&](CustomTagButton& target) { removeAll(target.exclusiveWith, from); });
    }
    stampModified();
}

// Only the list of `from` is searched, so direction counts. If B activates A, toggling activate
// from A to B finds nothing and goes to addLink, which replaces the old link with A activating B.
void CustomTagWindow::toggleLink(const QUuid& from, const QUuid& to, LinkType type) {
    if (from == to) {
        return;
    }
    CustomTagButton* source = findButton(from);
    if (source) {
        // A reference into the stored button, which removeLink changes. It is not used after that
        // call.
        const std::vector<QUuid>& list = linkList(*source, type);
        if (std::find(list.begin(), list.end(), to) != list.end()) {
            removeLink(from, to, type);
            stampModified();
            return;
        }
    }
    addLink(from, to, type);
}

void CustomTagWindow::removeAllLinks(const QUuid& id) {
    if (const CustomTagButton* source = button(id)) {
        // Copied because the loop edits exclusiveWith lists. If the button named itself as a
        // partner, the loop would otherwise change the list it is walking through.
        const std::vector<QUuid> partners = source->exclusiveWith;
        for (const QUuid& partner : partners) {
            mutateButton(partner, [&](CustomTagButton& other) { removeAll(other.exclusiveWith, id); });
        }
        // Only this button's own lists are emptied. Activate and deactivate links that other
        // buttons hold towards it stay in place.
        mutateButton(id, [](CustomTagButton& button) {
            button.activatesButtons.clear();
            button.deactivatesButtons.clear();
            button.exclusiveWith.clear();
        });
    }
    stampModified();
}

void CustomTagWindow::updateButtonPosition(const QUuid& id, const QPointF& position) {
    const QPointF point = dragDropConfig.snapped(position);
    // The date moves only when the button was found, so an unknown id leaves the window
    // unmodified.
    if (mutateButton(id, [&](CustomTagButton& button) { button.position = point; })) {
        stampModified();
    }
}

void CustomTagWindow::updateButtonSize(const QUuid& id, const QSizeF& size) {
    if (mutateButton(id, [&](CustomTagButton& button) { button.size = size; })) {
        stampModified();
    }
}

void CustomTagWindow::updateKeyboardShortcuts() {
    // Starting from an empty map drops the hotkeys of buttons that were removed or lost theirs.
    globalKeyboardShortcuts.clear();
    for (const CustomTagRow& row : rows) {
        for (const CustomTagButton& each : row.buttons) {
            if (each.keyboardShortcut) {
                // Lower-casing makes "S" and "s" one key: if the first button has "S" and a later
                // one "s", the map ends with "s" pointing to the later one. Disabled and hidden
                // buttons are entered too, as neither flag is checked.
                globalKeyboardShortcuts[each.keyboardShortcut->toLower()] = each.id;
            }
        }
    }
    stampModified();
}

// The template gets an id and dates of its own, and the window inside keeps the ones it came with.
// No preview image is set, so toJson leaves that key out until one is assigned.
TagWindowTemplate TagWindowTemplate::make(const QString& name, const QString& description,
                                          CustomTagWindow tagWindow) {
    TagWindowTemplate result;
    result.id = QUuid::createUuid();
    result.name = name;
    result.description = description;
    result.tagWindow = std::move(tagWindow);
    result.createdAt = QDateTime::currentDateTimeUtc();
    result.modifiedAt = QDateTime::currentDateTimeUtc();
    return result;
}
