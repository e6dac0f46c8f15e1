// The JSON form of the tag-window records, as the template file and the factory presets hold them.
#include "TagWindows/CustomTagTypes.h"

#include <cmath>
#include <limits>

using JsonCoding::ObjectReader;

namespace {

// The array carries no names, so the order is the contract: the callers here pass x before y and
// width before height, and readPoint and readSize take them back in that order. Both numbers go
// through finiteNumber under the one name in `what`.
QJsonArray pairValue(double first, double second, const QString& what) {
    return {JsonCoding::finiteNumber(first, what), JsonCoding::finiteNumber(second, what)};
}

// An array of exactly two finite numbers.
std::pair<double, double> readPair(const ObjectReader& reader, const QString& key) {
    const QJsonArray array = reader.array(key);
    // The length is tested before the elements, so [10] and [1, 2, 3] are refused alike. isDouble
    // does not convert, so ["1", 2] is refused too, even though the text looks like a number.
    if (array.size() != 2 || !array.at(0).isDouble() || !array.at(1).isDouble()) {
        throw JsonDecodeError(JsonDecodeError::wrongType,
                              QStringLiteral("%1: expected an array of two numbers").arg(reader.pathOf(key)));
    }
    const double first = array.at(0).toDouble();
    const double second = array.at(1).toDouble();
    // The shape is right by now and only the value is at fault, hence invalidValue here and
    // wrongType above.
    if (!std::isfinite(first) || !std::isfinite(second)) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: not a finite number").arg(reader.pathOf(key)));
    }
    return {first, second};
}

// A number kept in a float field. Beyond the float range it would turn infinite, and a template
// holding it could never be saved or exported again: it is refused as the file is read.
float readFloat(const ObjectReader& reader, const QString& key) {
    const double value = reader.number(key);
    // The test has to come before the cast, because converting a double outside the float range is
    // undefined behaviour in C++. Taking the absolute value covers both ends: 1e39 and -1e39 both
    // exceed the limit of about 3.4e38 and throw, while 0.1 passes and is rounded to the nearest
    // float.
    if (std::fabs(value) > double(std::numeric_limits<float>::max())) {
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: the number is out of range").arg(reader.pathOf(key)));
    }
    return static_cast<float>(value);
}

// Gives the first number as x and the second as y, so [12, 40] becomes the point (12, 40).
QPointF readPoint(const ObjectReader& reader, const QString& key) {
    const auto [x, y] = readPair(reader, key);
    return {x, y};
}

// Width comes first, then height. Signs are not restricted, which matters for the shadow offset:
// it is kept as a size as well, and [-1, 2] is a valid one.
QSizeF readSize(const ObjectReader& reader, const QString& key) {
    const auto [width, height] = readPair(reader, key);
    return {width, height};
}

// Order and duplicates are kept. An empty list becomes an empty array and the key is still
// written, which CustomTagButton::fromJson needs for the lists it reads without a has() test.
QJsonArray uuidArray(const std::vector<QUuid>& ids) {
    QJsonArray array;
    for (const QUuid& id : ids) {
        array.append(JsonCoding::uuidString(id));
    }
    return array;
}

// The lambda gets each element together with its own path, so the error points at the bad entry
// and not just at the list. A bad entry throws; it is not skipped.
std::vector<QUuid> readUuids(const QJsonArray& array, const QString& path) {
    return JsonCoding::decodeArray<QUuid>(array, path, [](const QJsonValue& value, const QString& at) {
        // toString() on a value that is not a string would yield a null string, so numbers and
        // objects are turned away before parsing. They end in the same error as text that does not
        // parse.
        const std::optional<QUuid> id =
            value.isString() ? JsonCoding::parseUuid(value.toString()) : std::nullopt;
        if (!id) {
            throw JsonDecodeError(JsonDecodeError::invalidValue,
                                  QStringLiteral("%1: not a valid UUID").arg(at));
        }
        return *id;
    });
}

// The case named by the text under `key`; a text that names no case is an error, also for an
// optional key (only absence or null give the caller's default).
template <typename Enum>
Enum readEnum(const ObjectReader& reader, const QString& key,
              std::optional<Enum> (*fromName)(const QString&)) {
    const QString text = reader.string(key);
    // The enum type is deduced from the function passed in, so a call such as readEnum(reader,
    // key, &fontWeightFromName) needs no template argument.
    const std::optional<Enum> value = fromName(text);
    if (!value) {
        // Both texts are handed to a single arg() call, which fills the places in one pass. With
        // two chained calls, a "%2" inside the path would be taken for a place to fill.
        throw JsonDecodeError(JsonDecodeError::invalidValue,
                              QStringLiteral("%1: unknown value \"%2\"").arg(reader.pathOf(key), text));
    }
    return *value;
}

