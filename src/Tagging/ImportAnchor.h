#pragma once

#include "Tagging/TagExportData.h"

class TagListReadControl;

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// Where imported tags land: at the times the file gives them (keepOriginal), or all shifted by one
// offset so that a chosen moment of the import starts at the playhead. An absent answer (an empty
// optional) means the user cancelled. Pure values; main thread in practice.
class ImportAnchor {
public:
    // The moment lined up with the playhead: an imported tag by id, time 0 of the imported track, or
    // the earliest imported tag.
    class Anchor {
    public:
        enum class Kind { tag, trackStart, earliestTag };

        static Anchor tag(const QUuid& id) { return Anchor(Kind::tag, id); }
        static Anchor trackStart() { return Anchor(Kind::trackStart, {}); }
        static Anchor earliestTag() { return Anchor(Kind::earliestTag, {}); }

        Kind kind() const { return m_kind; }
        // The tag's id for `tag`; null otherwise.
        const QUuid& tagId() const { return m_tagId; }

        friend bool operator==(const Anchor&, const Anchor&) = default;

    private:
        Anchor(Kind kind, const QUuid& id)
            : m_kind(kind)
            , m_tagId(id) {}
        Kind m_kind;
        QUuid m_tagId;
    };

    using GlobalStart = std::function<double(const VideoTag& tag)>;

    static ImportAnchor keepOriginal() { return ImportAnchor(std::nullopt); }
    static ImportAnchor playhead(const Anchor& anchor) { return ImportAnchor(anchor); }

    bool isKeepOriginal() const { return !m_anchor.has_value(); }
    // The anchor of a playhead choice; none for keepOriginal.
    const std::optional<Anchor>& anchor() const { return m_anchor; }

    // The seconds added to every imported tag's start on the global timeline: 0 for keepOriginal;
    // otherwise the playhead minus the anchor's start (0 when the anchor has none).
    double offset(const TagExportData& data, double playhead, const GlobalStart& globalStart) const;
    // A tag by id (the earliest tag when no imported tag has that id), 0 for the track start, the
    // smallest start for the earliest tag; none for an import without tags.
    static std::optional<double> anchorStart(const TagExportData& data, const Anchor& anchor,
                                             const GlobalStart& globalStart);

    friend bool operator==(const ImportAnchor&, const ImportAnchor&) = default;

private:
    explicit ImportAnchor(std::optional<Anchor> anchor)
        : m_anchor(std::move(anchor)) {}
    std::optional<Anchor> m_anchor;
};

// One moment of an import the user can line up with the playhead: an imported tag, or the start
// of the imported track.
struct ImportAnchorCandidate {
    QUuid id;
    ImportAnchor::Anchor anchor = ImportAnchor::Anchor::trackStart();
    QString label;
    qint64 occurrence = 1;
    double start = 0; // seconds on the project's global timeline

    // The fixed row "Start of their track" (id 00000000-0000-0000-0000-00000000BEEF, at 0 s).
    static const ImportAnchorCandidate& trackStartRow();

    // The track-start row, then every imported tag by start (equal starts by title, then file
    // order), each numbered among the tags of its title; empty for an import without tags. With a
    // control (a worker's job), reports its progress and throws its cancellation error once
    // cancelled.
    static std::vector<ImportAnchorCandidate> list(const TagExportData& data,
                                                   const ImportAnchor::GlobalStart& globalStart,
                                                   TagListReadControl* control = nullptr);

    // The label, " " + occurrence from the second on, "  ·  ", then the clock text of the start.
    QString displayTitle() const;

    // "m:ss.s": minutes without leading zeros and seconds with one decimal, filled to four
    // characters; negative times show as 0:00.0. The time is rounded to tenths before the minutes
    // are split, so 59.96 s reads 1:00.0. Times that are not finite, or beyond a century, read
    // "--:--.-".
    static QString timecode(double seconds);

    friend bool operator==(const ImportAnchorCandidate&, const ImportAnchorCandidate&) = default;
};

// The candidates of one import, listed on a worker and shown by the alignment sheet without a copy.
// None reads as no candidates.
using SharedImportAnchorCandidates = std::shared_ptr<const std::vector<ImportAnchorCandidate>>;
