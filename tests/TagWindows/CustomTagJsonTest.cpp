// The JSON form of buttons, rows, windows and templates: round trips, defaults and refusals.
#include "TagWindows/CustomTagTypes.h"
#include "TagWindows/TemplateFile.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>

namespace {

// Holds just the keys the reader insists on, so each test can add or remove a single one. The lag
// time is a parameter because the default tag behaviour is derived from it.
QJsonObject minimalButton(double lagTime) {
    return {
        {"id", "6f1c2a4e-0b7d-4c1e-9a55-0c3d8e7f1a22"},
        {"label", "Shot"},
        {"leadTime", 1},
        {"lagTime", lagTime},
        {"color", QJsonObject{{"red", 0.2}, {"green", 0.4}, {"blue", 0.8}, {"alpha", 1}}},
        {"isEnabled", true},
        {"activatesButtons", QJsonArray{}},
        {"deactivatesButtons", QJsonArray{}},
        {"requiresButtons", QJsonArray{}},
    };
}

// Takes the object by value and returns the changed copy, so one base object can serve many cases
// without carrying over earlier changes.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value) {
    object.insert(key, value);
    return object;
}

QJsonObject without(QJsonObject object, const QString& key) {
    object.remove(key);
    return object;
}

// Sets values away from the defaults, so a field that is dropped on writing or skipped on reading
// comes back different instead of matching by luck. Both optional fields, the hotkey and the group
// id, are filled so that their keys are written too.
CustomTagButton fullButton() {
    CustomTagButton button = CustomTagButton::make(
        "Pass", "cmd+shift+a", 2.5, 0.25, QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.9f), false,
        CustomTagButtonKind::label, LabelAssignmentMode::cutAllNow, TagBehavior::toggle);
    button.activatesButtons = {QUuid::createUuid(), QUuid::createUuid()};
    button.deactivatesButtons = {QUuid::createUuid()};
    button.requiresButtons = {QUuid::createUuid()};
    button.exclusiveWith = {QUuid::createUuid()};
    button.position = {12.5, 40};
    button.size = {100, 44};
    button.isVisible = false;
    button.buttonStyle.fontWeight = TagButtonStyle::FontWeight::semibold;
    // A float that has no exact binary form: it is widened to double for JSON and must narrow back
    // to the same float.
    button.buttonStyle.shadowOpacity = 0.37f;
    button.buttonStyle.shadowOffset = {2, -3};
    button.groupId = QUuid::createUuid();
    button.shortcutPriority = -4;
    button.order = 7;
    return button;
}

// CustomTagButton's own == compares ids only, so a round trip has to be checked field by field. A
// new field needs a line here, or its loss would go unnoticed.
void expectSameButton(const CustomTagButton& a, const CustomTagButton& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.keyboardShortcut, b.keyboardShortcut);
    EXPECT_EQ(a.leadTime, b.leadTime);
    EXPECT_EQ(a.lagTime, b.lagTime);
    EXPECT_EQ(a.color, b.color);
    EXPECT_EQ(a.isEnabled, b.isEnabled);
    EXPECT_EQ(a.activatesButtons, b.activatesButtons);
    EXPECT_EQ(a.deactivatesButtons, b.deactivatesButtons);
    EXPECT_EQ(a.requiresButtons, b.requiresButtons);
    EXPECT_EQ(a.exclusiveWith, b.exclusiveWith);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.labelAssignmentMode, b.labelAssignmentMode);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.isVisible, b.isVisible);
    EXPECT_EQ(a.groupId, b.groupId);
    EXPECT_EQ(a.shortcutPriority, b.shortcutPriority);
    EXPECT_EQ(a.order, b.order);
    EXPECT_EQ(a.tagBehavior, b.tagBehavior);
    const TagButtonStyle& s = a.buttonStyle;
    const TagButtonStyle& t = b.buttonStyle;
    EXPECT_EQ(s.cornerRadius, t.cornerRadius);
    EXPECT_EQ(s.borderWidth, t.borderWidth);
    EXPECT_EQ(s.borderColor, t.borderColor);
    EXPECT_EQ(s.backgroundColor, t.backgroundColor);
    EXPECT_EQ(s.textColor, t.textColor);
    EXPECT_EQ(s.fontSize, t.fontSize);
    EXPECT_EQ(s.fontWeight, t.fontWeight);
    EXPECT_EQ(s.shadowOpacity, t.shadowOpacity);
    EXPECT_EQ(s.shadowRadius, t.shadowRadius);
    EXPECT_EQ(s.shadowOffset, t.shadowOffset);
}

