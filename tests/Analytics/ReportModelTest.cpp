/*
 * Checks report value types and dimensions on their own, without building a grid. Each test
 * changes one aspect of a value at a time, or walks a table of inputs and expected results, and
 * shares no state with the others. Two notions of sameness are kept apart: the identity key names
 * a dimension for lookups, while equality and hashing look at the fields, so two dimensions can
 * share a key and still be unequal. Matching is a third question, asked of a dimension and a tag.
 */
#include "ReportTestSupport.h"

#include "Shared/JsonCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ReportTest;

// Counts drop their fraction, so -2.5 gives -2 and not -3. Durations round to whole seconds before
// being split into fields: 3599.5 becomes 3600 and carries into 1:00:00, where rounding after the
// split would leave 60 seconds showing. 1e19 lies beyond the signed 64-bit range, so a plain cast
// to that type would be undefined. 3.6e19 seconds divide by 3600 into 1e16 hours.
TEST(ReportValueTypeFormat, CountsCutTowardZeroAndDurationsRoundToClockText) {
    const struct {
        ReportValueType type;
        double value;
        const char* text;
    } cases[] = {
        {ReportValueType::count, 3.9, "3"},
        {ReportValueType::count, -2.5, "-2"},
        {ReportValueType::count, 0, "0"},
        {ReportValueType::count, 1234567, "1234567"},
        {ReportValueType::duration, 0, "0:00"},
        {ReportValueType::duration, 59.4, "0:59"},
        {ReportValueType::duration, 59.5, "1:00"},
        {ReportValueType::duration, 75, "1:15"},
        {ReportValueType::duration, 3599.4, "59:59"},
        {ReportValueType::duration, 3599.5, "1:00:00"},
        {ReportValueType::duration, 7325, "2:02:05"},
        {ReportValueType::duration, 36000, "10:00:00"},
        // Values the engine never makes still give text, never undefined behaviour.
        {ReportValueType::duration, -75, "-1:15"},
        {ReportValueType::count, std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {ReportValueType::duration, std::numeric_limits<double>::infinity(), "∞"},
        {ReportValueType::count, -std::numeric_limits<double>::infinity(), "-∞"},
        {ReportValueType::count, 1e19, "10000000000000000000"},
        {ReportValueType::duration, 3.6e19, "10000000000000000:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type.format(c.value), QString::fromUtf8(c.text))
            << c.type.storedText().toStdString() << " " << c.value;
    }
}

// A custom dimension is keyed by its id and falls back to kind and name once the id is gone.
TEST(ReportDimensionIdentity, KeysNamesAndTheSharedTotal) {
    const ReportDimension custom = ReportDimension::custom(QStringLiteral("Set pieces"));
    ReportDimension customWithoutId = custom;
    customWithoutId.id.reset();
    ReportDimension tagWithId = tagButton(QStringLiteral("Goals"));
    tagWithId.id = QUuid::createUuid(); // an id counts only for totals and custom dimensions

    const struct {
        ReportDimension dimension;
        QString key;
    } cases[] = {
        {ReportDimension::total(), QStringLiteral("total:Total")},
        {custom, JsonCoding::uuidString(*custom.id)},
        {customWithoutId, QStringLiteral("custom:Set pieces")},
        {tagWithId, QStringLiteral("tagButton:Goals")},
        {labelButton(QStringLiteral("Goals")), QStringLiteral("labelButton:Goals")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.dimension.identityKey(), c.key);
    }
    // QUuid prints lower case by default, so this pins the upper-case form used in keys.
    EXPECT_EQ(custom.identityKey(), custom.identityKey().toUpper());
    // Each custom dimension gets a fresh id, which keeps two of the same name apart.
    EXPECT_NE(ReportDimension::custom(QStringLiteral("A")).id,
              ReportDimension::custom(QStringLiteral("A")).id);

    // The name comes first, then the aliases in their stored order, and a repeated name is kept.
    ReportDimension withAliases = tagButton(QStringLiteral("A"));
    withAliases.aliases = std::vector<QString>{QStringLiteral("B"), QStringLiteral("A")};
    EXPECT_EQ(withAliases.allNames(), (std::vector<QString>{"A", "B", "A"}));
    EXPECT_EQ(tagButton(QStringLiteral("A")).allNames(), std::vector<QString>{"A"});
}

// Equality compares every field; names by canonical equivalence. Hashing agrees with it.
TEST(ReportDimensionEquality, FieldsDecideAndHashesAgree) {
    const ReportDimension base = tagButton(QStringLiteral("Goal"));
    ReportDimension coloured = base;
    coloured.color = CodableColor{1, 0, 0, 1};
    ReportDimension emptyAliases = base;
    emptyAliases.aliases = std::vector<QString>{};
    ReportDimension typed = base;
    typed.valueType = ReportValueType::count;
    // An e followed by a combining accent and the single accented letter are different code units
    // for the same text. A hash of the raw string would tell them apart, although equality does
    // not.
    const ReportDimension decomposed = tagButton(QStringLiteral("Cafe\u0301"));
    const ReportDimension precomposed = tagButton(QStringLiteral("Caf\u00e9"));
    // Negative and positive zero compare equal but differ in their bits, so a hash over the raw
    // bytes would break the agreement with equality.
    ReportDimension negativeZero = base;
    negativeZero.color = CodableColor{-0.0, 0, 0, 1};
    ReportDimension positiveZero = base;
    positiveZero.color = CodableColor{0.0, 0, 0, 1};

    EXPECT_NE(base, coloured);
    EXPECT_EQ(base.identityKey(), coloured.identityKey());
    EXPECT_NE(base, emptyAliases);
    // An empty alias list is not the same as no list, and the hash has to take in that difference
    // too.
    EXPECT_NE(qHash(base), qHash(emptyAliases));
    EXPECT_NE(base, typed);
    EXPECT_NE(base, labelButton(QStringLiteral("Goal")));
    EXPECT_EQ(decomposed, precomposed);
    EXPECT_EQ(qHash(decomposed), qHash(precomposed));
    EXPECT_EQ(negativeZero, positiveZero);
    EXPECT_EQ(qHash(negativeZero), qHash(positiveZero));
}

// Titles match in full, with case and trailing spaces counting. A label dimension looks at the
// tag's labels and not its title, and one fitting label is enough. A total takes any tag, while a
// custom dimension does not match even a tag titled with its own name.
TEST(ReportDimensionMatching, TitlesLabelsAliasesAndCanonicalText) {
    ReportDimension shot = tagButton(QStringLiteral("Shot"));
    shot.aliases = std::vector<QString>{QStringLiteral("Shots")};
    ReportDimension left = labelButton(QStringLiteral("Left"));
    left.aliases = std::vector<QString>{}; // behaves like no alias list
    const struct {
        ReportDimension dimension;
        VideoTag tag;
        bool matches;
    } cases[] = {
        {shot, tag(QStringLiteral("Shot"), 0), true},
        {shot, tag(QStringLiteral("Shots"), 0), true},
        {shot, tag(QStringLiteral("shot"), 0), false},
        {shot, tag(QStringLiteral("Shot "), 0), false},
        {tagButton(QStringLiteral("Caf\u00e9")), tag(QStringLiteral("Cafe\u0301"), 0), true},
        {left,
         tag(QStringLiteral("Shot"), 0, std::nullopt, {QStringLiteral("Right"), QStringLiteral("Left")}),
         true},
        {left, tag(QStringLiteral("Left"), 0), false},
        {ReportDimension::total(), tag(QStringLiteral("Any"), 0), true},
        {ReportDimension::custom(QStringLiteral("Shot")), tag(QStringLiteral("Shot"), 0), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.dimension.matches(c.tag), c.matches)
            << c.dimension.identityKey().toStdString() << " / " << c.tag.title.toStdString();
    }
}
