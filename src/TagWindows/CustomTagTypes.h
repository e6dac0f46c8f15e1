#pragma once

#include "Tagging/CodableColor.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <map>
#include <optional>
#include <vector>

// The tag-window records: a window of named rows of buttons, the button's style and the window's
// two settings records. Plain values. So far these carry the fields and constructors the project
// document and the migrations use; the window operations and the template file's JSON form come
// with the tag window itself.

enum class TagWindowMode { build, tag };
enum class LinkType { activate, deactivate, exclusive };
enum class CustomTagButtonKind { tag, label };
enum class LabelAssignmentMode { latestEngaged, latestFinalized, actionOnly, cutAllNow };
enum class TagBehavior { singlePress, toggle };

QString tagWindowModeName(TagWindowMode mode);
std::optional<TagWindowMode> tagWindowModeFromName(const QString& name);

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
};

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
};
