// What one commitEdit of the tag editor stores: names under one comparison rule, order and times read in
// the user's locale (or with a point), refused fields that keep their stored value and leave the other
// edits standing, stored fractions kept unless typed over, and the timing rule.
#include "TagWindows/ButtonEditForm.h"
#include "TagWindows/ButtonNames.h"

#include <gtest/gtest.h>

namespace {

CustomTagButton editFormStoredButton() {
    CustomTagButton button = CustomTagButton::make(
        "Attack", QStringLiteral("a"), 2.5, 1.25, Qt::blue, true, CustomTagButtonKind::tag,
        LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    button.order = 5;
    return button;
}

ButtonEditOutcome commitEdit(const std::function<void(ButtonEditorFields&)>& edit,
                             const QLocale& locale = QLocale::c(),
                             const QStringList& otherNames = {QStringLiteral("Defence")}) {
    const CustomTagButton stored = editFormStoredButton();
    ButtonEditorFields fields = ButtonEditForm::fieldsFor(stored);
    edit(fields);
    return ButtonEditForm::read(
        stored, fields,
        [&](const QString& name) {
            for (const QString& other : otherNames) {
                if (ButtonNames::comparisonKey(other) == ButtonNames::comparisonKey(name)) {
                    return true;
                }
            }
            return false;
        },
        locale);
}

const QLocale kGermanLocale(QLocale::German, QLocale::Germany);

} // namespace

TEST(ButtonEditForm, NamesAreTrimmedAndARefusedNameKeepsTheOtherEdits) {
    using Problem = ButtonEditOutcome::NameProblem;
    const struct {
        const char* what;
        QString typed;
        QString stored;
        Problem problem;
    } cases[] = {
        {"trimmed", QStringLiteral("  Shot  "), QStringLiteral("Shot"), Problem::none},
        {"own name in other case", QStringLiteral("ATTACK"), QStringLiteral("ATTACK"), Problem::none},
        {"empty", QStringLiteral("   "), QStringLiteral("Attack"), Problem::empty},
        {"another button's, other case and spaces", QStringLiteral(" defence "), QStringLiteral("Attack"),
         Problem::taken},
    };
    for (const auto& c : cases) {
        const ButtonEditOutcome outcome = commitEdit([&](ButtonEditorFields& fields) {
            fields.name = c.typed;
            fields.lag = QStringLiteral("4");
            fields.lagEdited = true;
        });
        EXPECT_EQ(outcome.nameProblem, c.problem) << c.what;
        EXPECT_EQ(outcome.button.label, c.stored) << c.what;
        EXPECT_EQ(outcome.button.lagTime, 4) << c.what << ": the other edit is kept";
        EXPECT_TRUE(outcome.changed) << c.what;
    }
}

TEST(ButtonEditForm, OrderTextsAreReadInTheLocaleAndUnreadableOnesAreNotStored) {
    const struct {
        const char* what;
        QString typed;
        qint64 stored;
        bool unreadable;
    } cases[] = {
        {"empty is the placeholder 1", QString(), 1, false},
        {"0", QStringLiteral("0"), 1, false},
        {"-5", QStringLiteral("-5"), 1, false},
        {"250", QStringLiteral("250"), 200, false},
        {"+7", QStringLiteral("+7"), 7, false},
        {"spaces around", QStringLiteral(" 7 "), 7, false},
        {"letters keep the stored 5", QStringLiteral("abc"), 5, true},
        {"a fraction keeps the stored 5", QStringLiteral("2.5"), 5, true},
    };
    for (const auto& c : cases) {
        const ButtonEditOutcome outcome = commitEdit([&](ButtonEditorFields& fields) {
            fields.order = c.typed;
            fields.orderEdited = true;
        });
        EXPECT_EQ(outcome.button.order, c.stored) << c.what;
        EXPECT_EQ(outcome.orderUnreadable, c.unreadable) << c.what;
    }
}

TEST(ButtonEditForm, TimesAreReadInTheLocaleOrWithAPointAndRoundedWhenTyped) {
    const struct {
        const char* what;
        QLocale locale;
        QString typed;
        double stored;
        bool unreadable;
    } cases[] = {
        {"2.5 rounds up", QLocale::c(), QStringLiteral("2.5"), 3, false},
        {"2.4 rounds down", QLocale::c(), QStringLiteral("2.4"), 2, false},
        {"negative is 0", QLocale::c(), QStringLiteral("-1"), 0, false},
        {"empty is 0", QLocale::c(), QString(), 0, false},
        {"German 1,5", kGermanLocale, QStringLiteral("1,5"), 2, false},
        {"German, a point", kGermanLocale, QStringLiteral("1.5"), 2, false},
        {"German 1.500 is not fifteen hundred", kGermanLocale, QStringLiteral("1.500"), 2, false},
        {"a comma without a locale that uses one", QLocale::c(), QStringLiteral("1,5"), 2.5, true},
        {"letters keep the stored 2.5", QLocale::c(), QStringLiteral("soon"), 2.5, true},
        {"infinity is unreadable", QLocale::c(), QStringLiteral("inf"), 2.5, true},
    };
    for (const auto& c : cases) {
        const ButtonEditOutcome outcome = commitEdit(
            [&](ButtonEditorFields& fields) {
                fields.lead = c.typed;
                fields.leadEdited = true;
            },
            c.locale);
        EXPECT_EQ(outcome.button.leadTime, c.stored) << c.what;
        EXPECT_EQ(outcome.leadUnreadable, c.unreadable) << c.what;
    }
}

TEST(ButtonEditForm, StoredFractionsStayUnlessTheirFieldIsTypedIn) {
    // The fields show 3 and 1 for the stored 2.5 and 1.25; renaming keeps both fractions.
    const ButtonEditOutcome renamed =
        commitEdit([](ButtonEditorFields& fields) { fields.name = QStringLiteral("Shot"); });
    EXPECT_EQ(ButtonEditForm::fieldsFor(editFormStoredButton()).lead, QStringLiteral("3"));
    EXPECT_EQ(renamed.button.leadTime, 2.5);
    EXPECT_EQ(renamed.button.lagTime, 1.25);

    const ButtonEditOutcome untouched = commitEdit([](ButtonEditorFields&) {});
    EXPECT_FALSE(untouched.changed) << "loading and committing unchanged fields writes nothing";

    // Switching to a label stores 0 and 0 and keeps the behaviour.
    const ButtonEditOutcome label = commitEdit([](ButtonEditorFields& fields) {
        fields.kindIndex = 1;
        fields.behaviorIndex = 1;
    });
    EXPECT_EQ(label.button.kind, CustomTagButtonKind::label);
    EXPECT_EQ(label.button.leadTime, 0);
    EXPECT_EQ(label.button.tagBehavior, TagBehavior::singlePress);
}

TEST(ButtonEditForm, ASinglePressTagNeedsALeadOrALag) {
    const CustomTagButton stored = editFormStoredButton();
    const auto invalid = [&](const std::function<void(ButtonEditorFields&)>& edit,
                             const CustomTagButton& button) {
        ButtonEditorFields fields = ButtonEditForm::fieldsFor(button);
        edit(fields);
        return ButtonEditForm::isTimingInvalid(button, fields, QLocale::c());
    };
    const auto typed = [](QString lead, QString lag) {
        return [=](ButtonEditorFields& fields) {
            fields.lead = lead;
            fields.lag = lag;
            fields.leadEdited = fields.lagEdited = true;
        };
    };
    EXPECT_FALSE(invalid([](ButtonEditorFields&) {}, stored));
    EXPECT_TRUE(invalid(typed("", ""), stored));
    EXPECT_TRUE(invalid(typed("0", "-2"), stored));
    EXPECT_FALSE(invalid(typed("0.3", "0"), stored)) << "0.3 is not 0 while it is typed";
    EXPECT_FALSE(invalid(
        [&](ButtonEditorFields& fields) {
            typed("", "")(fields);
            fields.behaviorIndex = 1; // toggle
        },
        stored));
    CustomTagButton label = stored;
    label.kind = CustomTagButtonKind::label;
    EXPECT_FALSE(invalid(typed("", ""), label));
}

TEST(ButtonNames, UniqueLabelsUseTheSameRuleAsTheEditor) {
    const auto taken = [](const QStringList& names) {
        QSet<QString> keys;
        for (const QString& name : names) {
            keys.insert(ButtonNames::comparisonKey(name));
        }
        return keys;
    };
    const struct {
        const char* what;
        QString name;
        QStringList existing;
        QString unique;
    } cases[] = {
        {"free", "Shot", {"Pass"}, "Shot"},
        {"taken", "Shot", {"Shot"}, "Shot (1)"},
        {"taken in other case", "shot", {"Shot"}, "shot (1)"},
        {"name and (1) taken", "Shot (1)", {"Shot", "Shot (1)"}, "Shot (2)"},
        {"a free bare form", "Shot (3)", {"Pass"}, "Shot"},
        {"letters in parentheses are part of the name", "Shot (a)", {"Shot (a)"}, "Shot (a) (1)"},
        {"composed and decomposed accents are one name",
         QString::fromUtf8("Passe\u0301"),
         {QString::fromUtf8("Pass\u00e9")},
         QString::fromUtf8("Passe\u0301 (1)")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ButtonNames::uniqueButtonLabel(c.name, taken(c.existing)), c.unique) << c.what;
    }
}
