#include "Shared/ZentuFileKind.h"

#include <QMimeData>

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int kMinimumOpenableCount = 5;

QStringList engineDemuxerExtensions() {
    QStringList extensions;
    void* opaque = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&opaque)) {
        if (format->extensions) {
            extensions.append(
                QString::fromLatin1(format->extensions).split(QLatin1Char(','), Qt::SkipEmptyParts));
        }
    }
    return extensions;
}

} // namespace

QString ZentuFileKind::caseName(Kind kind) {
    switch (kind) {
    case Kind::video:
        return QStringLiteral("video");
    case Kind::project:
        return QStringLiteral("project");
    case Kind::track:
        return QStringLiteral("track");
    case Kind::stack:
        return QStringLiteral("stack");
    case Kind::tagTemplate:
        return QStringLiteral("tagTemplate");
    case Kind::tagData:
        return QStringLiteral("tagData");
    }
    return {};
}

const QSet<QString>& ZentuFileKind::videoExtensions() {
    static const QSet<QString> extensions{"mp4", "mov", "m4v", "avi",  "mkv",  "wmv",  "flv", "webm",
                                          "3gp", "3g2", "asf", "dv",   "f4v",  "m2ts", "mts", "ts",
                                          "vob", "ogv", "rm",  "rmvb", "divx", "xvid"};
    return extensions;
}

const QSet<QString>& ZentuFileKind::tagDataExtensions() {
    static const QSet<QString> extensions{"xml", "csv", "duvovuve"};
    return extensions;
}

QSet<QString> ZentuFileKind::openableVideoExtensions(const QStringList& engineExtensions) {
    QSet<QString> openable;
    for (const QString& extension : engineExtensions) {
        const QString lower = extension.trimmed().toLower();
        if (videoExtensions().contains(lower)) {
            openable.insert(lower);
        }
    }
    return openable.size() >= kMinimumOpenableCount ? openable : videoExtensions();
}

const QSet<QString>& ZentuFileKind::openableVideoExtensions() {
    static const QSet<QString> extensions = openableVideoExtensions(engineDemuxerExtensions());
    return extensions;
}

QString ZentuFileKind::pathExtension(const QString& path) {
    QString name = path;
    while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) {
        name.chop(1);
    }
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    if (dot <= 0) {
        return {};
    }
    return name.mid(dot + 1).toLower();
}

std::optional<ZentuFileKind::Kind> ZentuFileKind::kind(const QString& path) {
    const QString extension = pathExtension(path);
    if (extension.isEmpty()) {
        return std::nullopt;
    }
    if (extension == QLatin1String("zentu")) {
        return Kind::project;
    }
    if (extension == QLatin1String("zentu-track")) {
        return Kind::track;
    }
    if (extension == QLatin1String("zentu-stack")) {
        return Kind::stack;
    }
    if (extension == QLatin1String("zentu-tags")) {
        return Kind::tagTemplate;
    }
    if (videoExtensions().contains(extension)) {
        return Kind::video;
    }
    if (tagDataExtensions().contains(extension)) {
        return Kind::tagData;
    }
    return std::nullopt;
}

std::optional<ZentuFileKind::Kind> ZentuFileKind::kind(const QUrl& url) {
    return kind(url.path(QUrl::FullyDecoded));
}

QStringList ZentuFileKind::openPanelVideoTypes(const QSet<QString>& openable) {
    static const QStringList preferred{"mp4", "mov", "m4v", "avi"};
    QStringList head;
    for (const QString& extension : preferred) {
        if (openable.contains(extension)) {
            head.append(extension);
        }
    }
    QStringList tail;
    for (const QString& extension : openable) {
        if (!preferred.contains(extension)) {
            tail.append(extension);
        }
    }
    std::sort(tail.begin(), tail.end());
    return head + tail;
}

QStringList ZentuFileKind::openPanelVideoTypes() {
    return openPanelVideoTypes(openableVideoExtensions());
}

QList<QUrl> ZentuFileKind::acceptableURLs(const QMimeData* drag) {
    QList<QUrl> accepted;
    if (!drag || !drag->hasUrls()) {
        return accepted;
    }
    for (const QUrl& url : drag->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QUrl file = QUrl::fromLocalFile(url.toLocalFile());
        if (kind(file)) {
            accepted.append(file);
        }
    }
    return accepted;
}
