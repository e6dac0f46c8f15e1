#include "Track/TagVideoFilter.h"

#include "Shared/SourceGroup.h"

TagVideoFilter TagVideoFilter::ofSources(QSet<QString> sourceKeys) {
    TagVideoFilter filter;
    filter.m_sourceKeys = std::move(sourceKeys);
    filter.m_bySource = true;
    return filter;
}

TagVideoFilter TagVideoFilter::ofVideo(const QUrl& reference) {
    TagVideoFilter filter;
    filter.m_referencePath = reference.path(QUrl::FullyDecoded);
    return filter;
}

bool TagVideoFilter::operator()(const VideoTag& tag) {
    if (!m_hasLast || tag.videoURL != m_lastURL) {
        m_lastURL = tag.videoURL;
        m_lastAnswer = matches(tag.videoURL);
        m_hasLast = true;
    }
    return m_lastAnswer;
}

bool TagVideoFilter::matches(const QUrl& url) const {
    return m_bySource ? m_sourceKeys.contains(SourceGroup::keyOf(url))
                      : url.path(QUrl::FullyDecoded) == m_referencePath;
}
