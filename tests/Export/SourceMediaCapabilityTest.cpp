// Whether a source's picture and sound can be decoded, the advice about it, and export error texts.
#include "Export/SourceMediaCapability.h"

#include "Platform/Media/MediaAsset.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;
using Platform::Media::MediaTrack;
using Platform::Media::MediaType;

namespace {

// Builds tracks by hand and checks which advice a source's picture and sound give, how codec names
// and failure texts read, and which sound track an export may use. The advice, name and message
// tests work on values alone, while the exportable-track test loads movies made by the fixtures.
// The helper sets just the media type, the decodable flag and the codec code, so the other fields
// of a track keep their defaults.
MediaTrack track(MediaType type, bool decodable, const QString& fourCC) {
    MediaTrack result;
    result.mediaType = type;
    result.isDecodable = decodable;
    result.codecFourCC = fourCC;
    return result;
}

} // namespace

TEST(SourceMediaCapability, AdvisesAboutThePictureFirstThenTheSound) {
    const MediaTrack badVideo = track(MediaType::Video, false, "hvc1");
    const MediaTrack goodVideo = track(MediaType::Video, true, "avc1");
    const MediaTrack badAudio = track(MediaType::Audio, false, "ac-3");
    const MediaTrack goodAudio = track(MediaType::Audio, true, "mp4a");
    struct Case {
        std::optional<MediaTrack> video;
        std::optional<MediaTrack> audio;
        std::optional<QString> title;
    };
    // The first row has two undecodable tracks and expects the picture's title, so the sound is
    // spoken of only when the picture gives no complaint. An absent track counts as no problem: a
    // good picture without sound expects no advice, while bad sound without a picture still gets
    // the sound title.
    const std::vector<Case> cases{
        {badVideo, badAudio, QStringLiteral("This Video Won't Play")},
        {goodVideo, badAudio, QStringLiteral("This Video Has No Usable Audio")},
        {std::nullopt, badAudio, QStringLiteral("This Video Has No Usable Audio")},
        {goodVideo, goodAudio, std::nullopt},
        {goodVideo, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto advisory = SourceMediaCapability::fromTracks(c.video, c.audio).advisory();
        // The advisory is reduced to an optional title, so a missing advisory and a wrong title
        // both fail in this one comparison.
        EXPECT_EQ(advisory ? std::optional<QString>(advisory->title) : std::nullopt, c.title);
    }
    const auto picture = SourceMediaCapability::fromTracks(badVideo, badAudio).advisory();
    EXPECT_EQ(picture->body,
              QStringLiteral("Its video is hvc1 that Zentu can't read, so it won't play or export "
                             "here.\n\nThis usually means the file came from a video downloader. "
                             "Re-download it as H.264 (MP4), or convert it, and open that copy "
                             "instead."));
    const auto sound = SourceMediaCapability::fromTracks(goodVideo, badAudio).advisory();
    EXPECT_TRUE(
        sound->body.startsWith(QStringLiteral("Its audio is ac-3 that Zentu can't read, so it plays "
                                              "silently here. Video, tagging and exporting all work "
                                              "normally \u2014 exports will simply have no sound.\n\n")));
    EXPECT_FALSE(sound->body.contains(QStringLiteral("QuickTime")));

    // Only the flag is set and no codec name is given, so the text has to say "a format" where the
    // name would stand.
    SourceMediaCapability unnamed;
    unnamed.videoUndecodable = true;
    EXPECT_TRUE(unnamed.advisory()->body.startsWith(QStringLiteral("Its video is a format that")));
}

TEST(SourceMediaCapability, CodecNamesShowUnprintableBytesAsQuestionMarks) {
    EXPECT_EQ(mediaSubtypeName(track(MediaType::Video, true, QStringLiteral("hvc1"))),
              QStringLiteral("hvc1"));
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows;
    // written together, the 1 would become part of the escape. The four characters are a, v, byte
    // 1 and the digit 1, which gives av?1.
    EXPECT_EQ(mediaSubtypeName(track(MediaType::Video, true,
                                     QString("av\x01"
                                             "1"))),
              QStringLiteral("av?1"));
    // The trailing space belongs to the four-character code and is kept. An empty code, as below,
    // has no characters to show and becomes "unknown format".
    EXPECT_EQ(mediaSubtypeName(track(MediaType::Audio, true, QStringLiteral("raw "))),
              QStringLiteral("raw "));
    EXPECT_EQ(mediaSubtypeName(track(MediaType::Audio, true, QString())), QStringLiteral("unknown format"));
}

TEST(SourceMediaCapability, OnlyADecodableFirstAudioTrackIsExportable) {
    TestSupport::MovieRecipe silent;
    silent.withAudio = false;
    const auto withoutSound =
        MediaAsset::loadSync(MediaLocation::localFile(TestSupport::MediaFixtures::movie(silent)));
    ASSERT_EQ(withoutSound->status(), MediaAsset::Status::Loaded);
    EXPECT_FALSE(exportableAudioTrack(*withoutSound));
    EXPECT_FALSE(SourceMediaCapability(*withoutSound).advisory()) << "no sound track is no fault";

    const auto withSound =
        MediaAsset::loadSync(MediaLocation::localFile(TestSupport::MediaFixtures::movie()));
    ASSERT_EQ(withSound->status(), MediaAsset::Status::Loaded);
    // This must be an ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(exportableAudioTrack(*withSound));
    EXPECT_EQ(exportableAudioTrack(*withSound)->mediaType, MediaType::Audio);
}

TEST(SourceMediaCapability, ExportFailureTextAddsANonEmptyReason) {
    // An absent reason and an empty one both leave the message as it is, without the blank line
    // that sets off a real reason.
    EXPECT_EQ(exportFailureMessage("The export failed", std::nullopt), QStringLiteral("The export failed"));
    EXPECT_EQ(exportFailureMessage("The export failed", QString()), QStringLiteral("The export failed"));
    EXPECT_EQ(exportFailureMessage("Disk full.", QStringLiteral("Free some space.")),
              QStringLiteral("Disk full..\n\nFree some space."));
}
