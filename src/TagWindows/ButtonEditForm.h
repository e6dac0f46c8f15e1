#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

// The floating tag editor's fields, as the commit reads them: the texts, the chosen segments and
// items, the two colours, and which number fields the user has typed in since the button was loaded.
struct ButtonEditorFields {
    QString name;
    QString shortcut; // stored form; empty for none
    QString order;
    QString lead;
    QString lag;
    int kindIndex = 0;      // 1 is a label button
    int behaviorIndex = 0;  // 1 is toggle
    int labelModeIndex = 0; // the label-mode items in LabelAssignmentMode order
    CodableColor fill;
    CodableColor text;
    bool orderEdited = false;
    bool leadEdited = false;
    bool lagEdited = false;
};

// What one commit of the editor would store, and which fields it refused.
struct ButtonEditOutcome {
    enum class NameProblem { none, empty, taken };

    CustomTagButton button;
    bool changed = false;
    NameProblem nameProblem = NameProblem::none;
    bool orderUnreadable = false;
    bool leadUnreadable = false;
    bool lagUnreadable = false;

    bool refusedAnything() const {
        return nameProblem != NameProblem::none || orderUnreadable || leadUnreadable || lagUnreadable;
    }
};

// Turns the editor's fields into a button. A refused field keeps the stored value and is reported, so
// the other edits of the same commit are kept; nothing unreadable is ever stored as 0 or 1.
namespace ButtonEditForm {

inline constexpr qint64 kMinOrder = 1;
inline constexpr qint64 kMaxOrder = 200;

// A number as typed: in `locale` first, then with "." as the decimal point; group separators are not
// accepted in either. None for text that is neither, and for infinite or not-a-number values.
std::optional<double> readNumber(const QString& text, const QLocale& locale);
std::optional<qint64> readInteger(const QString& text, const QLocale& locale);

// What the lead and lag fields show for a stored time: whole seconds, halves away from zero.
QString shownSeconds(double seconds);
// The fields as loaded from a button (nothing edited yet).
ButtonEditorFields fieldsFor(const CustomTagButton& button);

// Reads the fields against the stored button. `isNameTaken` answers for a trimmed, non-empty name.
ButtonEditOutcome read(const CustomTagButton& stored, const ButtonEditorFields& fields,
                       const std::function<bool(const QString&)>& isNameTaken, const QLocale& locale);

// True while the fields describe a single-press tag button whose lead and lag (as typed, before
// rounding, untouched fields at their stored values) are both 0.
bool isTimingInvalid(const CustomTagButton& stored, const ButtonEditorFields& fields, const QLocale& locale);

} // namespace ButtonEditForm
