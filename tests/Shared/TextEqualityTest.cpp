/*
 * Compares pairs of strings with equal() and again through their canonical() forms, and demands
 * the same verdict from both.
 */
#include "Shared/TextEquality.h"

#include <gtest/gtest.h>

// Canonically equivalent texts compare equal, whether or not either side needs the normaliser.
TEST(TextEquality, CanonicalEquivalenceAcrossForms) {
    // The rows marked false set the limits: letter case, a missing accent and a letter that only
    // resembles its two-letter spelling all keep texts different.
    const struct {
        QString a;
        QString b;
        bool equal;
    } cases[] = {
        {QStringLiteral("Caf\u00e9"), QStringLiteral("Cafe\u0301"), true},
        {QStringLiteral("\u00c5ngstr\u00f6m"), QStringLiteral("\u212bngstro\u0308m"), true}, // a singleton
        {QStringLiteral("\ud55c"), QStringLiteral("\u1112\u1161\u11ab"), true},              // Hangul jamo
        {QStringLiteral("\u01c4"), QStringLiteral("D\u017d"), false}, // compatibility only
        {QStringLiteral("Shot"), QStringLiteral("Shot"), true},
        {QStringLiteral("Shot"), QStringLiteral("shot"), false},
        {QStringLiteral("e\u0301"), QStringLiteral("e"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextEquality::equal(c.a, c.b), c.equal) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(TextEquality::canonical(c.a) == TextEquality::canonical(c.b), c.equal);
    }
}
