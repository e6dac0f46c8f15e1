#pragma once

#include "Platform/Media/MediaError.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/MediaTrack.h"
#include "Platform/MediaTime.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Platform::Media {

class MediaInput;

// A media file and what probing it found: duration, tracks with their time ranges, sizes,
// rotation, frame rates and codecs. Probing runs off the main thread and gives up after a time-out,
// so a FIFO, a dead network mount or a hostile file never blocks the program. Once loaded the
// asset does not change and may be read from any thread.
class MediaAsset {
public:
    enum class Status { Loading, Loaded, Failed };
    static constexpr int kDefaultTimeoutMs = 8000;

    // Starts probing on a worker thread; `completion` runs on the main thread once the asset is
    // loaded or failed (also after a time-out). The returned asset is Loading until then.
    static std::shared_ptr<MediaAsset>
    load(const MediaLocation& location, std::function<void(const std::shared_ptr<MediaAsset>&)> completion,
         int timeoutMs = kDefaultTimeoutMs);
    // Like load(), and keeps the container the probe opened for the first reader of the file
    // (takeOpenedInput), so a file opened to be played is opened and probed once.
    static std::shared_ptr<MediaAsset>
    loadForPlayback(const MediaLocation& location,
                    std::function<void(const std::shared_ptr<MediaAsset>&)> completion,
                    int timeoutMs = kDefaultTimeoutMs);
    // Probes and waits, at most `timeoutMs`. Any thread; the result is Loaded or Failed.
    static std::shared_ptr<MediaAsset> loadSync(const MediaLocation& location,
                                                int timeoutMs = kDefaultTimeoutMs);

    ~MediaAsset();

    // Runs `callback` on the main thread once the asset is Loaded or Failed (soon, when it is already).
    void notifyWhenLoaded(std::function<void()> callback);

    const MediaLocation& location() const { return m_location; }
    QUrl url() const { return m_location.url(); }
    Status status() const;
    std::optional<MediaError> error() const;

    // The following are empty or invalid until the asset is Loaded.
    // The file's length; indefinite for a live stream whose end is not known.
    MediaTime duration() const;
    std::vector<MediaTrack> tracks() const;
    std::vector<MediaTrack> tracks(MediaType type) const;
    std::optional<MediaTrack> track(int trackId) const;
    std::optional<MediaTrack> firstVideoTrack() const;
    // The first audio track a decoder exists for.
    std::optional<MediaTrack> firstDecodableAudioTrack() const;
    // The end of the first video track when it is positive, otherwise the asset's duration;
    // 0 when neither is a finite positive number.
    double effectiveVideoDurationSeconds() const;
    // The container's own start in seconds: every time of the asset is measured from it.
    double originSeconds() const;
    QString formatName() const;

    // A fragmented movie its writer has not finished (no fragment index closes it): a recording
    // that may still grow while it is read. Its duration and track ranges end at its readable end as
    // it was when the asset was loaded: the asset is a snapshot of the file.
    bool isGrowing() const;
    // For a growing movie: where its last complete fragment ends (the picture track's), as last read;
    // invalid for any other asset.
    MediaTime readableEnd() const;
    // Reads how far a growing movie has grown since it was last read (only the boxes added since)
    // and returns the new readable end; duration() and the tracks keep the snapshot's. Any thread.
    MediaTime refreshReadableEnd();

    // The probe's opened container, once (see loadForPlayback); null when it was not kept or is
    // taken already. Any thread; the taker becomes its only user.
    std::unique_ptr<MediaInput> takeOpenedInput();

private:
    struct Info;
    struct LoadState;
    explicit MediaAsset(MediaLocation location);
    static std::shared_ptr<MediaAsset>
    startLoading(const MediaLocation& location,
                 std::function<void(const std::shared_ptr<MediaAsset>&)> completion, int timeoutMs,
                 bool keepInput);
    static std::shared_ptr<Info> probe(const MediaLocation& location, int timeoutMs, MediaError* error,
                                       std::unique_ptr<MediaInput>* keptInput = nullptr);
    void finish(std::shared_ptr<Info> info, std::optional<MediaError> error,
                std::unique_ptr<MediaInput> input = nullptr);
    std::shared_ptr<const Info> info() const;

    MediaLocation m_location;
    mutable std::mutex m_mutex;
    Status m_status = Status::Loading;
    std::optional<MediaError> m_error;
    std::shared_ptr<const Info> m_info;
    std::vector<std::function<void()>> m_waiters;
    std::unique_ptr<MediaInput> m_openedInput;
    mutable std::mutex m_scanMutex; // a growing movie's scan; taken before m_mutex, never inside it
};

} // namespace Platform::Media