// Through the text form, as a file carries it.
QJsonValue throughText(const QJsonObject& object) {
    // Text that fails to parse would give an empty object, which the readers refuse for its
    // missing required keys, so a broken document cannot pass as a good round trip.
    return QJsonDocument::fromJson(QJsonDocument(object).toJson()).object();
}

// One collapsed row with a fully set button and a plain one, and settings that differ from a new
// window's, so that defaults cannot stand in for values that were read.
CustomTagWindow sampleWindow() {
    CustomTagWindow window = CustomTagWindow::make("Match", "Home games");
    CustomTagButton plain =
        CustomTagButton::make("Shot", std::nullopt, 5, 3, Qt::red, true, CustomTagButtonKind::tag,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    window.rows = {{QUuid::createUuid(), "Attack", {fullButton(), plain}, true}};
    // The hotkey map is not kept up to date by assigning rows directly; it has to be rebuilt after
    // them.
    window.updateKeyboardShortcuts();
    window.windowSize = {640, 480};
    window.isVisible = true;
    window.currentMode = TagWindowMode::tag;
    window.dragDropConfig.snapToGrid = true;
    window.dragDropConfig.gridSize = 8;
    window.liveTaggingConfig.feedbackDuration = 0.5;
    window.showLinkLines = true;
    window.prepopulateRowsOnRecord = true;
    // Set so the tests can show that the flag does not survive writing and reading.
    window.isFactory = true;
    return window;
}

} // namespace

// The 21 keys include the two optional ones. An empty optional leaves its key out instead of
// writing null, and reading gives an empty optional again.
TEST(CustomTagJsonTest, ButtonRoundTripKeepsEveryFieldAndWritesUpperCaseIds) {
    const CustomTagButton button = fullButton();
    const QJsonObject json = button.toJson();
    EXPECT_EQ(json.size(), 21);
    // QUuid::toString gives lower-case digits, so the expected text has to be raised to upper case
    // to match the written form.
    EXPECT_EQ(json["id"].toString(), button.id.toString(QUuid::WithoutBraces).toUpper());
    // A point is stored as a plain array, x first.
    EXPECT_EQ(json["position"].toArray(), (QJsonArray{12.5, 40}));
    EXPECT_EQ(json["kind"].toString(), "label");
    EXPECT_EQ(json["labelAssignmentMode"].toString(), "cutAllNow");
    EXPECT_EQ(json["buttonStyle"].toObject()["fontWeight"].toString(), "semibold");
    expectSameButton(CustomTagButton::fromJson(throughText(json)), button);

    CustomTagButton bare = button;
    bare.keyboardShortcut.reset();
    bare.groupId.reset();
    const QJsonObject bareJson = bare.toJson();
    EXPECT_FALSE(bareJson.contains("keyboardShortcut"));
    EXPECT_FALSE(bareJson.contains("groupId"));
    const CustomTagButton read = CustomTagButton::fromJson(bareJson);
    EXPECT_FALSE(read.keyboardShortcut);
    EXPECT_FALSE(read.groupId);
}

// Each expectation below is the value the reader fills in for an absent key. The order defaults to
// 1 and not 0, and singlePress comes from the lag time of 2, not from a fixed default.
TEST(CustomTagJsonTest, ButtonWithOnlyTheRequiredKeysReadsWithDefaults) {
    const CustomTagButton button = CustomTagButton::fromJson(minimalButton(2));
    // A QUuid holds the value and not the letter case, so the lower-case id in the file reads
    // without loss.
    EXPECT_EQ(button.id.toString(QUuid::WithoutBraces), "6f1c2a4e-0b7d-4c1e-9a55-0c3d8e7f1a22");
    EXPECT_FALSE(button.keyboardShortcut);
    EXPECT_TRUE(button.exclusiveWith.empty());
    EXPECT_EQ(button.kind, CustomTagButtonKind::tag);
    EXPECT_EQ(button.labelAssignmentMode, LabelAssignmentMode::latestEngaged);
    EXPECT_EQ(button.position, QPointF(0, 0));
    EXPECT_EQ(button.size, QSizeF(80, 32));
    EXPECT_TRUE(button.isVisible);
    EXPECT_EQ(button.buttonStyle.textColor, TagButtonStyle::makeDefault().textColor);
    EXPECT_FALSE(button.groupId);
    EXPECT_EQ(button.shortcutPriority, 0);
    EXPECT_EQ(button.order, 1);
    EXPECT_EQ(button.tagBehavior, TagBehavior::singlePress);
}

