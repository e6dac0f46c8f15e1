#include "Stack/ClipNoteNumbering.h"
#include "Stack/StackClipNumbering.h"
#include "Stack/StackRowOrdering.h"

#include <gtest/gtest.h>

namespace {

const QUuid kTagA = QUuid::createUuid();
const QUuid kTagB = QUuid::createUuid();

StackItem item(char kind) {
    const QUrl url = QUrl::fromLocalFile("/v.mov");
    if (kind == 'S') {
        return StackItem::make(StackItemContent::stopFrame({url, 1, 2, {}}));
    }
    return StackItem::make(StackItemContent::clip({kind == 'A' ? kTagA : kTagB, url, 0, 1, 0, 1}));
}

// "1,1,-" style text of the numbers of `kinds` (A, B: clips of two tags; S: a stop frame).
QString numbered(const QString& kinds) {
    std::vector<StackItem> items;
    for (const QChar kind : kinds) {
        items.push_back(item(kind.toLatin1()));
    }
    const auto numbers = StackClipNumbering::numbers(items);
    QStringList text;
    for (const StackItem& each : items) {
        const auto found = numbers.find(each.id);
        text << (found == numbers.end() ? QStringLiteral("-") : QString::number(found->second));
    }
    return text.join(',');
}

// Row names of `rows` (a name may carry a "#n" suffix to tell rows of one name apart).
QString ordered(const QStringList& rows, const QStringList& names) {
    std::vector<StackRow> stackRows;
    QStringList tags;
    for (const QString& text : rows) {
        StackRow row = StackRow::make(text.section('#', 0, 0));
        tags << text;
        row.sourceCategoryId = QUuid::createUuid();
        stackRows.push_back(row);
    }
    QStringList result;
    for (const StackRow& row : StackRowOrdering::ordered(stackRows, names)) {
        for (size_t index = 0; index < stackRows.size(); ++index) {
            if (stackRows[index].id == row.id) {
                result << tags[qsizetype(index)];
            }
        }
    }
    return result.join(',');
}

} // namespace

TEST(StackClipNumberingTest, RunsOfOneTagShareANumberAcrossStopFrames) {
    const struct {
        QString kinds;
        QString expected;
    } cases[] = {
        {"AASABSA", "1,1,-,1,2,-,3"},
        {"", ""},
        {"SS", "-,-"},
        {"AB", "1,2"},
        {"AA", "1,1"},
        {"SAS", "-,1,-"},
        {"ABA", "1,2,3"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(numbered(test.kinds), test.expected) << test.kinds.toStdString();
    }
}

TEST(StackRowOrderingTest, UnlistedRowsTravelWithTheListedRowAboveThem) {
    const struct {
        QStringList rows;
        QStringList names;
        QString expected;
    } cases[] = {
        {{"X", "B", "Y", "A"}, {"A", "B"}, "X,A,B,Y"},
        {{"B", "A"}, {"A", "A", "B"}, "A,B"},
        {{"A#1", "C", "A#2"}, {"C", "A"}, "C,A#1,A#2"},
        {{"B", "A", "C"}, {}, "B,A,C"},
        {{"B", "A", "C"}, {"Z"}, "B,A,C"},
        {{"b", "A"}, {"A", "B"}, "b,A"},
        // "é" as one character and as "e" with a combining accent name the same row.
        {{"Z", QString::fromUtf8("e\xCC\x81")},
         {QString::fromUtf8("\xC3\xA9"), "Z"},
         QString::fromUtf8("e\xCC\x81") + ",Z"},
        {{"A", "X", "B", "Y"}, {"B", "A"}, "B,Y,A,X"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(ordered(test.rows, test.names), test.expected) << test.rows.join(',').toStdString();
    }
}

TEST(ClipNoteNumberingTest, BlankNotesUseNoNumber) {
    const QUuid ids[] = {QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(),
                         QUuid::createUuid()};
    const auto numbers = ClipNoteNumbering::numbers({{ids[0], QStringLiteral("Press high")},
                                                     {ids[1], QString()},
                                                     {ids[2], QStringLiteral(" \n\t ")},
                                                     {ids[3], std::nullopt},
                                                     {ids[4], QStringLiteral("Switch play")}});
    EXPECT_EQ(numbers, (std::map<QUuid, qint64>{{ids[0], 1}, {ids[4], 2}}));

    // A repeated id takes the later number; the earlier one stays used up.
    const auto repeated = ClipNoteNumbering::numbers(
        {{ids[0], QStringLiteral("a")}, {ids[1], QStringLiteral("b")}, {ids[0], QStringLiteral("c")}});
    EXPECT_EQ(repeated, (std::map<QUuid, qint64>{{ids[0], 3}, {ids[1], 2}}));
}
