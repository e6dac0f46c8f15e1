#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QMimeData;

// What the program accepts, decided by file-name extension alone (compared without regard to case;
// contents are never looked at): its own packages and sealed files, videos, and other tools' tag lists.
class ZentuFileKind {
public:
    enum class Kind { video, project, track, stack, tagTemplate, tagData };

    static QString caseName(Kind kind);

    // The 22 video extensions, whether or not this machine can open them.
    static const QSet<QString>& videoExtensions();
    // "xml", "csv", "duvovuve".
    static const QSet<QString>& tagDataExtensions();
    // The video extensions the media engine can open here (computed once per run).
    static const QSet<QString>& openableVideoExtensions();
    // The rule behind openableVideoExtensions, for a given list of extensions the engine reports:
    // their intersection with the video extensions when it has 5 or more entries, else all 22.
    static QSet<QString> openableVideoExtensions(const QStringList& engineExtensions);

    // The extension after the last dot of the last path component, lower-cased; empty when none.
    static QString pathExtension(const QString& path);
    static std::optional<Kind> kind(const QString& path);
    static std::optional<Kind> kind(const QUrl& url);

    // The video extensions to offer in open panels: "mp4", "mov", "m4v", "avi" first (those that can
    // be opened), then the other openable ones in ascending order.
    static QStringList openPanelVideoTypes();
    static QStringList openPanelVideoTypes(const QSet<QString>& openable);

    // The dragged file URLs, in drag order, that have a kind; each rebuilt as a plain file URL.
    static QList<QUrl> acceptableURLs(const QMimeData* drag);
};