// Absence is reported as an empty optional and not as a default, because the fallback differs by
// caller: a fixed mode, the value a new button holds, or, for tagBehavior, one worked out from
// another field.
template <typename Enum>
std::optional<Enum> readOptionalEnum(const ObjectReader& reader, const QString& key,
                                     std::optional<Enum> (*fromName)(const QString&)) {
    return reader.has(key) ? std::optional<Enum>(readEnum(reader, key, fromName)) : std::nullopt;
}

// Key names are written out again in each toJson and fromJson, with no shared constant, so a
// rename has to be made in both or saved data will no longer be read back. The conversion is
// Latin-1, which is enough for the plain ASCII names used here.
QString keyOf(const char* name) {
    return QLatin1String(name);
}

} // namespace

// --- TagButtonStyle -----------------------------------------------------------------------------

QJsonObject TagButtonStyle::toJson() const {
    // fromJson reads all ten of these keys without a fallback, so a key dropped here would make
    // the written style unreadable. shadowOpacity is a float field; widening it to double is
    // exact, and readFloat narrows it to the same value again.
    return {
        {keyOf("cornerRadius"), JsonCoding::finiteNumber(cornerRadius, keyOf("cornerRadius"))},
        {keyOf("borderWidth"), JsonCoding::finiteNumber(borderWidth, keyOf("borderWidth"))},
        {keyOf("borderColor"), borderColor.toJson()},
        {keyOf("backgroundColor"), backgroundColor.toJson()},
        {keyOf("textColor"), textColor.toJson()},
        {keyOf("fontSize"), JsonCoding::finiteNumber(fontSize, keyOf("fontSize"))},
        {keyOf("fontWeight"), fontWeightName(fontWeight)},
        {keyOf("shadowOpacity"), JsonCoding::finiteNumber(double(shadowOpacity), keyOf("shadowOpacity"))},
        {keyOf("shadowRadius"), JsonCoding::finiteNumber(shadowRadius, keyOf("shadowRadius"))},
        {keyOf("shadowOffset"),
         pairValue(shadowOffset.width(), shadowOffset.height(), keyOf("shadowOffset"))},
    };
}

// A style is read whole: there is no has() test and no value_or here. The fallback sits one level
// up, where CustomTagButton::fromJson uses the default style if the entire object is missing.
TagButtonStyle TagButtonStyle::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    TagButtonStyle style;
    style.cornerRadius = reader.number(keyOf("cornerRadius"));
    style.borderWidth = reader.number(keyOf("borderWidth"));
    // The value and its path are fetched under the same key, so that an error inside the color is
    // reported with its full place in the document. The two must be changed together.
    style.borderColor = CodableColor::fromJson(reader.requiredValue(keyOf("borderColor")),
                                               reader.pathOf(keyOf("borderColor")));
    style.backgroundColor = CodableColor::fromJson(reader.requiredValue(keyOf("backgroundColor")),
                                                   reader.pathOf(keyOf("backgroundColor")));
    style.textColor =
        CodableColor::fromJson(reader.requiredValue(keyOf("textColor")), reader.pathOf(keyOf("textColor")));
    style.fontSize = reader.number(keyOf("fontSize"));
    style.fontWeight = readEnum(reader, keyOf("fontWeight"), &fontWeightFromName);
    // This is the one number that needs readFloat; the other numbers of the style use
    // reader.number directly.
    style.shadowOpacity = readFloat(reader, keyOf("shadowOpacity"));
    style.shadowRadius = reader.number(keyOf("shadowRadius"));
    style.shadowOffset = readSize(reader, keyOf("shadowOffset"));
    return style;
}

// --- The two settings records -------------------------------------------------------------------

QJsonObject DragDropConfiguration::toJson() const {
    return {
        {keyOf("isEnabled"), isEnabled},
        {keyOf("snapToGrid"), snapToGrid},
        {keyOf("gridSize"), JsonCoding::finiteNumber(gridSize, keyOf("gridSize"))},
        {keyOf("allowOverlap"), allowOverlap},
        {keyOf("showDropZones"), showDropZones},
        {keyOf("dragOpacity"), JsonCoding::finiteNumber(dragOpacity, keyOf("dragOpacity"))},
        {keyOf("dropZoneColor"), dropZoneColor.toJson()},
        {keyOf("snapIndicatorColor"), snapIndicatorColor.toJson()},
    };
}

