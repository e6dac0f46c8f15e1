#pragma once

// Small helpers shared by the project document's source files. Not part of any public interface.

#include "Platform/DocumentError.h"
#include "Platform/FileTree.h"
#include "Shared/ZentuCrypto.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace ProjectPackageSupport {

// Member names of the package.
inline const QString kTrackMember = QStringLiteral("track.zentu-track");
inline const QString kBookmarksFolder = QStringLiteral("bookmarks");
inline const QString kLegacyBookmarkMember = QStringLiteral("video.bookmark");
inline const QString kStacksFolder = QStringLiteral("stacks");
inline const QString kStackExtension = QStringLiteral(".zentu-stack");
inline const QString kActiveStackMember = QStringLiteral("active_stack.txt");
inline const QString kPreviousStackMember = QStringLiteral("previous_stack.txt");
inline const QString kActiveReportMember = QStringLiteral("active_report.txt");
inline const QString kTemplateRefMember = QStringLiteral("template_ref.json");
inline const QString kLegacyTagWindowsFolder = QStringLiteral("tag_window_configs");
inline const QString kLegacyTagWindowExtension = QStringLiteral(".zentu-tags");
inline const QString kTrackRowsMember = QStringLiteral("track_rows.json");
inline const QString kVideoDurationMember = QStringLiteral("video_duration.txt");
inline const QString kSourcesMember = QStringLiteral("sources.json");
inline const QString kEmbeddedSourcesMember = QStringLiteral("embedded_sources.json");
inline const QString kFramesFolder = QStringLiteral("frames");
inline const QString kMediaFolder = QStringLiteral("media");
// Our own additions: empty stacks the user made, and the bytes of members found damaged.
inline const QString kUserStacksMember = QStringLiteral("user_stacks.json");
inline const QString kDamagedFolder = QStringLiteral("damaged");

// Largest still image taken into or out of a package.
constexpr qint64 kMaxFrameBytes = qint64(64) << 20;

// The source key of a video: its absolute, percent-escaped URL text.
QString keyOf(const QUrl& url);
// A key read as a URL; none when it is not a valid URL.
std::optional<QUrl> urlOfKey(const QString& key);
// The URL's last path component ("" when it has none).
QString lastPathComponent(const QUrl& url);
// The local path of a file URL ("" for other URLs).
QString pathOf(const QUrl& url);
// True when a regular file (links followed) exists at the URL's local path.
bool fileExists(const QUrl& url);
// `path` begins with `prefix` as plain text.
bool hasPathPrefix(const QString& path, const QString& prefix);

// UTF-8 text, or none when the bytes are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes);
// The most one read of a package holds in memory over all its members but the tags (their opened
// contents), however small the package is on disk.
constexpr qint64 kMaxPackageReadBytes = qint64(512) << 20;
// The tags have a cap of their own, outside that budget: the most content a sealed file holds, room
// for a million tags as the program writes them (TagExportData::kMaxTags).
constexpr qint64 kMaxTagMemberBytes = ZentuCrypto::kMaxContentBytes;

// The most opened content one member may hold, by kind: each stack, and every other member (rows,
// sources, bookmarks, the template reference, the small texts); the tags have kMaxTagMemberBytes. A read
// refuses a member as soon as its content passes the cap, however far it would inflate; the writer refuses to
// write more, so every package it writes reads back.
constexpr qint64 kMaxDataMemberBytes = qint64(128) << 20;
constexpr qint64 kMaxSmallMemberBytes = qint64(16) << 20;

// What is left of kMaxPackageReadBytes during one read of a package.
struct ReadBudget {
    qint64 remaining = kMaxPackageReadBytes;
};

// The contents of a regular-file member opened with the sealed-file codec (the bytes as they are
// when opening fails); none when the member is not a readable regular file, when its contents pass
// `kindCap` or do not fit in `budget` (which is charged for them), or when memory runs out.
// `whyNot` then tells why, for the user.
std::optional<QByteArray> openMember(const Platform::FileTree* member, bool* openFailed = nullptr,
                                     ReadBudget* budget = nullptr, QString* whyNot = nullptr,
                                     qint64 kindCap = kMaxSmallMemberBytes);
// Seals what `produce` hands to its sink, piece by piece; maps a codec failure onto the document
// error and lets every other error through.
QByteArray sealStreamed(const std::function<void(const ZentuCrypto::ContentSink&)>& produce,
                        const QString& member);

// A stored time or length: its shortest decimal text that reads back as the same double.
QString durationText(double seconds);
// Reads a duration text (white space around it allowed); none unless it is a finite number > 0.
std::optional<double> parseDuration(const QString& text);

// A frame file name fit to use as a path component in a frame-store folder or "frames": any safe
// single component, as the program names frames after the pictures dropped on them.
bool isAcceptableFrameName(const QString& name);
// Frame bytes worth carrying: a PNG or JPEG picture within kMaxFrameBytes.
bool isAcceptableFrameImage(const QByteArray& bytes);
// The same test of the file at `path` (a regular file, never through a link), reading only its
// first bytes.
bool isAcceptableFrameFile(const QString& path);

} // namespace ProjectPackageSupport
