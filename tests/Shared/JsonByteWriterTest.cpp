#include "Shared/JsonByteWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A document with every kind of value the writer spells, including strings that start in the
// buffer and are then spelled by Qt, values longer than a piece and nested values Qt indents.
void writeSample(JsonByteWriter& out) {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    out.beginObject();
    out.member("items");
    out.beginArray();
    for (int i = 0; i < 40; ++i) {
        out.element();
        out.beginObject();
        out.member("date");
        out.date(date.addDays(i), JsonDateForm::iso8601);
        out.member("far");
        out.date(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), JsonDateForm::iso8601);
        out.member("id");
        out.uuid(QUuid::createUuidV5(QUuid(), QString::number(i)));
        out.member("long");
        out.string(QString(150 + i, QChar(u'a' + i % 26)));
        out.member("nested");
        out.qtValue(QJsonObject{{"list", QJsonArray{1, "two", QJsonObject{{"x", i}}}}});
        out.member("number");
        out.number(i % 2 ? i * 0.1 : i);
        out.member("text");
        out.string(QStringLiteral("Schuss \"%1\" ü 😀").arg(i));
        out.member("url");
        out.url(QUrl::fromLocalFile(i % 3 ? "/a.mov" : "/b ü.mov"));
        out.endObject();
    }
    out.endArray();
    out.endObject();
    out.endDocument();
}

} // namespace

// Text handed to a sink in pieces is exactly the text kept whole, in either layout and whatever the
// piece size; the sink sees no empty piece, and pieces stay near their size.
TEST(JsonByteWriter, PiecesHandedToASinkMakeTheSameTextAsTheWholeBuffer) {
    for (const JsonLayout layout : {JsonLayout::pretty, JsonLayout::compact}) {
        JsonByteWriter whole(layout);
        writeSample(whole);
        const QByteArray expected = whole.take();
        for (const qsizetype pieceBytes :
             {qsizetype(64), qsizetype(100), qsizetype(4096), qsizetype(1) << 20}) {
            QByteArray joined;
            int pieces = 0;
            qsizetype largest = 0;
            JsonByteWriter streamed(
                layout,
                [&](std::string_view piece) {
                    EXPECT_FALSE(piece.empty());
                    joined.append(piece.data(), qsizetype(piece.size()));
                    largest = std::max(largest, qsizetype(piece.size()));
                    ++pieces;
                },
                pieceBytes);
            writeSample(streamed);
            streamed.flush();
            streamed.flush(); // nothing more to hand over
            EXPECT_EQ(joined, expected) << "layout " << int(layout) << ", pieces of " << pieceBytes;
            EXPECT_EQ(pieces > 1, pieceBytes < expected.size()) << pieceBytes;
            // A piece passes its size only by a value written in one call (the longest string here).
            EXPECT_LE(largest, std::max<qsizetype>(pieceBytes, 512)) << pieceBytes;
        }
    }
}
