/*
 * Loads each URL as a media asset and collects the answers in one shared record until the last
 * arrives. Each answer writes to the slot of its own index, so the results keep the input order
 * whichever load ends first. measure() is measureVideos() with the second list dropped.
 */
#include "App/Footage/DurationProbe.h"

#include "Platform/SerialQueue.h"

#include <memory>

using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;

namespace DurationProbe {

void measure(const QList<QUrl>& urls, std::function<void(const Results&)> completion, int timeoutMs) {
    measureVideos(
        urls,
        [completion = std::move(completion)](const Results& results, const QList<QUrl>&) {
            if (completion)
                completion(results);
        },
        timeoutMs);
}

void measureVideos(const QList<QUrl>& urls,
                   std::function<void(const Results&, const QList<QUrl>&)> completion, int timeoutMs) {
    // With no files no load would ever answer, so the completion has to be started here.
    if (urls.isEmpty()) {
        Platform::runOnMain([completion = std::move(completion)] {
            if (completion)
                completion({}, {});
        });
        return;
    }
    // Every asset answers on the main thread (after its time-out at the latest), so the shared
    // state needs no lock; the last answer completes.
    struct Probe {
        QList<QUrl> urls;
        std::vector<double> seconds;
        std::vector<bool> isVideo;
        qsizetype remaining = 0;
        std::function<void(const Results&, const QList<QUrl>&)> completion;
    };
    // Each load callback holds a share, which keeps the record alive after this function returns.
    auto probe = std::make_shared<Probe>();
    probe->urls = urls;
    probe->seconds.assign(static_cast<size_t>(urls.size()), 0.0);
    probe->isVideo.assign(static_cast<size_t>(urls.size()), false);
    // Set to the full count before the first load starts, so an early answer cannot complete the
    // probe: three files count 3, 2, 1, 0.
    probe->remaining = urls.size();
    probe->completion = std::move(completion);
    for (qsizetype i = 0; i < urls.size(); ++i) {
        MediaAsset::load(
            MediaLocation::localFile(urls[i]),
            [probe, i](const std::shared_ptr<MediaAsset>& asset) {
                // A failed load keeps the initial 0 seconds and false, so its file appears in both
                // lists.
                if (asset && asset->status() == MediaAsset::Status::Loaded) {
                    probe->seconds[static_cast<size_t>(i)] = asset->effectiveVideoDurationSeconds();
                    const auto video = asset->firstVideoTrack();
                    // Independent of the duration: a file with measured seconds still counts as no
                    // video if its track is missing or cannot be decoded.
                    probe->isVideo[static_cast<size_t>(i)] = video && video->isDecodable;
                }
                // Failed loads count down too; otherwise one bad file would hold back the
                // completion forever.
                if (--probe->remaining > 0)
                    return;
                Results results;
                QList<QUrl> notVideos;
                for (qsizetype j = 0; j < probe->urls.size(); ++j) {
                    results.emplace_back(probe->urls[j], probe->seconds[static_cast<size_t>(j)]);
                    if (!probe->isVideo[static_cast<size_t>(j)])
                        notVideos << probe->urls[j];
                }
                if (probe->completion)
                    probe->completion(results, notVideos);
            },
            timeoutMs);
    }
}

} // namespace DurationProbe
