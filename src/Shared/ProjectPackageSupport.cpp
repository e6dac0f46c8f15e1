/*
 * Helpers for the members of a project package: URL keys and paths, opening and sealing content,
 * duration text and checks on frame images. openMember reads a member within a size limit and
 * opens it through ZentuCrypto, charging the result to a budget that successive calls can share.
 * Most refusals come back as false or nullopt, while sealStreamed throws.
 */
#include "Shared/ProjectPackageSupport.h"

#include "Platform/FileOperations.h"
#include "Platform/Log.h"
#include "Platform/SafePath.h"
#include "Shared/JsonCoding.h"
#include "Shared/SourceGroup.h"
#include "Shared/ZentuCrypto.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <charconv>
#include <cmath>

namespace ProjectPackageSupport {

QString keyOf(const QUrl& url) {
    return SourceGroup::keyOf(url);
}

std::optional<QUrl> urlOfKey(const QString& key) {
    return JsonCoding::parseUrl(key);
}

QString lastPathComponent(const QUrl& url) {
    QString path = url.path();
    // QFileInfo::fileName() is empty for a path ending in a slash, so "/a/b//" is cut to "/a/b"
    // and gives "b". A lone "/" is kept.
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return QFileInfo(path).fileName();
}

QString pathOf(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

bool fileExists(const QUrl& url) {
    const QString path = pathOf(url);
    return !path.isEmpty() && Platform::FileOperations::isRegularFile(path);
}

bool hasPathPrefix(const QString& path, const QString& prefix) {
    // Every string starts with the empty one, so an empty prefix is ruled out first.
    return !prefix.isEmpty() && path.startsWith(prefix);
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end an error instead of input held for a next
    // call. hasError() has its answer only after the conversion.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Returns the content, or nullopt with the reason in `whyNot`. When opening fails for a reason
// other than size, the bytes come back as read and `openFailed` is set, so a caller must look at
// that flag before using them as content.
std::optional<QByteArray> openMember(const Platform::FileTree* member, bool* openFailed, ReadBudget* budget,
                                     QString* whyNot, qint64 kindCap) {
    if (openFailed) {
        *openFailed = false;
    }
    const auto fail = [whyNot](const QString& reason) -> std::optional<QByteArray> {
        if (whyNot) {
            *whyNot = reason;
        }
        return std::nullopt;
    };
    if (!member || !member->isRegularFile()) {
        return fail(QStringLiteral("it is not a regular file"));
    }
    const qint64 remaining = budget ? budget->remaining : qint64(ZentuCrypto::kMaxContentBytes);
    // The smaller of the two limits applies: with 20 MB left and a kind cap of 50 MB, room is 20
    // MB and the message blames the rest of the project. An overdrawn budget counts as 0.
    const qint64 room = std::clamp<qint64>(std::min(remaining, kindCap), 0, ZentuCrypto::kMaxContentBytes);
    const QString tooLarge = room < kindCap
                                 ? QStringLiteral("it is too large to open with the rest of the project")
                                 : QStringLiteral("it is larger than any member the program writes");
    try {
        // A sealed member of `room` bytes of content may be a little larger on disk than that.
        const std::optional<QByteArray> bytes =
            member->regularFileContents(ZentuCrypto::maxSealedBytes(room));
        if (!bytes) {
            // The read does not say why it failed, so the size is looked up only to choose the
            // message.
            const std::optional<qint64> size =
                Platform::FileOperations::regularFileSize(member->sourcePath());
            return fail(size && *size > ZentuCrypto::maxSealedBytes(room)
                            ? tooLarge
                            : QStringLiteral("it cannot be read"));
        }
        QByteArray opened;
        try {
            opened = ZentuCrypto::open(*bytes, room);
        } catch (const ZentuCrypto::CryptoError& error) {
            if (error.code() == ZentuCrypto::CryptoError::tooLarge) {
                return fail(tooLarge);
            }
            if (openFailed) {
                *openFailed = true;
            }
            opened = *bytes;
        }
        // Needed even after open() was given the limit, because the disk read allows somewhat more
        // than `room` and unopened bytes also arrive here.
        if (opened.size() > room) {
            return fail(tooLarge); // plain content, which the codec passes through as it is
        }
        if (budget) {
            // Charged by opened size, and only on success; a refused member uses up nothing.
            budget->remaining -= opened.size();
        }
        return opened;
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("there is not enough memory to read it"));
    }
}

QByteArray sealStreamed(const std::function<void(const ZentuCrypto::ContentSink&)>& produce,
                        const QString& member) {
    try {
        return ZentuCrypto::sealStreamed(produce);
    } catch (const ZentuCrypto::CryptoError& error) {
        // Keeps the domain and code and adds the member's name. Other exceptions thrown by
        // `produce` are not caught here.
        throw Platform::DocumentError(error.domain(), error.code(),
                                      QStringLiteral("Could not seal “%1”: %2").arg(member, error.text()));
    }
}

QString durationText(double seconds) {
    char buffer[64];
    // Gives the shortest text that reads back as the same double, whatever the locale. 5 becomes
    // "5" and gets ".0" below; 2.5 and 1e+22 stay as they are, as do nan and inf.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i')) {
        text += QStringLiteral(".0");
    }
    return text;
}

std::optional<double> parseDuration(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, value);
    // The whole text must be used up, so "12s" is refused, and so are zero, negative values and
    // "inf", which from_chars itself accepts.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

bool isAcceptableFrameName(const QString& name) {
    const bool acceptable = Platform::SafePath::isSingleComponent(name);
    if (!acceptable) {
        Platform::Log::warning(QStringLiteral("[Zentu]"), QStringLiteral("frame name refused: %1").arg(name));
    }
    return acceptable;
}

namespace {

bool hasFrameSignature(const QByteArray& bytes) {
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray jpeg("\xff\xd8\xff", 3);
    return bytes.startsWith(png) || bytes.startsWith(jpeg);
}

} // namespace

bool isAcceptableFrameImage(const QByteArray& bytes) {
    return bytes.size() <= kMaxFrameBytes && hasFrameSignature(bytes);
}

bool isAcceptableFrameFile(const QString& path) {
    // Eight bytes cover the longer of the two signatures, so the image need not be loaded whole.
    const std::optional<QByteArray> head =
        Platform::FileOperations::readRegularFileHead(path, kMaxFrameBytes, 8);
    return head && hasFrameSignature(*head);
}

} // namespace ProjectPackageSupport
