// The health of the project's sources: measuring durations, healing durations stored as zero,
// the once-per-window prompt for missing videos and the once-per-source media advice.
#include "App/FootageDialogs.h"
#include "App/MainWindowController.h"

#include "Core/ProjectPackageSupport.h"
#include "Export/SourceMediaCapability.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/SerialQueue.h"
#include "Player/ui/VideoPlayerView.h"

#include <QFileInfo>

using Platform::MediaTime;
using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;

// Gives one result per URL, in the order of the list and not of the answers. A file that fails to
// load is reported with 0 seconds, so callers must read 0 as "unknown".
void MainWindowController::probeDurations(const QList<QUrl>& urls,
                                          std::function<void(const DurationResults&)> completion) {
    // With no URLs the loop below would start no load, and the completion would never be called.
    if (urls.isEmpty()) {
        Platform::runOnMain([completion = std::move(completion)] {
            if (completion)
                completion({});
        });
        return;
    }
    // Every asset answers on the main thread (after its time-out at the latest), so the shared
    // state needs no lock; the last answer completes.
    struct Probe {
        QList<QUrl> urls;
        std::vector<double> seconds;
        qsizetype remaining = 0;
        std::function<void(const DurationResults&)> completion;
    };
    auto probe = std::make_shared<Probe>();
    probe->urls = urls;
    probe->seconds.assign(static_cast<size_t>(urls.size()), 0.0);
    // Set to the full count before the first load, so an early answer cannot complete the probe:
    // with three files it goes 3, 2, 1, 0, and the answer that reaches 0 delivers.
    probe->remaining = urls.size();
    probe->completion = std::move(completion);
    for (qsizetype i = 0; i < urls.size(); ++i) {
        MediaAsset::load(
            MediaLocation::localFile(urls[i]),
            [probe, i](const std::shared_ptr<MediaAsset>& asset) {
                if (asset && asset->status() == MediaAsset::Status::Loaded)
                    probe->seconds[static_cast<size_t>(i)] = asset->effectiveVideoDurationSeconds();
                if (--probe->remaining > 0)
                    return;
                DurationResults results;
                for (qsizetype j = 0; j < probe->urls.size(); ++j)
                    results.emplace_back(probe->urls[j], probe->seconds[static_cast<size_t>(j)]);
                if (probe->completion)
                    probe->completion(results);
            },
            probeTimeoutMs);
    }
}

// Measures just the entries without a positive duration. The callback runs on every path: nothing
// to measure, window or document gone, or durations stored.
void MainWindowController::healZeroDurationSources(ProjectDocument& doc, std::function<void()> then) {
    const auto finish = [then] {
        if (then)
            then();
    };
    // File URL (absolute text) -> source key; a later entry with the same file replaces an earlier one.
    std::map<QString, QString> keyOfFile;
    QList<QUrl> files;
    for (const SourceGroup::Entry& entry : doc.sourceGroup.entries) {
        if (entry.duration > 0)
            continue;
        // Three places are tried in turn: the stored bookmark, the file the key itself names if it
        // exists, then the media embedded in the project. An entry found in none of them keeps its
        // zero.
        std::optional<QUrl> located;
        if (const auto bookmark = doc.videoBookmarks.find(entry.sourceKey);
            bookmark != doc.videoBookmarks.end())
            located = doc.resolveSourceBookmark(bookmark->second);
        if (!located) {
            if (const auto url = ProjectPackageSupport::urlOfKey(entry.sourceKey);
                url && ProjectPackageSupport::fileExists(*url))
                located = url;
        }
        if (!located)
            located = doc.embeddedMediaURL(entry.sourceKey);
        if (!located)
            continue;
        // The lookup in the completion must use the same encoding, or the measured file would not
        // find its key again.
        const QString fileKey = located->toString(QUrl::FullyEncoded);
        // Two entries that resolve to one file cause a single probe.
        if (keyOfFile.count(fileKey) == 0)
            files << *located;
        keyOfFile[fileKey] = entry.sourceKey;
    }
    if (files.isEmpty()) {
        finish();
        return;
    }
    QPointer<MainWindowController> weakSelf(this);
    QPointer<ProjectDocument> weakDoc(&doc);
    probeDurations(files, [weakSelf, weakDoc, keyOfFile, finish](const DurationResults& results) {
        // The probe may finish after the window or the document has gone; the caller is still
        // told.
        if (!weakSelf || !weakDoc) {
            finish();
            return;
        }
        ProjectDocument& document = *weakDoc;
        bool changed = false;
        for (const auto& [url, seconds] : results) {
            // Written as a negation so that NaN is rejected along with zero and negative values.
            if (!(seconds > 0))
                continue;
            const auto key = keyOfFile.find(url.toString(QUrl::FullyEncoded));
            if (key == keyOfFile.end())
                continue;
            // The entries are searched anew by key, since the list may have changed while the
            // files were being measured.
            for (SourceGroup::Entry& entry : document.sourceGroup.entries) {
                if (entry.sourceKey == key->second) {
                    entry.duration = seconds;
                    changed = true;
                    break;
                }
            }
        }
        if (changed)
            weakSelf->sourceDurationsHealed(document);
        finish();
    });
}

