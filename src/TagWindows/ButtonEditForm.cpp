#include "TagWindows/ButtonEditForm.h"

#include <algorithm>
#include <cmath>

namespace ButtonEditForm {
namespace {

QLocale withoutGroupSeparators(QLocale locale) {
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    return locale;
}

// A typed time: none when unreadable; negative values count as 0.
struct TypedTime {
    std::optional<double> value;
    bool unreadable = false;
};

TypedTime readTypedTime(const QString& text, bool edited, double stored, const QLocale& locale) {
    if (!edited) {
        return {stored, false};
    }
    if (text.trimmed().isEmpty()) {
        return {0.0, false};
    }
    const std::optional<double> value = readNumber(text, locale);
    if (!value) {
        return {std::nullopt, true};
    }
    return {std::max(*value, 0.0), false};
}

LabelAssignmentMode labelModeAtIndex(int index) {
    switch (index) {
    case 1:
        return LabelAssignmentMode::latestFinalized;
    case 2:
        return LabelAssignmentMode::actionOnly;
    case 3:
        return LabelAssignmentMode::cutAllNow;
    default:
        return LabelAssignmentMode::latestEngaged;
    }
}

int indexOfLabelMode(LabelAssignmentMode mode) {
    switch (mode) {
    case LabelAssignmentMode::latestEngaged:
        return 0;
    case LabelAssignmentMode::latestFinalized:
        return 1;
    case LabelAssignmentMode::actionOnly:
        return 2;
    case LabelAssignmentMode::cutAllNow:
        break;
    }
    return 3;
}

} // namespace

std::optional<double> readNumber(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    for (const QLocale& each : {withoutGroupSeparators(locale), withoutGroupSeparators(QLocale::c())}) {
        bool ok = false;
        const double value = each.toDouble(trimmed, &ok);
        if (ok) {
            return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<qint64> readInteger(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    for (const QLocale& each : {withoutGroupSeparators(locale), withoutGroupSeparators(QLocale::c())}) {
        bool ok = false;
        const qint64 value = each.toLongLong(trimmed, &ok);
        if (ok) {
            return value;
        }
    }
    return std::nullopt;
}

QString shownSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return QStringLiteral("0");
    }
    // Adding 0 turns a rounded −0 into 0, which prints without a sign.
    return QString::number(std::round(seconds) + 0.0, 'f', 0);
}

ButtonEditorFields fieldsFor(const CustomTagButton& button) {
    ButtonEditorFields fields;
    fields.name = button.label;
    fields.shortcut = button.keyboardShortcut.value_or(QString());
    fields.order = QString::number(button.order);
    fields.lead = shownSeconds(button.leadTime);
    fields.lag = shownSeconds(button.lagTime);
    fields.kindIndex = button.kind == CustomTagButtonKind::label ? 1 : 0;
    fields.behaviorIndex = button.tagBehavior == TagBehavior::toggle ? 1 : 0;
    fields.labelModeIndex = indexOfLabelMode(button.labelAssignmentMode);
    fields.fill = button.color;
    fields.text = button.buttonStyle.textColor;
    return fields;
}

ButtonEditOutcome read(const CustomTagButton& stored, const ButtonEditorFields& fields,
                       const std::function<bool(const QString&)>& isNameTaken, const QLocale& locale) {
    ButtonEditOutcome outcome;
    CustomTagButton& button = outcome.button;
    button = stored;

    const QString name = fields.name.trimmed();
    if (name.isEmpty()) {
        outcome.nameProblem = ButtonEditOutcome::NameProblem::empty;
    } else if (isNameTaken && isNameTaken(name)) {
        outcome.nameProblem = ButtonEditOutcome::NameProblem::taken;
    } else {
        button.label = name;
    }

    const QString shortcut = fields.shortcut.trimmed();
    button.keyboardShortcut = shortcut.isEmpty() ? std::nullopt : std::optional<QString>(shortcut);

    if (fields.orderEdited) {
        if (fields.order.trimmed().isEmpty()) {
            button.order = kMinOrder;
        } else if (const std::optional<qint64> order = readInteger(fields.order, locale)) {
            button.order = std::clamp(*order, kMinOrder, kMaxOrder);
        } else {
            outcome.orderUnreadable = true;
        }
    }

    button.kind = fields.kindIndex == 1 ? CustomTagButtonKind::label : CustomTagButtonKind::tag;
    if (button.kind == CustomTagButtonKind::label) {
        button.leadTime = 0;
        button.lagTime = 0;
        button.tagBehavior = stored.tagBehavior;
    } else {
        const auto store = [&](const QString& text, bool edited, double& time, bool& unreadable) {
            const TypedTime typed = readTypedTime(text, edited, time, locale);
            unreadable = typed.unreadable;
            if (typed.value) {
                time = edited ? std::round(*typed.value) : *typed.value;
            }
        };
        store(fields.lead, fields.leadEdited, button.leadTime, outcome.leadUnreadable);
        store(fields.lag, fields.lagEdited, button.lagTime, outcome.lagUnreadable);
        button.tagBehavior = fields.behaviorIndex == 1 ? TagBehavior::toggle : TagBehavior::singlePress;
    }
    button.labelAssignmentMode = labelModeAtIndex(fields.labelModeIndex);
    button.color = fields.fill;
    button.buttonStyle.textColor = fields.text;

    outcome.changed =
        button.label != stored.label || button.keyboardShortcut != stored.keyboardShortcut ||
        button.order != stored.order || button.leadTime != stored.leadTime ||
        button.lagTime != stored.lagTime || button.labelAssignmentMode != stored.labelAssignmentMode ||
        button.tagBehavior != stored.tagBehavior || button.color != stored.color ||
        button.buttonStyle.textColor != stored.buttonStyle.textColor || button.kind != stored.kind;
    return outcome;
}

bool isTimingInvalid(const CustomTagButton& stored, const ButtonEditorFields& fields, const QLocale& locale) {
    if (stored.kind == CustomTagButtonKind::label || fields.behaviorIndex == 1) {
        return false;
    }
    const auto effective = [&](const QString& text, bool edited, double storedTime) {
        const TypedTime typed = readTypedTime(text, edited, storedTime, locale);
        return typed.value.value_or(storedTime);
    };
    return effective(fields.lead, fields.leadEdited, stored.leadTime) == 0 &&
           effective(fields.lag, fields.lagEdited, stored.lagTime) == 0;
}

} // namespace ButtonEditForm
