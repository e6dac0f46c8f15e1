#pragma once

#include "Shared/JsonCoding.h"
#include "Tagging/CodableColor.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <vector>

// The tag-window records: a window of named rows of buttons, the button's style and the window's
// two settings records. Plain values, used on the main thread. Every operation that takes a button
// id acts on the first button with that id in window order (rows in order, then buttons in order).
//
// JSON: keys are the field names, ids upper-case UUID text, points and sizes arrays of two numbers,
// enumerations their case names (matched exactly, upper and lower case included). Readers fill the
// optional keys an older file lacks with defaults and throw JsonDecodeError for a missing required
// key, a wrong type, a non-finite number or an enumeration text that names no case.

enum class TagWindowMode { build, tag };
enum class LinkType { activate, deactivate, exclusive };
enum class CustomTagButtonKind { tag, label };
enum class LabelAssignmentMode { latestEngaged, latestFinalized, actionOnly, cutAllNow };
enum class TagBehavior { singlePress, toggle };

QString tagWindowModeName(TagWindowMode mode);
std::optional<TagWindowMode> tagWindowModeFromName(const QString& name);
QString customTagButtonKindName(CustomTagButtonKind kind);
std::optional<CustomTagButtonKind> customTagButtonKindFromName(const QString& name);
QString labelAssignmentModeName(LabelAssignmentMode mode);
std::optional<LabelAssignmentMode> labelAssignmentModeFromName(const QString& name);
QString tagBehaviorName(TagBehavior behavior);
std::optional<TagBehavior> tagBehaviorFromName(const QString& name);

struct TagButtonStyle {
    enum class FontWeight { light, regular, medium, semibold, bold };

    double cornerRadius = 5;
    double borderWidth = 1;
    CodableColor borderColor;
    CodableColor backgroundColor;
    CodableColor textColor;
    double fontSize = 12;
    FontWeight fontWeight = FontWeight::regular;
    float shadowOpacity = 0.1f;
    double shadowRadius = 1;
    QSizeF shadowOffset{0, 1};

    // The default style: the control accent, background and text colours of the fixed palette.
    static TagButtonStyle makeDefault();

    // All ten keys are required on reading.
    QJsonObject toJson() const;
    static TagButtonStyle fromJson(const QJsonValue& value, const QString& path = {});
};

QString fontWeightName(TagButtonStyle::FontWeight weight);
std::optional<TagButtonStyle::FontWeight> fontWeightFromName(const QString& name);

struct DragDropConfiguration {
    bool isEnabled = true;
    bool snapToGrid = false;
    double gridSize = 10;
    bool allowOverlap = false;
    bool showDropZones = true;
    double dragOpacity = 0.7;
    CodableColor dropZoneColor;
    CodableColor snapIndicatorColor;

    static DragDropConfiguration makeDefault();

    // `point` rounded to the grid when snapping is on (halves away from zero). A grid size that is
    // not a positive number leaves the point as it is.
    QPointF snapped(const QPointF& point) const;

    // All eight keys are required on reading.
    QJsonObject toJson() const;
    static DragDropConfiguration fromJson(const QJsonValue& value, const QString& path = {});
};

struct LiveTaggingConfiguration {
    bool enableKeyboardShortcuts = true;
    bool enableMouseClicks = true;
    bool showVisualFeedback = true;
    bool autoAdvanceTrack = false;
    CodableColor activeButtonColor;
    CodableColor pressedButtonColor;
    CodableColor disabledButtonColor;
    double feedbackDuration = 0.3;

    static LiveTaggingConfiguration makeDefault();

    // All eight keys are required on reading.
    QJsonObject toJson() const;
    static LiveTaggingConfiguration fromJson(const QJsonValue& value, const QString& path = {});
};

struct CustomTagButton {
    QUuid id;
    QString label;
    std::optional<QString> keyboardShortcut;
    double leadTime = 0;
    double lagTime = 0;
    CodableColor color;
    bool isEnabled = true;
    std::vector<QUuid> activatesButtons;
    std::vector<QUuid> deactivatesButtons;
    std::vector<QUuid> requiresButtons;
    std::vector<QUuid> exclusiveWith;
    CustomTagButtonKind kind = CustomTagButtonKind::tag;
    LabelAssignmentMode labelAssignmentMode = LabelAssignmentMode::latestEngaged;
    QPointF position{0, 0};
    QSizeF size{80, 32};
    bool isVisible = true;
    TagButtonStyle buttonStyle;
    std::optional<QUuid> groupId;
    qint64 shortcutPriority = 0;
    qint64 order = 1;
    TagBehavior tagBehavior = TagBehavior::singlePress;

    // A new button with a fresh id, empty links, position (0, 0), size 80 x 32, visible, the
    // default style, no group, shortcut priority 0 and order 1.
    static CustomTagButton make(const QString& label, std::optional<QString> keyboardShortcut,
                                double leadTime, double lagTime, const QColor& color, bool isEnabled,
                                CustomTagButtonKind kind, LabelAssignmentMode labelAssignmentMode,
                                TagBehavior tagBehavior);