// None of the keys has a fallback, so an object that holds only some of them is not filled up with
// defaults. Leaving the whole object out is allowed, and CustomTagWindow::fromJson then takes
// makeDefault().
DragDropConfiguration DragDropConfiguration::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    DragDropConfiguration configuration;
    configuration.isEnabled = reader.boolean(keyOf("isEnabled"));
    configuration.snapToGrid = reader.boolean(keyOf("snapToGrid"));
    configuration.gridSize = reader.number(keyOf("gridSize"));
    configuration.allowOverlap = reader.boolean(keyOf("allowOverlap"));
    configuration.showDropZones = reader.boolean(keyOf("showDropZones"));
    configuration.dragOpacity = reader.number(keyOf("dragOpacity"));
    configuration.dropZoneColor = CodableColor::fromJson(reader.requiredValue(keyOf("dropZoneColor")),
                                                         reader.pathOf(keyOf("dropZoneColor")));
    configuration.snapIndicatorColor = CodableColor::fromJson(
        reader.requiredValue(keyOf("snapIndicatorColor")), reader.pathOf(keyOf("snapIndicatorColor")));
    return configuration;
}

QJsonObject LiveTaggingConfiguration::toJson() const {
    return {
        {keyOf("enableKeyboardShortcuts"), enableKeyboardShortcuts},
        {keyOf("enableMouseClicks"), enableMouseClicks},
        {keyOf("showVisualFeedback"), showVisualFeedback},
        {keyOf("autoAdvanceTrack"), autoAdvanceTrack},
        {keyOf("activeButtonColor"), activeButtonColor.toJson()},
        {keyOf("pressedButtonColor"), pressedButtonColor.toJson()},
        {keyOf("disabledButtonColor"), disabledButtonColor.toJson()},
        {keyOf("feedbackDuration"), JsonCoding::finiteNumber(feedbackDuration, keyOf("feedbackDuration"))},
    };
}

// As with the drag and drop settings, the object is given whole or left out of the window
// altogether.
LiveTaggingConfiguration LiveTaggingConfiguration::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    LiveTaggingConfiguration configuration;
    configuration.enableKeyboardShortcuts = reader.boolean(keyOf("enableKeyboardShortcuts"));
    configuration.enableMouseClicks = reader.boolean(keyOf("enableMouseClicks"));
    configuration.showVisualFeedback = reader.boolean(keyOf("showVisualFeedback"));
    configuration.autoAdvanceTrack = reader.boolean(keyOf("autoAdvanceTrack"));
    // Taking the key once keeps the value and the path in the error text from drifting apart.
    const auto color = [&reader](const char* key) {
        return CodableColor::fromJson(reader.requiredValue(keyOf(key)), reader.pathOf(keyOf(key)));
    };
    configuration.activeButtonColor = color("activeButtonColor");
    configuration.pressedButtonColor = color("pressedButtonColor");
    configuration.disabledButtonColor = color("disabledButtonColor");
    configuration.feedbackDuration = reader.number(keyOf("feedbackDuration"));
    return configuration;
}

// --- CustomTagButton ----------------------------------------------------------------------------