// Without a stored behaviour, a lag time of 0 or less means toggle and anything above it, even
// 0.01, means singlePress. Null counts as absent. A stored name wins over the rule in both
// directions: singlePress with a lag of 0, toggle with a lag of 4.
TEST(CustomTagJsonTest, AbsentBehaviourFollowsTheLagTime) {
    struct Case {
        QJsonObject object;
        TagBehavior expected;
    };
    const Case cases[] = {
        {minimalButton(0), TagBehavior::toggle},
        {minimalButton(-1), TagBehavior::toggle},
        {minimalButton(0.01), TagBehavior::singlePress},
        {with(minimalButton(0), "tagBehavior", "singlePress"), TagBehavior::singlePress},
        {with(minimalButton(0), "tagBehavior", QJsonValue::Null), TagBehavior::toggle},
        {with(minimalButton(4), "tagBehavior", "toggle"), TagBehavior::toggle},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(CustomTagButton::fromJson(each.object).tagBehavior, each.expected)
            << QJsonDocument(each.object).toJson(QJsonDocument::Compact).toStdString();
    }
}

// Being optional only covers a key's absence: once present, its value must be valid. Names are
// case-sensitive, so \"Tag\" is refused; a required number may be neither null nor a string; a
// position needs both coordinates; and order must be a whole number.
TEST(CustomTagJsonTest, MalformedButtonsAreRefused) {
    // The style as a whole may be absent, but a style that is present must be complete, so taking
    // out one of its keys is enough for a refusal.
    QJsonObject style = TagButtonStyle::makeDefault().toJson();
    style.remove("shadowOffset");
    const QJsonObject cases[] = {
        with(minimalButton(1), "kind", "Tag"),
        with(minimalButton(1), "labelAssignmentMode", "LatestEngaged"),
        with(minimalButton(1), "tagBehavior", "hold"),
        without(minimalButton(1), "requiresButtons"),
        with(minimalButton(1), "leadTime", QJsonValue::Null),
        with(minimalButton(1), "leadTime", "1"),
        with(minimalButton(1), "id", "not-a-uuid"),
        with(minimalButton(1), "activatesButtons", QJsonArray{"nope"}),
        with(minimalButton(1), "position", QJsonArray{1}),
        with(minimalButton(1), "buttonStyle", style),
        with(minimalButton(1), "order", 1.5),
    };
    for (const QJsonObject& each : cases) {
        EXPECT_THROW(CustomTagButton::fromJson(each), JsonDecodeError)
            << QJsonDocument(each).toJson(QJsonDocument::Compact).toStdString();
    }
    // The counterpart to the first case: the same key is refused with a wrong name but falls back
    // to tag when it is missing.
    EXPECT_EQ(CustomTagButton::fromJson(without(minimalButton(1), "kind")).kind, CustomTagButtonKind::tag);
}

