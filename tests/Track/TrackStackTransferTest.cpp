/*
 * Follows a stack of tags from selection to drop: choosing and ordering the tags, packing their
 * ids into a drag payload, passing it through mime data and looking the ids up again on the
 * receiving side. Only ids and the row order travel, so the receiver matches them against its own
 * tags. Decoding returns nothing for malformed or oversized data instead of a partial payload.
 * Time is supplied as a function, which lets tags from several sources be ordered on one timeline.
 */
#include "Track/TrackStackTransfer.h"
#include "Platform/Pasteboard.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace TrackStackTransfer;

namespace {

// The default of 2 seconds makes a stretch, which can be transferred. Passing no duration makes a
// moment.
VideoTag rowTag(const QString& row, double start, std::optional<double> duration = 2.0) {
    VideoTag t;
    t.id = QUuid::createUuid();
    t.title = row;
    t.timestamp = start;
    t.duration = duration;
    return t;
}

std::vector<QUuid> ids(const std::vector<VideoTag>& tags) {
    std::vector<QUuid> result;
    for (const VideoTag& t : tags) {
        result.push_back(t.id);
    }
    return result;
}

// Orders tags by their own start, as if they all came from one source.
double ownTime(const VideoTag& t) {
    return t.timestamp;
}

} // namespace

TEST(TrackStackTransferTest, ResolveFiltersAndOrdersByRowThenTime) {
    const VideoTag lastRow = rowTag("B", 50);
    const VideoTag unlisted = rowTag("Z", 1);
    const VideoTag tieFirst = rowTag("A", 5);
    const VideoTag tieSecond = rowTag("A", 5);
    const VideoTag moment = rowTag("A", 3, std::nullopt);
    const VideoTag empty = rowTag("A", 4, 0.0);
    // The moment and the zero-length tag drop out. Row A comes before B, the unlisted Z goes last
    // despite its start of 1, and the two tags at 5 keep their input order. The tag in the second
    // argument is ignored because the selection is not empty.
    const auto resolved = resolveSelection({unlisted, lastRow, tieFirst, moment, empty, tieSecond},
                                           rowTag("A", 0), {"A", "B", "A"}, ownTime);
    EXPECT_EQ(ids(resolved.tags), (std::vector<QUuid>{tieFirst.id, tieSecond.id, lastRow.id, unlisted.id}));
    // The row order is passed on as given, repeated "A" included.
    EXPECT_EQ(resolved.trackRowOrder, (QStringList{"A", "B", "A"}));

    // With an empty selection the second argument stands in for it, under the same filter: none or
    // a moment gives nothing, a stretch gives itself.
    EXPECT_TRUE(resolveSelection({}, std::nullopt, {"A"}, ownTime).tags.empty());
    EXPECT_TRUE(resolveSelection({}, moment, {"A"}, ownTime).tags.empty());
    EXPECT_EQ(ids(resolveSelection({}, lastRow, {}, ownTime).tags), std::vector<QUuid>{lastRow.id});

    // A second source's tag comes after the first source's on the same row.
    const VideoTag second = rowTag("A", 1);
    const VideoTag first = rowTag("A", 30);
    // Puts second at 1 + 100 = 101, behind first at 30, although its own start is smaller.
    const auto global = [&](const VideoTag& t) { return t.timestamp + (t.id == second.id ? 100 : 0); };
    EXPECT_EQ(ids(resolveSelection({second, first}, std::nullopt, {"A"}, global).tags),
              (std::vector<QUuid>{first.id, second.id}));
}

TEST(TrackStackTransferTest, PayloadRoundTripsThroughMimeData) {
    const VideoTag a = rowTag("A", 1);
    const DragPayload payload = makeDragPayload(resolveSelection({a}, std::nullopt, {"A", "B"}, ownTime));
    const QByteArray json = encode(payload);
    EXPECT_FALSE(json.contains('\n'));
    // Ids are written in upper case without braces.
    EXPECT_TRUE(json.contains(a.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    // The caller owns the mime data, hence the unique_ptr.
    std::unique_ptr<QMimeData> mime(Platform::Pasteboard::makeMimeData(pasteboardType(), json));
    EXPECT_EQ(decodeDragPayload(mime.get()), payload);

    QMimeData other;
    other.setText("x");
    EXPECT_FALSE(decodeDragPayload(&other));
    EXPECT_FALSE(decodeDragPayload(nullptr));
}

TEST(TrackStackTransferTest, DecodeAcceptsOnlyWellFormedPayloads) {
    const QString id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    struct Case {
        const char* name;
        QByteArray json;
        bool decodes;
    };
    // Ids are accepted in either letter case and an unknown key such as "x" is ignored. Both
    // arrays must be present, though they may be empty, and one bad id rejects the whole payload.
    const std::vector<Case> cases{
        {"empty ids", R"({"tagIDs":[],"trackRowOrder":[]})", true},
        {"lower case", QString(R"({"tagIDs":["%1"],"trackRowOrder":["A"],"x":1})").arg(id).toUtf8(), true},
        {"upper case", QString(R"({"tagIDs":["%1"],"trackRowOrder":[]})").arg(id.toUpper()).toUtf8(), true},
        {"braces are not canonical", QString(R"({"tagIDs":["{%1}"],"trackRowOrder":[]})").arg(id).toUtf8(),
         false},
        {"no row order", QString(R"({"tagIDs":["%1"]})").arg(id).toUtf8(), false},
        {"number id", R"({"tagIDs":[5],"trackRowOrder":[]})", false},
        {"not an object", "[]", false},
        {"garbage", "\x01\x02", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.json).has_value(), c.decodes) << c.name;
    }

    // Data from another process is capped before it is parsed.
    QByteArray huge = R"({"tagIDs":[],"trackRowOrder":[")";
    // The label alone reaches the limit, so the surrounding JSON pushes the total over it. The
    // text is otherwise well formed, which leaves size as the reason for refusal.
    huge += QByteArray(Platform::Pasteboard::kPrivateDataLimit, 'a');
    huge += R"("]})";
    EXPECT_FALSE(decode(huge));
    QMimeData mime;
    mime.setData(pasteboardType(), huge);
    EXPECT_FALSE(Platform::Pasteboard::data(&mime, pasteboardType()));
}

TEST(TrackStackTransferTest, ReceiverKeepsOnlyItsOwnTagsInPayloadOrder) {
    const VideoTag a = rowTag("A", 1);
    const VideoTag b = rowTag("A", 2);
    const DragPayload payload{{b.id, QUuid::createUuid(), a.id}, {"A"}};
    // The random id matches none of the receiver's tags and is skipped. The result follows the
    // payload, b before a, not the receiver's list.
    EXPECT_EQ(ids(tagsOfPayload(payload, {a, b})), (std::vector<QUuid>{b.id, a.id}));
}