QJsonObject CustomTagButton::toJson() const {
    // The object is built as a variable because two keys are added below only when they are set.
    // shortcutPriority and order are written as double, the number type of JSON values in Qt,
    // which holds whole numbers exactly up to 2^53.
    QJsonObject object{
        {keyOf("id"), JsonCoding::uuidString(id)},
        {keyOf("label"), label},
        {keyOf("leadTime"), JsonCoding::finiteNumber(leadTime, keyOf("leadTime"))},
        {keyOf("lagTime"), JsonCoding::finiteNumber(lagTime, keyOf("lagTime"))},
        {keyOf("color"), color.toJson()},
        {keyOf("isEnabled"), isEnabled},
        {keyOf("activatesButtons"), uuidArray(activatesButtons)},
        {keyOf("deactivatesButtons"), uuidArray(deactivatesButtons)},
        {keyOf("requiresButtons"), uuidArray(requiresButtons)},
        {keyOf("exclusiveWith"), uuidArray(exclusiveWith)},
        {keyOf("kind"), customTagButtonKindName(kind)},
        {keyOf("labelAssignmentMode"), labelAssignmentModeName(labelAssignmentMode)},
        {keyOf("position"), pairValue(position.x(), position.y(), keyOf("position"))},
        {keyOf("size"), pairValue(size.width(), size.height(), keyOf("size"))},
        {keyOf("isVisible"), isVisible},
        {keyOf("buttonStyle"), buttonStyle.toJson()},
        {keyOf("shortcutPriority"), double(shortcutPriority)},
        {keyOf("order"), double(order)},
        {keyOf("tagBehavior"), tagBehaviorName(tagBehavior)},
    };
    // An unset shortcut leaves the key out, with no null written. fromJson reads it with
    // optionalString, so the field comes back unset.
    if (keyboardShortcut) {
        object.insert(keyOf("keyboardShortcut"), *keyboardShortcut);
    }
    // A button outside any group has no groupId key, by the same rule as the shortcut.
    if (groupId) {
        object.insert(keyOf("groupId"), JsonCoding::uuidString(*groupId));
    }
    return object;
}

// The keys fall into two sets. Some are read without a fallback, such as id, label, the two times,
// color and three of the id lists; the others keep a default when absent. A key that is present
// but malformed is an error in either set, so a default never hides bad data.
CustomTagButton CustomTagButton::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    CustomTagButton button;
    // This is the style the button keeps when the buttonStyle key is absent, so it has to be set
    // before the keys are read.
    button.buttonStyle = TagButtonStyle::makeDefault();
    // The ids are only parsed, not matched against existing buttons: a link may point to a button
    // further on in the same array, which has not been read yet.
    const auto uuids = [&reader](const char* key) {
        return readUuids(reader.array(keyOf(key)), reader.pathOf(keyOf(key)));
    };
    button.id = reader.uuid(keyOf("id"));
    button.label = reader.string(keyOf("label"));
    button.keyboardShortcut = reader.optionalString(keyOf("keyboardShortcut"));
    button.leadTime = reader.number(keyOf("leadTime"));
    button.lagTime = reader.number(keyOf("lagTime"));
    button.color =
        CodableColor::fromJson(reader.requiredValue(keyOf("color")), reader.pathOf(keyOf("color")));
    button.isEnabled = reader.boolean(keyOf("isEnabled"));
    button.activatesButtons = uuids("activatesButtons");
    button.deactivatesButtons = uuids("deactivatesButtons");
    button.requiresButtons = uuids("requiresButtons");
    // Unlike the three lists above, this one may be missing; the field then keeps the value it was
    // constructed with.
    if (reader.has(keyOf("exclusiveWith"))) {
        button.exclusiveWith = uuids("exclusiveWith");
    }
    // The fallback is the kind the new button already holds, so the default is defined in one
    // place, the type itself. A text that names no kind still throws.
    button.kind = readOptionalEnum(reader, keyOf("kind"), &customTagButtonKindFromName).value_or(button.kind);
    button.labelAssignmentMode =
        readOptionalEnum(reader, keyOf("labelAssignmentMode"), &labelAssignmentModeFromName)
            .value_or(button.labelAssignmentMode);
    // readPoint needs a proper array, so the has() test is what makes the key optional. Present
    // but wrong, as in [5], it throws and the constructed position is not used.
    if (reader.has(keyOf("position"))) {
        button.position = readPoint(reader, keyOf("position"));
    }
    if (reader.has(keyOf("size"))) {
        button.size = readSize(reader, keyOf("size"));
    }
    if (reader.has(keyOf("isVisible"))) {
        button.isVisible = reader.boolean(keyOf("isVisible"));
    }
    if (reader.has(keyOf("buttonStyle"))) {
        button.buttonStyle = TagButtonStyle::fromJson(reader.requiredValue(keyOf("buttonStyle")),
                                                      reader.pathOf(keyOf("buttonStyle")));
    }
    button.groupId = reader.optionalUuid(keyOf("groupId"));
    button.shortcutPriority =
        reader.optionalInteger(keyOf("shortcutPriority")).value_or(button.shortcutPriority);
    button.order = reader.optionalInteger(keyOf("order")).value_or(button.order);
    // lagTime has to be read before this line, since the default depends on it: without a
    // tagBehavior key, a lagTime of 0 or less gives toggle, and a lagTime of 5 gives singlePress.
    // An explicit tagBehavior wins whatever the lagTime is.
    button.tagBehavior = readOptionalEnum(reader, keyOf("tagBehavior"), &tagBehaviorFromName)
                             .value_or(button.lagTime <= 0 ? TagBehavior::toggle : TagBehavior::singlePress);
    return button;
}

