#include "Platform/Media/PlayerItem.h"

#include "Platform/Log.h"
#include "Platform/Media/Player.h"
#include "Platform/SerialQueue.h"

namespace Platform::Media {

std::shared_ptr<PlayerItem> PlayerItem::create(const MediaLocation& location) {
    return create(MediaAsset::loadForPlayback(location, {}));
}

std::shared_ptr<PlayerItem> PlayerItem::create(const QUrl& fileUrl) {
    return create(MediaLocation::localFile(fileUrl));
}

std::shared_ptr<PlayerItem> PlayerItem::create(std::shared_ptr<MediaAsset> asset) {
    std::shared_ptr<PlayerItem> item(new PlayerItem());
    item->m_asset = std::move(asset);
    item->startLoading();
    return item;
}

std::shared_ptr<PlayerItem> PlayerItem::create(Composition composition) {
    std::shared_ptr<PlayerItem> item(new PlayerItem());
    item->m_composition = std::move(composition);
    item->startLoading();
    return item;
}

PlayerItem::~PlayerItem() = default;

void PlayerItem::startLoading() {
    // Every source is probed on its own thread; the item resolves once all have answered. The
    // answers arrive on the main thread; the item may be gone by then.
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    auto whenLoaded = [weak](const std::shared_ptr<MediaAsset>&) {
        if (auto item = weak.lock())
            item->resolve();
    };
    if (m_asset) {
        m_asset->notifyWhenLoaded([weak] {
            if (auto item = weak.lock())
                item->resolve();
        });
        return;
    }
    if (auto problem = m_composition->validate()) {
        runOnMain([weak, problem = *problem] {
            if (auto item = weak.lock())
                item->fail(problem);
        });
        return;
    }
    for (const CompositionSegment& segment : m_composition->segments()) {
        if (m_sourceAssets.count(segment.sourceUrl))
            continue;
        m_sourceAssets[segment.sourceUrl] =
            MediaAsset::load(MediaLocation::localFile(segment.sourceUrl), whenLoaded);
    }
}

void PlayerItem::resolve() {
    if (m_status != Status::Unknown)
        return;
    MediaError error;
    if (m_asset) {
        if (m_asset->status() == MediaAsset::Status::Loading)
            return;
        m_timeline = PlaybackTimeline::forAsset(m_asset, &error);
    } else {
        for (const auto& [url, asset] : m_sourceAssets)
            if (asset->status() == MediaAsset::Status::Loading)
                return;
        m_timeline = PlaybackTimeline::forComposition(*m_composition, m_sourceAssets, &error);
    }
    if (!m_timeline) {
        fail(error);
        return;
    }
    m_status = Status::ReadyToPlay;
    Q_EMIT statusChanged(m_status);
}

void PlayerItem::fail(const MediaError& error) {
    if (m_status == Status::Failed)
        return;
    m_status = Status::Failed;
    m_error = error;
    Log::warning(
        "[Zentu.Media]",
        QStringLiteral("item failed: %1 (%2 %3)").arg(error.description, error.domain).arg(error.code));
    Q_EMIT statusChanged(m_status);
}

MediaTime PlayerItem::duration() const {
    return m_timeline ? m_timeline->duration() : MediaTime::invalid();
}

QSize PlayerItem::presentationSize() const {
    return m_timeline ? m_timeline->renderSize() : QSize();
}

float PlayerItem::nominalFrameRate() const {
    return m_timeline ? m_timeline->nominalFrameRate() : 0.0f;
}

MediaTime PlayerItem::currentTime() const {
    if (m_player && m_player->currentItem().get() == this)
        return m_player->currentTime();
    return MediaTime::zero();
}

void PlayerItem::stepByCount(int count) {
    if (m_player && m_player->currentItem().get() == this)
        m_player->stepByCount(count);
}

bool PlayerItem::canStepForward() const {
    if (!m_player || m_player->currentItem().get() != this || m_status != Status::ReadyToPlay)
        return false;
    const MediaTime end = duration();
    return !end.isNumeric() || m_player->currentTime() < end;
}

bool PlayerItem::canStepBackward() const {
    if (!m_player || m_player->currentItem().get() != this || m_status != Status::ReadyToPlay)
        return false;
    return m_player->currentTime() > MediaTime::zero();
}

} // namespace Platform::Media
