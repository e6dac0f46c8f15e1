// The health of the project's sources (see the header). Main thread only.
#include "App/Footage/SourceHealth.h"

#include "App/Footage/DurationProbe.h"
#include "App/FootageDialogs.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Document/ProjectDocument.h"
#include "Export/SourceMediaCapability.h"
#include "Platform/Media/MediaAsset.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ProjectPackageSupport.h"

#include <QPointer>
#include <QWidget>

#include <map>

using Platform::MediaTime;
using Platform::Media::MediaAsset;

// Repairs source lengths stored as zero and tells the user about sources that are missing or hard
// to play. Healing is asynchronous: it gathers a file for each entry without a positive length,
// hands the files to the probe, and the callback writes the results back by source key before
// passing the new lengths to the timeline, the installed handler and the player. The two dialog
// paths are independent of it; each records in a member what has been raised, so repeated calls
// return early.
SourceHealth::SourceHealth(MainWindowContext& context)
    : m_context(context) {}

// `then` runs on every path: at once with nothing to measure, after the results are stored, or
// when this object or the document has gone by the time they arrive. It must therefore not assume
// that either is still alive.
void SourceHealth::healZeroDurationSources(ProjectDocument& doc, std::function<void()> then) {
    const auto finish = [then] {
        if (then)
            then();
    };
    // File URL (absolute text) -> source key; a later entry with the same file replaces an earlier one.
    std::map<QString, QString> keyOfFile;
    QList<QUrl> files;
    for (const SourceGroup::Entry& entry : doc.sourceGroup.entries) {
        // A NaN length fails this test as well, so it is measured again like a zero or negative
        // one.
        if (entry.duration > 0)
            continue;
        std::optional<QUrl> located;
        // Candidates are tried in order: the stored bookmark, then the key's own location if a
        // file exists there, then the document's embedded media. The first hit wins.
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
        // An entry located nowhere is left out of the measurement and keeps its stored length.
        if (!located)
            continue;
        const QString fileKey = located->toString(QUrl::FullyEncoded);
        // A file reached through several entries is queued for measuring once.
        if (keyOfFile.count(fileKey) == 0)
            files << *located;
        keyOfFile[fileKey] = entry.sourceKey;
    }
    if (files.isEmpty()) {
        finish();
        return;
    }
    QPointer<SourceHealth> weakSelf(this);
    QPointer<ProjectDocument> weakDoc(&doc);
    DurationProbe::measure(files,
                           [weakSelf, weakDoc, keyOfFile, finish](const DurationProbe::Results& results) {
                               if (!weakSelf || !weakDoc) {
                                   finish();
                                   return;
                               }
                               ProjectDocument& document = *weakDoc;
                               bool changed = false;
                               for (const auto& [url, seconds] : results) {
                                   // Negated so that NaN is rejected too; a failed measurement
                                   // leaves the stored length alone.
                                   if (!(seconds > 0))
                                       continue;
                                   // The lookup text must be encoded exactly as when the map was
                                   // filled, or the result finds no key.
                                   const auto key = keyOfFile.find(url.toString(QUrl::FullyEncoded));
                                   if (key == keyOfFile.end())
                                       continue;
                                   // The entry is searched by key, not by a remembered index,
                                   // because the group may have changed while the probe ran. If
                                   // the key has gone, the result is dropped.
                                   for (SourceGroup::Entry& entry : document.sourceGroup.entries) {
                                       if (entry.sourceKey == key->second) {
                                           entry.duration = seconds;
                                           changed = true;
                                           break;
                                       }
                                   }
                               }
                               // Followers are told once, after all results are in, so they see
                               // the complete set of new lengths.
                               if (changed)
                                   weakSelf->sourceDurationsHealed(document);
                               finish();
                           });
}

void SourceHealth::sourceDurationsHealed(ProjectDocument& doc) {
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->setSourceGroup(doc.sourceGroup);
    if (onSourceLengthsChanged)
        onSourceLengthsChanged(doc);
    double total = 0;
    for (const SourceGroup::Entry& entry : doc.sourceGroup.entries)
        total += entry.duration;
    const MediaTime totalTime = MediaTime::fromSeconds(total);
    VideoPlayerView* playerView = m_context.videoPlayerView();
    // The player gets the sum of the whole group: entries of 60 and a healed 30 seconds give 90. A
    // sum that is zero or not numeric leaves its duration untouched.
    if (playerView && totalTime.isNumeric() && totalTime > MediaTime::zero())
        playerView->playerState.duration = totalTime;
    doc.notifyDataChanged();
}

void SourceHealth::promptRelocateMissingSourcesIfNeeded() {
    if (m_didPromptMissingSources)
        return;
    ProjectDocument* doc = m_context.currentDocument();
    if (!doc)
        return;
    // Returning here, or above without a document, leaves the flag unset, so a later call can
    // still ask.
    const std::vector<QString> missing = doc->missingSourceKeys();
    if (missing.empty())
        return;
    // Set before the dialog opens, so a call arriving while the question is up returns at the
    // first check.
    m_didPromptMissingSources = true;
    QStringList names;
    for (const QString& key : missing) {
        if (const auto url = ProjectPackageSupport::urlOfKey(key))
            names << ProjectPackageSupport::lastPathComponent(*url);
    }
    const QString message =
        missing.size() == 1 ? QStringLiteral("A video source is missing")
                            : QString::number(missing.size()) + QStringLiteral(" video sources are missing");
    const QString text = QStringLiteral("These files couldn\u2019t be found (moved or deleted):\n\n\u2022 ") +
                         names.join(QStringLiteral("\n\u2022 ")) +
                         QStringLiteral("\n\nLocate them to restore playback and tagging.");
    const std::shared_ptr<FootageDialogs>& dialogs = m_context.footageDialogs();
    if (!dialogs)
        return;
    const int answer = dialogs->ask(m_context.view(), message, text,
                                    {QStringLiteral("Locate\u2026"), QStringLiteral("Continue Anyway")});
    // Answer 0 is the first button passed, Locate; any other answer leaves the project unchanged.
    if (answer == 0 && onRelocateMissingSources)
        onRelocateMissingSources(missing, *doc);
}

void SourceHealth::adviseOnMediaCapabilityIfNeeded(const QUrl& url, const MediaAsset& asset) {
    const QString key = ProjectPackageSupport::keyOf(url);
    if (m_advisedMediaCapabilitySources.count(key) > 0)
        return;
    const std::optional<SourceMediaCapability::Advisory> advisory = SourceMediaCapability(asset).advisory();
    if (!advisory)
        return; // not recorded: the source is inspected again next time
    // Recorded per source key, so advice on one source does not silence advice on another.
    m_advisedMediaCapabilitySources.insert(key);
    if (const std::shared_ptr<FootageDialogs>& dialogs = m_context.footageDialogs()) {
        QWidget* view = m_context.view();
        dialogs->showSheetAlert(view ? view->window() : nullptr, advisory->title, advisory->body);
    }
}
