/*
 * Judges and builds file names and paths, first by text alone and then against the disk.
 * isSingleComponent() is the rule for one name, and isPlainRelativePath() applies it to the parts
 * between slashes. resolveInside() requires that text check before it walks the path with lstat(),
 * and existingRegularFileInside() adds a test of file type and size.
 */
#include "Platform/SafePath.h"

#include <QDir>
#include <QStringList>

#include <sys/stat.h>

namespace Platform::SafePath {
namespace {

bool isForbiddenCharacter(QChar c) {
    return c == u'/' || c == QChar(0) || c.category() == QChar::Other_Control;
}

// Half of a surrogate pair without its other half: no file name holds one (the file system is given
// UTF-8, which writes U+FFFD in its place), so a name with one would not find its file again.
bool isLoneSurrogate(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate()) {
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    }
    return c.isLowSurrogate() && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

// Cuts `text` to at most `maxBytes` UTF-8 bytes without splitting a character.
QString truncatedToUtf8Bytes(const QString& text, int maxBytes) {
    if (text.toUtf8().size() <= maxBytes) {
        return text;
    }
    QString result;
    int bytes = 0;
    for (int i = 0; i < text.size();) {
        // Both halves of a pair are taken as one piece. With a limit of 5 bytes, three ASCII
        // letters and an emoji give 3 + 4 = 7, so only the letters stay.
        const int length = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString piece = text.mid(i, length);
        const int pieceBytes = int(piece.toUtf8().size());
        if (bytes + pieceBytes > maxBytes) {
            break;
        }
        result += piece;
        bytes += pieceBytes;
        i += length;
    }
    return result;
}

} // namespace

bool isSingleComponent(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isForbiddenCharacter(name.at(i)) || isLoneSurrogate(name, i)) {
            return false;
        }
    }
    return name.toUtf8().size() <= kMaxComponentBytes;
}

QString fileNameComponent(const QString& displayName, const QString& fallback, int reserveBytes) {
    QString text = displayName.normalized(QString::NormalizationForm_C).trimmed();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isForbiddenCharacter(text.at(i)) || isLoneSurrogate(text, i)) {
            text[i] = u'_';
        }
    }
    int leadingDots = 0;
    while (leadingDots < text.size() && text.at(leadingDots) == u'.') {
        ++leadingDots;
    }
    if (leadingDots > 0) {
        text.replace(0, leadingDots, QString(leadingDots, u'_'));
    }
    // A negative reserve counts as 0, and at least one byte remains. A reserve of 4 leaves 251
    // bytes.
    const int budget = std::max(1, kMaxComponentBytes - std::max(0, reserveBytes));
    // Trimmed a second time because the cut can leave a space at the end.
    text = truncatedToUtf8Bytes(text, budget).trimmed();
    bool onlyUnderscores = !text.isEmpty();
    for (QChar c : text) {
        onlyUnderscores = onlyUnderscores && c == u'_';
    }
    // A name of dots alone, such as "...", has become "___" here with three leading dots counted,
    // so it gives the fallback. A name typed as "___" has none counted and is kept.
    if (text.isEmpty() || (onlyUnderscores && leadingDots == text.size())) {
        return fallback;
    }
    return text;
}

bool isPlainRelativePath(const QString& relativePath) {
    if (relativePath.isEmpty() || relativePath.startsWith(u'/')) {
        return false;
    }
    // split() keeps empty parts, so "a//b" and "a/" fail in isSingleComponent().
    const QStringList parts = relativePath.split(u'/');
    for (const QString& part : parts) {
        if (!isSingleComponent(part)) {
            return false;
        }
    }
    return true;
}

std::optional<QString> resolveInside(const QString& baseFolder, const QString& relativePath) {
    if (baseFolder.isEmpty() || !isPlainRelativePath(relativePath)) {
        return std::nullopt;
    }
    // cleanPath() also drops a trailing slash, with which lstat() would follow a link and report
    // its target.
    QString current = QDir::cleanPath(baseFolder);
    struct stat info {};
    if (::lstat(QFile::encodeName(current).constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // The base itself is trusted only as a real folder; a link could point anywhere.
        return std::nullopt;
    }
    for (const QString& part : relativePath.split(u'/')) {
        current += u'/' + part;
        if (::lstat(QFile::encodeName(current).constData(), &info) != 0) {
            // The rest does not exist yet: nothing there can lead outside.
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            return std::nullopt;
        }
    }
    return current;
}

std::optional<QString> existingRegularFileInside(const QString& baseFolder, const QString& relativePath,
                                                 qint64 maxBytes) {
    const std::optional<QString> path = resolveInside(baseFolder, relativePath);
    if (!path) {
        return std::nullopt;
    }
    struct stat info {};
    // lstat() does not follow a link, so one found here is not a regular file. A size equal to
    // maxBytes still passes.
    if (::lstat(QFile::encodeName(*path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > maxBytes) {
        return std::nullopt;
    }
    return path;
}

} // namespace Platform::SafePath
