#include "Platform/Media/LiveListNumbering.h"

#include "Platform/Log.h"
#include "Platform/Media/LiveReviewPlaylist.h"
#include "Platform/Media/LiveStreamSpan.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace Platform::Media {
namespace {

constexpr std::int64_t kLargestNumber = std::numeric_limits<std::int64_t>::max() / 4;

QByteArray withSequence(const QByteArray& body, std::int64_t sequence) {
    QList<QByteArray> lines = body.split('\n');
    const QByteArray tag = "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(qint64(sequence));
    bool replaced = false;
    for (QByteArray& line : lines) {
        if (line.trimmed().startsWith("#EXT-X-MEDIA-SEQUENCE:")) {
            line = tag + (line.endsWith('\r') ? "\r" : "");
            replaced = true;
        }
    }
    if (!replaced)
        lines.insert(1, tag); // a list without the tag starts at 0; the first line is #EXTM3U
    return lines.join('\n');
}

} // namespace

QByteArray LiveListNumbering::carriedOn(const QUrl& list, const QByteArray& body) {
    const auto playlist = LiveReviewPlaylist::parse(body);
    if (playlist && playlist->ended)
        m_sawEnd = true;
    if (!playlist || playlist->segments == 0 || playlist->ended)
        return body;
    const std::int64_t first = playlist->mediaSequence;
    const std::int64_t count = playlist->segments;
    if (first > kLargestNumber)
        return body;
    const QString key = list.toString();
    const auto known = m_lists.find(key);
    if (known == m_lists.end()) {
        m_lists[key] = Numbering{first + count, 0};
        return body;
    }
    Numbering& numbering = known->second;
    if (LiveStreamSpan::restartsNumbering(first, count, numbering.next) &&
        numbering.next + numbering.shift <= kLargestNumber) {
        const std::int64_t shift = numbering.next + numbering.shift - first;
        Log::info("[Zentu.Media]",
                  QStringLiteral("the stream's list numbers its segments from %1 again, after %2 — "
                                 "read on as %3")
                      .arg(first)
                      .arg(numbering.next - 1)
                      .arg(first + shift));
        numbering = Numbering{first + count, shift};
    } else {
        numbering.next = std::max(numbering.next, first + count);
    }
    return numbering.shift == 0 ? body : withSequence(body, first + numbering.shift);
}

} // namespace Platform::Media
