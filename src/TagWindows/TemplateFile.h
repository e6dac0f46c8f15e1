#pragma once

#include "Shared/ZentuError.h"
#include "TagWindows/CustomTagTypes.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

// The tag-window template file (".zentu-tags"): one CustomTagWindow as pretty-printed JSON with sorted
// keys and ISO-8601 dates, sealed with ZentuCrypto. Readers accept plain JSON too and dates as seconds
// since 2001. Every read is size-capped. Synchronous; any thread.
namespace TemplateFile {

// A template file could not be read or written; the text is the user-facing description.
class Error : public ZentuError {
public:
    enum Code { unreadable = 1, undecodable, unwritable, refused };
    Error(Code code, const QString& text)
        : ZentuError(QStringLiteral("TemplateFile"), code, text) {}
};

inline const QString& extension() {
    static const QString ext = QStringLiteral("zentu-tags");
    return ext;
}
// The most bytes any template file may have; larger files are refused unread.
qint64 maxFileBytes();

// JSON bytes of the window (never `isFactory`).
QByteArray encode(const CustomTagWindow& window);
// encode() sealed; throws ZentuCrypto::CryptoError or JsonEncodeError.
QByteArray seal(const CustomTagWindow& window);
// Opens sealed bytes (falling back to the bytes as they are), then decodes with ISO-8601 dates and,
// when that fails, with numeric dates. Throws the second decoding's JsonDecodeError.
CustomTagWindow decode(const QByteArray& bytes);

enum class Links { follow, refuse };
// Reads and decodes the file at `path`. With Links::refuse a symbolic link at `path` counts as
// unreadable. Throws Error (unreadable: missing, not a regular file, larger than maxFileBytes) or the
// decoding error.
CustomTagWindow read(const QString& path, Links links);
// The id of the window in the file at `path` (a link at `path` is not followed); none when it cannot
// be read or decoded.
std::optional<QUuid> idOfWindowAt(const QString& path);

// Writes `bytes` atomically (a full temporary beside `path`, then renamed over it). Refuses a symbolic
// link at `path` rather than writing through it. Throws Error.
void writeAtomically(const QString& path, const QByteArray& bytes);

bool isSymbolicLink(const QString& path);

} // namespace TemplateFile
