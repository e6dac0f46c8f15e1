/*
 * Turns key presses into stored shortcut text, and stored text into what the user reads. fromKey
 * maps Qt's modifiers to the stored names and appends the key's characters. displayText goes the
 * other way: splitModifiers peels the names off, Platform::KeyCodes maps them back to Qt flags,
 * and the labels are joined as Ctrl, Alt, Shift, Meta. That order differs from the stored one, so
 * the two forms must not be compared.
 */
#include "Controls/ShortcutText.h"

#include "Platform/KeyCodes.h"

#include <QStringList>

namespace ShortcutText {
namespace {

using Platform::KeyCodes::MacModifiers;

// These names are used both for writing and for parsing. Changing one would leave the old name
// inside the key part of texts already stored.
const QString kCommand = QStringLiteral("cmd");
const QString kShift = QStringLiteral("shift");
const QString kOption = QStringLiteral("alt");
const QString kControl = QStringLiteral("ctrl");

// Splits a stored text into its modifiers and its key part ("shift++" → shift, "+").
MacModifiers splitModifiers(const QString& shortcut, QString& keyPart) {
    MacModifiers modifiers;
    QString rest = shortcut.toLower();
    const auto takeName = [&](const QString& name, bool& flag) {
        // The "+" belongs to the match, so exactly one is removed with the name: "shift++" leaves
        // "+" as the key.
        if (rest.startsWith(name + QLatin1Char('+'))) {
            flag = true;
            rest = rest.mid(name.size() + 1);
            return true;
        }
        // In "cmd+shift" no "+" follows the last name; without this case "shift" would be taken
        // for the key.
        if (rest == name) { // only modifiers were held
            flag = true;
            rest.clear();
            return true;
        }
        return false;
    };
    bool progressed = true;
    // Each pass strips one name from the front, whatever the order, until none matches or nothing
    // is left.
    while (progressed && !rest.isEmpty()) {
        progressed = takeName(kCommand, modifiers.command) || takeName(kShift, modifiers.shift) ||
                     takeName(kOption, modifiers.option) || takeName(kControl, modifiers.control);
    }
    keyPart = rest;
    return modifiers;
}

QString displayKey(const QString& keyPart) {
    if (keyPart.size() == 1) {
        const QString name = Platform::KeyCodes::functionKeyName(keyPart.at(0));
        if (!name.isEmpty()) {
            return name;
        }
        // A bare space would be invisible in the label.
        if (keyPart == QLatin1String(" ")) {
            return QStringLiteral("Space");
        }
    }
    return keyPart.toUpper();
}

} // namespace

QString fromKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    const MacModifiers mac = Platform::KeyCodes::macModifiers(modifiers);
    QStringList parts;
    if (mac.command) {
        parts << kCommand;
    }
    if (mac.shift) {
        parts << kShift;
    }
    if (mac.option) {
        parts << kOption;
    }
    if (mac.control) {
        parts << kControl;
    }
    // An empty text is not added, so a key that types nothing gives "cmd" and not "cmd+".
    const QString characters = Platform::KeyCodes::charactersIgnoringModifiers(qtKey).toLower();
    if (!characters.isEmpty()) {
        parts << characters;
    }
    return parts.join(QLatin1Char('+'));
}

bool isModifierKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

QString displayText(const QString& shortcut) {
    if (shortcut.isEmpty()) {
        return {};
    }
    QString keyPart;
    const MacModifiers mac = splitModifiers(shortcut, keyPart);
    // Labels are picked from Qt's flags, not from the stored names, since stored "ctrl" stands for
    // Meta here.
    const Qt::KeyboardModifiers modifiers = Platform::KeyCodes::qtModifiers(mac);
    QStringList parts;
    if (modifiers.testFlag(Qt::ControlModifier)) {
        parts << QStringLiteral("Ctrl");
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        parts << QStringLiteral("Alt");
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        parts << QStringLiteral("Shift");
    }
    if (modifiers.testFlag(Qt::MetaModifier)) {
        parts << QStringLiteral("Meta");
    }
    if (!keyPart.isEmpty()) {
        parts << displayKey(keyPart);
    }
    return parts.join(QLatin1Char('+'));
}

} // namespace ShortcutText
