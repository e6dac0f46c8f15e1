#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QSet>
#include <QString>
#include <QUuid>

// Names and shortcuts that must be unique within a tag window. Every test here uses one comparison
// rule: canonical text (NFC) folded for case, so "Attack" and "attack" are the same name both when the
// editor refuses a name and when a new button is given one.
namespace ButtonNames {

// The form two names are compared in.
QString comparisonKey(const QString& text);

// True when a button other than `excluding` bears `name` (stored labels are not trimmed).
bool isLabelTaken(const CustomTagWindow& window, const QString& name, const QUuid& excluding);
// True when a button other than `excluding` holds `shortcut`.
bool isKeyboardShortcutTaken(const CustomTagWindow& window, const QString& shortcut, const QUuid& excluding);

// The comparison keys of every label of the window.
QSet<QString> takenLabels(const CustomTagWindow& window);

// `name` when it is not taken, else its base with the first free suffix " (n)", n = 1, 2, …; the
// base drops a final " (integer)". A batch of new buttons adds each result's key to `taken` so that
// they see each other's names.
QString uniqueButtonLabel(const QString& name, const QSet<QString>& taken);

} // namespace ButtonNames
