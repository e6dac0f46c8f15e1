#pragma once

#include "Tagging/VideoTag.h"

#include <QSet>
#include <QString>
#include <QUrl>

// Whether a tag belongs to the video the timeline shows: one of the sources of a continuous timeline
// (by its source key), else the reference video (by path, as TagManager::tags(url) compares). The tags
// of one video share its URL, so the last answer is reused and a pass over every tag builds no text
// per tag. Main thread; one filter per pass.
class TagVideoFilter {
public:
    static TagVideoFilter ofSources(QSet<QString> sourceKeys);
    static TagVideoFilter ofVideo(const QUrl& reference);

    bool operator()(const VideoTag& tag);

private:
    bool matches(const QUrl& url) const;

    QSet<QString> m_sourceKeys;
    QString m_referencePath;
    bool m_bySource = false;
    QUrl m_lastURL;
    bool m_lastAnswer = false;
    bool m_hasLast = false;
};