    // Writes all keys but an absent keyboardShortcut or groupId. Reading requires id, label,
    // leadTime, lagTime, color, isEnabled and the three lists activatesButtons, deactivatesButtons
    // and requiresButtons; an absent tagBehavior follows the lag time (toggle when it is 0 or less).
    QJsonObject toJson() const;
    static CustomTagButton fromJson(const QJsonValue& value, const QString& path = {});

    // Buttons are the same button when their ids are equal, whatever else they hold.
    friend bool operator==(const CustomTagButton& a, const CustomTagButton& b) { return a.id == b.id; }
};

inline size_t qHash(const CustomTagButton& button, size_t seed = 0) noexcept {
    return qHash(button.id, seed);
}

struct CustomTagRow {
    QUuid id;
    QString name;
    std::vector<CustomTagButton> buttons;
    bool isCollapsed = false;

    // All four keys are required on reading.
    QJsonObject toJson() const;
    static CustomTagRow fromJson(const QJsonValue& value, const QString& path = {});
};

struct CustomTagWindow {
    QUuid id;
    QString name;
    QString description;
    std::vector<CustomTagRow> rows;
    // Lower-cased hotkey text -> the id of the button it presses.
    std::map<QString, QUuid> globalKeyboardShortcuts;
    QSizeF windowSize{400, 300};
    bool isVisible = false;
    QDateTime createdAt;
    QDateTime modifiedAt;
    TagWindowMode currentMode = TagWindowMode::build;
    DragDropConfiguration dragDropConfig;
    LiveTaggingConfiguration liveTaggingConfig;
    bool showLinkLines = false;
    bool prepopulateRowsOnRecord = false;
    // True only for the factory presets; never stored.
    bool isFactory = false;

    // A new empty window with a fresh id and both dates now.
    static CustomTagWindow make(const QString& name, const QString& description);

    // Every button of every row, rows in order and buttons in order within a row.
    std::vector<CustomTagButton> allButtons() const;
    // The first button with this id, or null. The pointer is good until the rows change.
    const CustomTagButton* button(const QUuid& id) const;

    // Replaces the first button with the same id as a whole and rebuilds the hotkey map; an unknown
    // id changes nothing.
    void updateButton(const CustomTagButton& button);
    // Makes the one link `from` → `to` of the given kind after removing every link between the two,
    // both ways; an exclusive link is stored on both buttons. Same ids change nothing.
    void addLink(const QUuid& from, const QUuid& to, LinkType mode);
    // Removes the link when `from` holds it (both sides of an exclusive one), else makes it.
    void toggleLink(const QUuid& from, const QUuid& to, LinkType type);
    // Empties the button's three link lists and takes it out of its exclusive partners' lists.
    void removeAllLinks(const QUuid& id);
    // Moves the button, snapped to the grid when snapping is on.
    void updateButtonPosition(const QUuid& id, const QPointF& position);
    // Sets the size exactly as given.
    void updateButtonSize(const QUuid& id, const QSizeF& size);
    // Rebuilds globalKeyboardShortcuts: each button's lower-cased hotkey → its id, the last button
    // in window order winning a shared key.
    void updateKeyboardShortcuts();

    // Applies `change` to the first button with the id; false when there is none. Stamps nothing.
    bool mutateButton(const QUuid& id, const std::function<void(CustomTagButton&)>& change);
    // Removes every link between the two buttons, both ways and of all three kinds. Stamps nothing.
    void clearAllLinksBetween(const QUuid& a, const QUuid& b);
    // Removes `to` from the source's list of that kind (and the exclusive back-reference); stamps.
    void removeLink(const QUuid& from, const QUuid& to, LinkType type);

    // Writes all fourteen keys (never isFactory); dates in `form`. The nine keys id, name,
    // description, rows, globalKeyboardShortcuts, windowSize, isVisible, createdAt and modifiedAt are
    // required on reading; the hotkey map is taken as stored.
    QJsonObject toJson(JsonDateForm form) const;
    static CustomTagWindow fromJson(const QJsonValue& value, JsonDateForm form, const QString& path = {});

private:
    CustomTagButton* findButton(const QUuid& id);
    void stampModified();
};

struct TagWindowTemplate {
    QUuid id;
    QString name;
    QString description;
    CustomTagWindow tagWindow;
    std::optional<QByteArray> previewImageData;
    QDateTime createdAt;
    QDateTime modifiedAt;

    static TagWindowTemplate make(const QString& name, const QString& description, CustomTagWindow tagWindow);

    // previewImageData (base64 text) is written only when present and is the one optional key.
    QJsonObject toJson(JsonDateForm form) const;
    static TagWindowTemplate fromJson(const QJsonValue& value, JsonDateForm form, const QString& path = {});
};