// Passes the new durations on to the timeline and the player before the document announces the
// change.
void MainWindowController::sourceDurationsHealed(ProjectDocument& doc) {
    if (m_timeline)
        m_timeline->setSourceGroup(doc.sourceGroup);
    if (currentVideoURL)
        applyTimelineContext(*currentVideoURL, &doc);
    // Sources still without a duration add nothing: 12.5, 0 and 30 seconds give 42.5.
    double total = 0;
    for (const SourceGroup::Entry& entry : doc.sourceGroup.entries)
        total += entry.duration;
    const MediaTime totalTime = MediaTime::fromSeconds(total);
    // A total of zero, or one that is no valid time, leaves the player's duration as it was.
    if (m_playerView && totalTime.isNumeric() && totalTime > MediaTime::zero())
        m_playerView->playerState.duration = totalTime;
    doc.notifyDataChanged();
}

void MainWindowController::promptRelocateMissingSourcesIfNeeded() {
    if (didPromptMissingSources)
        return;
    ProjectDocument* doc = currentDocument();
    if (!doc)
        return;
    const std::vector<QString> missing = doc->missingSourceKeys();
    if (missing.empty())
        return;
    // Set only once something is missing, so a window with all its sources is checked again on the
    // next call. Set ahead of the question, it also stops a second call made while the dialog is
    // open.
    didPromptMissingSources = true;
    QStringList names;
    for (const QString& key : missing) {
        // A key that yields no URL is left out of the names but still counts in the title and is
        // still passed on for relocating.
        if (const auto url = ProjectPackageSupport::urlOfKey(key))
            names << ProjectPackageSupport::lastPathComponent(*url);
    }
    const QString message =
        missing.size() == 1 ? QStringLiteral("A video source is missing")
                            : QString::number(missing.size()) + QStringLiteral(" video sources are missing");
    const QString text = QStringLiteral("These files couldn\u2019t be found (moved or deleted):\n\n\u2022 ") +
                         names.join(QStringLiteral("\n\u2022 ")) +
                         QStringLiteral("\n\nLocate them to restore playback and tagging.");
    if (!footageDialogs)
        return;
    const int answer = footageDialogs->ask(
        m_view, message, text, {QStringLiteral("Locate\u2026"), QStringLiteral("Continue Anyway")});
    // The answer is the index of the button: 0 is "Locate…", and any other value leaves the
    // sources missing.
    if (answer == 0)
        relocateMissingSources(missing, *doc);
}

void MainWindowController::adviseOnMediaCapabilityIfNeeded(const QUrl& url, const MediaAsset& asset) {
    const QString key = ProjectPackageSupport::keyOf(url);
    if (advisedMediaCapabilitySources.count(key) > 0)
        return;
    const std::optional<SourceMediaCapability::Advisory> advisory = SourceMediaCapability(asset).advisory();
    if (!advisory)
        return; // not recorded: the source is inspected again next time
    // Recorded by source key, so another URL that gives the same key brings no second alert.
    advisedMediaCapabilitySources.insert(key);
    if (footageDialogs)
        footageDialogs->showSheetAlert(m_view ? m_view->window() : nullptr, advisory->title, advisory->body);
}