TEST(CustomTagJsonTest, LeadAndLagTimesFromAFileMustBeFinite) {
    // The text form cannot carry one (the parser refuses 1e400), but a value handed over in memory can.
    EXPECT_TRUE(QJsonDocument::fromJson(R"({"lagTime": 1e400})").isNull());
    for (const char* key : {"leadTime", "lagTime"}) {
        // NaN needs its own case beside infinity: every ordering comparison with it is false, so a
        // plain check against an upper limit would let it through.
        for (const double value :
             {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
            EXPECT_THROW(CustomTagButton::fromJson(with(minimalButton(1), key, value)), JsonDecodeError)
                << key;
        }
    }
}

// A template file is refused when a number does not fit the field it fills (a shadow opacity beyond
// the float range would turn infinite); whatever the reader accepts, the template file writes again.
TEST(CustomTagJsonTest, NumbersBeyondTheirFieldsRangeAreRefusedOnRead) {
    // The largest float is about 3.4028e38, so 3.4e38 still fits and 1e39 does not. The negative
    // case shows that the limit holds for the magnitude and not just upwards.
    const struct {
        double shadowOpacity;
        bool readable;
    } cases[] = {{1e39, false}, {-1e39, false}, {3.4e38, true}, {0.25, true}};
    for (const auto& c : cases) {
        QJsonObject window = sampleWindow().toJson(JsonDateForm::iso8601);
        // Qt's JSON containers are values: toArray and toObject return copies. The change
        // therefore has to be put back level by level, from button to buttons, row, rows and
        // window; with one step left out, the text would still hold the old opacity.
        QJsonArray rows = window["rows"].toArray();
        QJsonObject row = rows[0].toObject();
        QJsonArray buttons = row["buttons"].toArray();
        QJsonObject button = buttons[0].toObject();
        button["buttonStyle"] = with(button["buttonStyle"].toObject(), "shadowOpacity", c.shadowOpacity);
        buttons[0] = button;
        row["buttons"] = buttons;
        rows[0] = row;
        window["rows"] = rows;
        const QByteArray text = QJsonDocument(window).toJson();
        if (!c.readable) {
            EXPECT_THROW(TemplateFile::decode(text), JsonDecodeError) << c.shadowOpacity;
            continue;
        }
        const CustomTagWindow read = TemplateFile::decode(text);
        // An accepted value must also survive being written and read once more, otherwise a
        // template could be opened but its saved copy could not.
        EXPECT_NO_THROW(TemplateFile::decode(TemplateFile::seal(read))) << c.shadowOpacity;
    }
}

// The 14 keys are the nine required ones and the five optional ones that the next test removes. A
// new stored field changes this count.
TEST(CustomTagJsonTest, WindowRoundTripWritesFourteenKeysAndNeverIsFactory) {
    const CustomTagWindow window = sampleWindow();
    const QJsonObject json = window.toJson(JsonDateForm::iso8601);
    EXPECT_EQ(json.size(), 14);
    EXPECT_FALSE(json.contains("isFactory"));
    EXPECT_EQ(json["windowSize"].toArray(), (QJsonArray{640, 480}));
    EXPECT_EQ(json["currentMode"].toString(), "tag");

    const CustomTagWindow read = CustomTagWindow::fromJson(throughText(json), JsonDateForm::iso8601);
    EXPECT_EQ(read.id, window.id);
    EXPECT_EQ(read.name, window.name);
    EXPECT_EQ(read.description, window.description);
    // ASSERT stops the test here, because indexing an empty vector below would be undefined
    // behaviour.
    ASSERT_EQ(read.rows.size(), 1u);
    EXPECT_EQ(read.rows[0].name, "Attack");
    EXPECT_TRUE(read.rows[0].isCollapsed);
    ASSERT_EQ(read.rows[0].buttons.size(), 2u);
    expectSameButton(read.rows[0].buttons[0], window.rows[0].buttons[0]);
    expectSameButton(read.rows[0].buttons[1], window.rows[0].buttons[1]);
    EXPECT_EQ(read.globalKeyboardShortcuts, window.globalKeyboardShortcuts);
    EXPECT_EQ(read.windowSize, window.windowSize);
    EXPECT_TRUE(read.isVisible);
    // Dates are compared in whole seconds, so the test does not depend on fractions of a second
    // surviving the text form.
    EXPECT_EQ(read.createdAt.toSecsSinceEpoch(), window.createdAt.toSecsSinceEpoch());
    EXPECT_EQ(read.modifiedAt.toSecsSinceEpoch(), window.modifiedAt.toSecsSinceEpoch());
    EXPECT_EQ(read.currentMode, TagWindowMode::tag);
    EXPECT_TRUE(read.dragDropConfig.snapToGrid);
    EXPECT_EQ(read.dragDropConfig.gridSize, 8);
    EXPECT_EQ(read.dragDropConfig.dropZoneColor, window.dragDropConfig.dropZoneColor);
    EXPECT_EQ(read.liveTaggingConfig.feedbackDuration, 0.5);
    EXPECT_EQ(read.liveTaggingConfig.pressedButtonColor, window.liveTaggingConfig.pressedButtonColor);
    EXPECT_TRUE(read.showLinkLines);
    EXPECT_TRUE(read.prepopulateRowsOnRecord);
    // The source window had the flag set, so false here shows that it was not carried over.
    EXPECT_FALSE(read.isFactory);
}

// First the five optional keys are taken out together, then each required key on its own, so that
// every refusal can be traced to one key.
TEST(CustomTagJsonTest, WindowOptionalKeysTakeDefaultsAndRequiredOnesFail) {
    QJsonObject json = sampleWindow().toJson(JsonDateForm::iso8601);
    for (const char* key :
         {"currentMode", "dragDropConfig", "liveTaggingConfig", "showLinkLines", "prepopulateRowsOnRecord"}) {
        json.remove(key);
    }
    // A file cannot claim the flag for itself: the key is ignored on reading, not refused, and the
    // window comes out with false.
    json.insert("isFactory", true);
    const CustomTagWindow read = CustomTagWindow::fromJson(json, JsonDateForm::iso8601);
    EXPECT_EQ(read.currentMode, TagWindowMode::build);
    EXPECT_FALSE(read.dragDropConfig.snapToGrid);
    EXPECT_EQ(read.dragDropConfig.gridSize, 10);
    EXPECT_EQ(read.liveTaggingConfig.feedbackDuration, 0.3);
    EXPECT_FALSE(read.showLinkLines);
    EXPECT_FALSE(read.prepopulateRowsOnRecord);
    EXPECT_FALSE(read.isFactory);

    // A fresh, complete object is needed, since the one above has lost keys and any refusal has to
    // come from the single key removed.
    const QJsonObject full = sampleWindow().toJson(JsonDateForm::iso8601);
    for (const char* key : {"id", "name", "description", "rows", "globalKeyboardShortcuts", "windowSize",
                            "isVisible", "createdAt", "modifiedAt"}) {
        EXPECT_THROW(CustomTagWindow::fromJson(without(full, key), JsonDateForm::iso8601), JsonDecodeError)
            << key;
    }
    EXPECT_THROW(CustomTagWindow::fromJson(with(full, "currentMode", "Tag"), JsonDateForm::iso8601),
                 JsonDecodeError);
    // A fault inside one row refuses the whole window; the row is neither skipped nor given a
    // default.
    QJsonArray rows = full["rows"].toArray();
    QJsonObject row = rows[0].toObject();
    row.remove("isCollapsed");
    rows[0] = row;
    EXPECT_THROW(CustomTagWindow::fromJson(with(full, "rows", rows), JsonDateForm::iso8601), JsonDecodeError);
    // As with the button style, the settings block may be missing altogether, but one that is
    // present needs all it requires, so a missing gridSize is not filled with 10.
    QJsonObject settings = full["dragDropConfig"].toObject();
    settings.remove("gridSize");
    EXPECT_THROW(CustomTagWindow::fromJson(with(full, "dragDropConfig", settings), JsonDateForm::iso8601),
                 JsonDecodeError);
}

// The sample's first button has the hotkey cmd+shift+a, yet only the stored \"q\" is there after
// reading, so the reader does not rebuild the map from the rows. This is also the one test here
// that uses the secondsSinceReferenceDate form, which both writing and reading are given.
TEST(CustomTagJsonTest, WindowKeepsItsStoredHotkeyMapAndReadsLowerCaseIds) {
    QJsonObject json = sampleWindow().toJson(JsonDateForm::secondsSinceReferenceDate);
    const QString id = "6F1C2A4E-0B7D-4C1E-9A55-0C3D8E7F1A22";
    // This id belongs to none of the sample's buttons, whose ids are freshly created, so the map
    // is read without a check against the rows. It goes in as lower case and uuidString gives it
    // back in upper case.
    json.insert("globalKeyboardShortcuts", QJsonObject{{"q", id.toLower()}});
    const CustomTagWindow read = CustomTagWindow::fromJson(json, JsonDateForm::secondsSinceReferenceDate);
    ASSERT_EQ(read.globalKeyboardShortcuts.size(), 1u);
    EXPECT_EQ(JsonCoding::uuidString(read.globalKeyboardShortcuts.at("q")), id);
}

// Without a preview the key is left out, and reading gives an empty optional. The window inside
// the template is required.
TEST(CustomTagJsonTest, TemplateRoundTripAndPreviewData) {
    TagWindowTemplate tagTemplate = TagWindowTemplate::make("Match", "Home", sampleWindow());
    QJsonObject json = tagTemplate.toJson(JsonDateForm::iso8601);
    EXPECT_FALSE(json.contains("previewImageData"));
    TagWindowTemplate read = TagWindowTemplate::fromJson(json, JsonDateForm::iso8601);
    EXPECT_EQ(read.id, tagTemplate.id);
    EXPECT_EQ(read.tagWindow.id, tagTemplate.tagWindow.id);
    EXPECT_FALSE(read.previewImageData);

    // The length is given because the data contains a zero byte; without it the constructor would
    // stop there and keep four of the six bytes. The first byte is not ASCII either, so the trip
    // through text shows that the data is encoded in a form JSON can hold.
    tagTemplate.previewImageData = QByteArray("\x89PNG\0\1", 6);
    json = tagTemplate.toJson(JsonDateForm::iso8601);
    read = TagWindowTemplate::fromJson(throughText(json), JsonDateForm::iso8601);
    EXPECT_EQ(read.previewImageData, tagTemplate.previewImageData);
    EXPECT_THROW(TagWindowTemplate::fromJson(without(json, "tagWindow"), JsonDateForm::iso8601),
                 JsonDecodeError);
}
