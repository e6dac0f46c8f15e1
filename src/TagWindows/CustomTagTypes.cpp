#include "TagWindows/CustomTagTypes.h"

#include "Utilities/SystemColors.h"

QString tagWindowModeName(TagWindowMode mode) {
    return mode == TagWindowMode::tag ? QStringLiteral("tag") : QStringLiteral("build");
}

std::optional<TagWindowMode> tagWindowModeFromName(const QString& name) {
    if (name == QLatin1String("build")) {
        return TagWindowMode::build;
    }
    if (name == QLatin1String("tag")) {
        return TagWindowMode::tag;
    }
    return std::nullopt;
}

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
    dropZone.setAlphaF(0.3f);
    configuration.dropZoneColor = CodableColor::fromColor(dropZone);
    configuration.snapIndicatorColor = CodableColor::fromColor(SystemColors::green());
    return configuration;
}

LiveTaggingConfiguration LiveTaggingConfiguration::makeDefault() {
    LiveTaggingConfiguration configuration;
    configuration.activeButtonColor = CodableColor::fromColor(SystemColors::green());
    configuration.pressedButtonColor = CodableColor::fromColor(SystemColors::orange());
    configuration.disabledButtonColor = CodableColor::fromColor(SystemColors::gray());
    return configuration;
}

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
    window.modifiedAt = QDateTime::currentDateTimeUtc();
    window.dragDropConfig = DragDropConfiguration::makeDefault();
    window.liveTaggingConfig = LiveTaggingConfiguration::makeDefault();
    return window;
}

std::vector<CustomTagButton> CustomTagWindow::allButtons() const {
    std::vector<CustomTagButton> buttons;
    for (const CustomTagRow& row : rows) {
        buttons.insert(buttons.end(), row.buttons.begin(), row.buttons.end());
    }
    return buttons;
}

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
