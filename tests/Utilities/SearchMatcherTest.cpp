/*
 * Pins down how search text is folded, split, scored and matched. Both the query and the searched
 * text are reduced to lower-case words in UTF-8 bytes; Query keeps these as a spaced form, a
 * compact form and a word list. The score compares them exactly, by prefix or, for longer words,
 * by edit distance, and matches applies a query to the texts of one item.
 */
#include "Utilities/SearchMatcher.h"

#include <gtest/gtest.h>

using namespace SearchMatcher;

TEST(SearchMatcher, NormalisesToLowerCaseWords) {
    struct Case {
        QString text;
        QByteArray normalised;
    };
    // Punctuation separates words just as spaces do, and runs of either shrink to one space with
    // none at the ends, so text of punctuation alone becomes empty. Folding can lengthen a text: ß
    // becomes ss.
    for (const Case& c :
         {Case{"Corner-Kick!", "corner kick"}, Case{"  Free   Kick  ", "free kick"}, Case{"!!!", ""},
          Case{"", ""}, Case{"Éclair", "eclair"}, Case{QStringLiteral("ＧＯＡＬ１"), "goal1"},
          Case{QStringLiteral("Straße"), "strasse"}, Case{QStringLiteral("Ä-Team"), "a team"},
          Case{QStringLiteral("日本 代表"), "日本 代表"}}) {
        EXPECT_EQ(normalisedBytes(c.text), c.normalised) << c.text.toStdString();
    }
    EXPECT_EQ(split(" a  bc "), (std::vector<QByteArray>{"a", "bc"}));
}

// Accents, case and width fold away in every script; the vowel signs and other marks that spell a
// word do not, so two different words never search as one.
TEST(SearchMatcher, FoldingKeepsTheMarksThatSpellAWord) {
    struct Case {
        QString first;
        QString second;
        bool same;
    };
    for (const Case& c : {
             Case{QStringLiteral("का"), QStringLiteral("कि"), false}, // Devanagari spacing vowel signs
             Case{QStringLiteral("कु"), QStringLiteral("के"), false},   // Devanagari non-spacing vowel signs
             Case{QStringLiteral("कि"), QStringLiteral("क"), false},
             Case{QStringLiteral("கா"), QStringLiteral("கி"), false}, // Tamil
             Case{QStringLiteral("กิน"), QStringLiteral("กีน"), false}, // Thai vowels above
             Case{QStringLiteral("Café Crème"), QStringLiteral("cafe creme"), true},
             Case{QStringLiteral("ΩΜΈΓΑ"), QStringLiteral("ωμεγα"), true},      // Greek tonos
             Case{QStringLiteral("Ёлка"), QStringLiteral("елка"), true},        // Cyrillic diaeresis
             Case{QStringLiteral("مُحَمَّد"), QStringLiteral("محمد"), true},        // Arabic vowel pointing
             Case{QStringLiteral("ＡＢＣ１２"), QStringLiteral("abc12"), true}, // full width
             Case{QStringLiteral("ｶﾞｰﾄﾞ"), QStringLiteral("ガード"), true},     // half-width kana
         }) {
        const QByteArray first = normalisedBytes(c.first);
        const QByteArray second = normalisedBytes(c.second);
        // Two texts that both folded to nothing would compare equal, so an empty result is ruled
        // out before the comparison.
        EXPECT_FALSE(first.isEmpty()) << c.first.toStdString();
        EXPECT_EQ(first == second, c.same) << c.first.toStdString() << " / " << c.second.toStdString();
    }
}

TEST(SearchMatcher, QueryFields) {
    const Query query("Goal  Keeper");
    EXPECT_FALSE(query.isEmpty);
    EXPECT_EQ(query.normalised, "goal keeper");
    EXPECT_EQ(query.compact, "goalkeeper");
    EXPECT_EQ(query.words, (std::vector<QByteArray>{"goal", "keeper"}));
    EXPECT_TRUE(query.allowsFuzzy);
    // Words this short would match almost anything within one edit, so fuzziness is off for them.
    EXPECT_FALSE(Query("a b").allowsFuzzy);
    EXPECT_TRUE(Query("?!").isEmpty);
}

TEST(SearchMatcher, Scores) {
    struct Case {
        const char* query;
        QString text;
        double score;
    };
    // Word order does not matter, but every query word must be found, so goal keeper scores 0
    // against goal. One edit costs its share of the word length: cornr against corner gives 1 -
    // 1/6, and the swapped letters in cornre also count as one edit. Text without any words scores
    // 0.
    for (const Case& c : {
             Case{"eclair", QStringLiteral("Éclair au chocolat"), 1.0},
             Case{"kick corner", "corner kick", 1.0}, Case{"pen corner", "penalty corner", 0.95},
             Case{"cornr", "corner", 1.0 - 1.0 / 6}, Case{"cornre", "corner", 1.0 - 1.0 / 6},
             Case{"goal keeper", "goal", 0.0}, Case{"goal keeper", "goalkeeper", 1.0},
             Case{"cornerkick", "corner kick", 1.0}, Case{"co", "corner", 1.0}, Case{"xo", "corner", 0.0},
             Case{"crn", "corner", 0.0}, // three letters never match by fuzziness
             Case{"cor", "the corner", 1.0}, Case{"pas", "Pass", 1.0}, Case{"pass", "", 0.0},
             Case{"pass", "!!", 0.0},
             Case{"freekikc", "free kick", 0.0}, // the compact form is matched exactly only
         }) {
        EXPECT_NEAR(score(Query(QString::fromLatin1(c.query)), c.text), c.score, 1e-9) << c.query;
    }
}

TEST(SearchMatcher, EditDistanceGivesUpPastTheCeiling) {
    EXPECT_EQ(editDistance("corner", "corner", 1), 0);
    EXPECT_EQ(editDistance("cornre", "corner", 1), 1);
    // An empty side returns the other side's length even above the ceiling, here 3 with a ceiling
    // of 1. Otherwise the result stops at ceiling + 1, as in the 3 for abcdef below, whose true
    // distance is 6. Callers should therefore test for greater than the ceiling, not for one
    // value.
    EXPECT_EQ(editDistance("abc", "", 1), 3);
    EXPECT_EQ(editDistance("", "ab", 0), 2);
    EXPECT_EQ(editDistance("abcdef", "uvwxyz", 2), 3);
    EXPECT_EQ(editDistance("ca", "abc", 5), 3); // optimal string alignment, not full Damerau
}

// An empty query matches even an item without texts, so a blank search box hides nothing.
// Otherwise one matching text is enough.
TEST(SearchMatcher, MatchingAnItemsTexts) {
    EXPECT_TRUE(matches(Query(""), {}));
    EXPECT_TRUE(matches(Query("good"), {"Shot", "Good finish"}));
    EXPECT_FALSE(matches(Query("good"), {"Shot", "Bad"}));
}