// --- Rows, windows and templates ----------------------------------------------------------------

QJsonObject CustomTagRow::toJson() const {
    // The array order is the order of the buttons in the row, and reading keeps it. It is separate
    // from the `order` number that each button carries.
    QJsonArray buttonArray;
    for (const CustomTagButton& button : buttons) {
        buttonArray.append(button.toJson());
    }
    return {
        {keyOf("id"), JsonCoding::uuidString(id)},
        {keyOf("name"), name},
        {keyOf("buttons"), buttonArray},
        {keyOf("isCollapsed"), isCollapsed},
    };
}

CustomTagRow CustomTagRow::fromJson(const QJsonValue& value, const QString& path) {
    const ObjectReader reader(value, path);
    CustomTagRow row;
    row.id = reader.uuid(keyOf("id"));
    row.name = reader.string(keyOf("name"));
    // Each button is read with its own path, so an error deep inside a style still names the row
    // and the button it came from.
    row.buttons = JsonCoding::decodeArray<CustomTagButton>(
        reader.array(keyOf("buttons")), reader.pathOf(keyOf("buttons")),
        [](const QJsonValue& each, const QString& at) { return CustomTagButton::fromJson(each, at); });
    row.isCollapsed = reader.boolean(keyOf("isCollapsed"));
    return row;
}

// `form` chooses how the two dates are written, and fromJson must be given the same form to read
// them. Rows and both settings records hold no dates, so their toJson does not take it. isFactory
// is not written; fromJson sets it itself.
QJsonObject CustomTagWindow::toJson(JsonDateForm form) const {
    QJsonArray rowArray;
    for (const CustomTagRow& row : rows) {
        rowArray.append(row.toJson());
    }
    // Here the hotkey is the key and the button's id the value, so a hotkey can lead to one button
    // only, while several hotkeys may name the same button.
    QJsonObject shortcuts;
    for (const auto& [hotkey, buttonId] : globalKeyboardShortcuts) {
        shortcuts.insert(hotkey, JsonCoding::uuidString(buttonId));
    }
    return {
        {keyOf("id"), JsonCoding::uuidString(id)},
        {keyOf("name"), name},
        {keyOf("description"), description},
        {keyOf("rows"), rowArray},
        {keyOf("globalKeyboardShortcuts"), shortcuts},
        {keyOf("windowSize"), pairValue(windowSize.width(), windowSize.height(), keyOf("windowSize"))},
        {keyOf("isVisible"), isVisible},
        {keyOf("createdAt"), JsonCoding::dateValue(createdAt, form)},
        {keyOf("modifiedAt"), JsonCoding::dateValue(modifiedAt, form)},
        {keyOf("currentMode"), tagWindowModeName(currentMode)},
        {keyOf("dragDropConfig"), dragDropConfig.toJson()},
        {keyOf("liveTaggingConfig"), liveTaggingConfig.toJson()},
        {keyOf("showLinkLines"), showLinkLines},
        {keyOf("prepopulateRowsOnRecord"), prepopulateRowsOnRecord},
    };
}

