#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <set>
#include <vector>

class MainWindowContext;
class ProjectDocument;

namespace Platform::Media {
class MediaAsset;
}

// The health of the project's sources: lengths stored as zero measured again, the offer to locate
// missing videos (at most once per window) and why a video will not play or has no sound (at most
// once per source and window). Owns what this window has already asked and advised. Main thread
// only; measurements in flight hold the feature weakly.
class SourceHealth : public QObject {
    Q_OBJECT
public:
    explicit SourceHealth(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // Asks for each missing source in turn and points the project at the files chosen.
    std::function<void(const std::vector<QString>& keys, ProjectDocument& doc)> onRelocateMissingSources;
    // The document's source lengths changed: the shown video's place on the continuous timeline is
    // worked out again.
    std::function<void(ProjectDocument& doc)> onSourceLengthsChanged;

    // Measures the sources whose stored duration is not positive and stores what it measured; `then`
    // runs afterwards (at once when there is nothing to measure).
    void healZeroDurationSources(ProjectDocument& doc, std::function<void()> then);
    // At most once per window: offers to locate the document's missing videos.
    void promptRelocateMissingSourcesIfNeeded();
    // At most once per source and window: why a video will not play or has no sound.
    void adviseOnMediaCapabilityIfNeeded(const QUrl& url, const Platform::Media::MediaAsset& asset);

private:
    void sourceDurationsHealed(ProjectDocument& doc);

    MainWindowContext& m_context;
    // The relocation prompt was shown in this window (never reset).
    bool m_didPromptMissingSources = false;
    // Sources (absolute URL texts) whose media advice this window has shown.
    std::set<QString> m_advisedMediaCapabilitySources;
};