CustomTagWindow CustomTagWindow::fromJson(const QJsonValue& value, JsonDateForm form, const QString& path) {
    const ObjectReader reader(value, path);
    CustomTagWindow window;
    window.id = reader.uuid(keyOf("id"));
    window.name = reader.string(keyOf("name"));
    window.description = reader.string(keyOf("description"));
    window.rows = JsonCoding::decodeArray<CustomTagRow>(
        reader.array(keyOf("rows")), reader.pathOf(keyOf("rows")),
        [](const QJsonValue& each, const QString& at) { return CustomTagRow::fromJson(each, at); });
    const QJsonValue shortcuts = reader.requiredValue(keyOf("globalKeyboardShortcuts"));
    // The keys of this object are data and not fixed names, so a second reader is laid over it and
    // walked through. Its path includes globalKeyboardShortcuts, and a bad id is reported under
    // its hotkey. An empty object gives no shortcuts, but the key itself must be there.
    const ObjectReader shortcutReader(shortcuts, reader.pathOf(keyOf("globalKeyboardShortcuts")));
    for (auto it = shortcutReader.object().begin(); it != shortcutReader.object().end(); ++it) {
        window.globalKeyboardShortcuts[it.key()] = shortcutReader.uuid(it.key());
    }
    window.windowSize = readSize(reader, keyOf("windowSize"));
    window.isVisible = reader.boolean(keyOf("isVisible"));
    window.createdAt = reader.date(keyOf("createdAt"), form);
    window.modifiedAt = reader.date(keyOf("modifiedAt"), form);
    // A window without this key opens in build mode; an unknown mode name throws.
    window.currentMode =
        readOptionalEnum(reader, keyOf("currentMode"), &tagWindowModeFromName).value_or(TagWindowMode::build);
    // The default covers only an absent or null object. One that is present goes through
    // DragDropConfiguration::fromJson, which expects all of its keys.
    window.dragDropConfig =
        reader.has(keyOf("dragDropConfig"))
            ? DragDropConfiguration::fromJson(reader.requiredValue(keyOf("dragDropConfig")),
                                              reader.pathOf(keyOf("dragDropConfig")))
            : DragDropConfiguration::makeDefault();
    window.liveTaggingConfig =
        reader.has(keyOf("liveTaggingConfig"))
            ? LiveTaggingConfiguration::fromJson(reader.requiredValue(keyOf("liveTaggingConfig")),
                                                 reader.pathOf(keyOf("liveTaggingConfig")))
            : LiveTaggingConfiguration::makeDefault();
    // When the key is absent, the flag keeps the value the window was constructed with.
    if (reader.has(keyOf("showLinkLines"))) {
        window.showLinkLines = reader.boolean(keyOf("showLinkLines"));
    }
    if (reader.has(keyOf("prepopulateRowsOnRecord"))) {
        window.prepopulateRowsOnRecord = reader.boolean(keyOf("prepopulateRowsOnRecord"));
    }
    // The flag does not come from the JSON, so a document cannot declare itself a factory window.
    // A caller that needs it true has to set it after this returns.
    window.isFactory = false;
    return window;
}

// The template has its own id, name and dates beside those of the window nested in it; both pairs
// of dates are written in the same form.
QJsonObject TagWindowTemplate::toJson(JsonDateForm form) const {
    QJsonObject object{
        {keyOf("id"), JsonCoding::uuidString(id)},
        {keyOf("name"), name},
        {keyOf("description"), description},
        {keyOf("tagWindow"), tagWindow.toJson(form)},
        {keyOf("createdAt"), JsonCoding::dateValue(createdAt, form)},
        {keyOf("modifiedAt"), JsonCoding::dateValue(modifiedAt, form)},
    };
    // Raw bytes cannot stand in JSON text, so the image is stored as base64: the three bytes of
    // "Man" become "TWFu". Base64 is plain ASCII, so going through Latin-1 loses nothing. Without
    // an image the key is left out.
    if (previewImageData) {
        object.insert(keyOf("previewImageData"), QString::fromLatin1(previewImageData->toBase64()));
    }
    return object;
}

// `form` is passed on to the window, so a document that mixes two date forms between template and
// window is not supported.
TagWindowTemplate TagWindowTemplate::fromJson(const QJsonValue& value, JsonDateForm form,
                                              const QString& path) {
    const ObjectReader reader(value, path);
    TagWindowTemplate result;
    result.id = reader.uuid(keyOf("id"));
    result.name = reader.string(keyOf("name"));
    result.description = reader.string(keyOf("description"));
    result.tagWindow = CustomTagWindow::fromJson(reader.requiredValue(keyOf("tagWindow")), form,
                                                 reader.pathOf(keyOf("tagWindow")));
    if (const std::optional<QString> preview = reader.optionalString(keyOf("previewImageData"))) {
        // By default Qt skips characters that are not base64 and decodes the rest, which would
        // turn damaged text into wrong image bytes without notice. With this option decoding fails
        // instead and the template is refused. Whether the bytes form an image is not tested here.
        const auto decoded =
            QByteArray::fromBase64Encoding(preview->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            throw JsonDecodeError(
                JsonDecodeError::invalidValue,
                QStringLiteral("%1: not base64 data").arg(reader.pathOf(keyOf("previewImageData"))));
        }
        result.previewImageData = *decoded;
    }
    result.createdAt = reader.date(keyOf("createdAt"), form);
    result.modifiedAt = reader.date(keyOf("modifiedAt"), form);
    return result;
}
