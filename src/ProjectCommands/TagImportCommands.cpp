#include "ProjectCommands/TagImportCommands.h"

#include "Document/ProjectDocument.h"
#include "Platform/FileOperations.h"
#include "Platform/SerialQueue.h"
#include "Shared/ZentuCrypto.h"
#include "Tagging/ForeignTagImporter.h"
#include "Tagging/InterchangeDialogs.h"
#include "Tagging/TagListFile.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"
#include "Utilities/SystemColors.h"

#include <QFileInfo>
#include <QPointer>

namespace {

using Style = InterchangeDialogs::AlertStyle;

// A completion that runs at most once, however many paths reach it.
std::function<void()> once(std::function<void()> completion) {
    auto pending = std::make_shared<std::function<void()>>(std::move(completion));
    return [pending] {
        std::function<void()> run = std::move(*pending);
        *pending = nullptr;
        if (run) {
            run();
        }
    };
}

// A track file: sealed (or plain) JSON of one TagExportData, read within the codec's own limit so
// that every track file we write reads back.
TagExportData readTrackFile(const QString& path) {
    const QByteArray bytes = TagListFile::read(path, ZentuCrypto::kMaxContentBytes);
    QByteArray json;
    try {
        json = ZentuCrypto::open(bytes);
    } catch (const std::exception&) {
        json = bytes; // a damaged sealed file is tried as plain JSON
    }
    return TagExportData::decode(json, JsonDateForm::secondsSinceReferenceDate);
}

} // namespace

TagImportCommands::TagImportCommands(Context context)
    : m_context(std::move(context))
    , m_parseQueue(std::make_unique<Platform::SerialQueue>(QStringLiteral("com.zentu.import.parse"))) {}

TagImportCommands::~TagImportCommands() = default;

const QString& TagImportCommands::needsFootageText() {
    static const QString text =
        QStringLiteral("A track needs footage to attach to. Open a video before importing tags.");
    return text;
}

const QString& TagImportCommands::unreadableFileText() {
    static const QString text =
        QStringLiteral("The file is unreadable or isn’t a valid Zentu file. Nothing was changed.");
    return text;
}

void TagImportCommands::importTrack() {
    if (!m_context.currentVideoProvider()) {
        presentOpenVideoFirstAlert(needsFootageText());
        return;
    }
    QPointer<TagImportCommands> self(this);
    m_context.dialogs->chooseFile({QStringLiteral("Import Track Tags"), {}, {QStringLiteral("zentu-track")}},
                                  [self](std::optional<QString> path) {
                                      if (!path) {
                                          return;
                                      }
                                      // After the panel's sheet has gone.
                                      Platform::runOnMain([self, path] {
                                          if (self) {
                                              self->importTrackFile(*path);
                                          }
                                      });
                                  });
}

void TagImportCommands::importFromXML() {
    if (!m_context.currentVideoProvider()) {
        presentOpenVideoFirstAlert(needsFootageText());
        return;
    }
    QPointer<TagImportCommands> self(this);
    m_context.dialogs->chooseFile(
        {QStringLiteral("Import Tags"),
         QStringLiteral("Choose a tag list exported from Zentu or another analysis tool (XML or CSV)."),
         {QStringLiteral("xml"), QStringLiteral("csv"), QStringLiteral("duvovuve")}},
        [self](std::optional<QString> path) {
            if (!path) {
                return;
            }
            Platform::runOnMain([self, path] {
                if (self) {
                    self->importTagDataFile(*path);
                }
            });
        });
}

void TagImportCommands::importTrackFile(const QString& path, std::function<void()> completion) {
    const Completion done = once(std::move(completion));
    const std::optional<QUrl> target = m_context.currentVideoProvider();
    if (!target) {
        presentOpenVideoFirstAlert(needsFootageText());
        done();
        return;
    }
    QPointer<TagImportCommands> self(this);
    parseThenAlign([path] { return readTrackFile(path); }, *target, done,
                   [self] {
                       if (self) {
                           self->presentImportFailureAlert(QStringLiteral("Track Tags"),
                                                           unreadableFileText());
                       }
                   });
}

void TagImportCommands::importTagDataFile(const QString& path, std::function<void()> completion) {
    const Completion done = once(std::move(completion));
    const std::optional<QUrl> target = m_context.currentVideoProvider();
    if (!target) {
        presentOpenVideoFirstAlert(needsFootageText());
        done();
        return;
    }
    QPointer<TagImportCommands> self(this);
    const QString name = QFileInfo(path).fileName();
    parseThenAlign([path] { return ForeignTagImporter::parseTagData(path); }, *target, done,
                   [self, name] {
                       if (self) {
                           // The reader's own text is not shown: it speaks of formats, not of the user's
                           // file.
                           self->presentImportFailureAlert(
                               QStringLiteral("Tags"),
                               QStringLiteral("“") + name +
                                   QStringLiteral("” is unreadable or doesn’t contain tag data "
                                                  "Zentu can read. Nothing was changed."));
                       }
                   });
}

void TagImportCommands::parseThenAlign(Parse parse, const QUrl& target, const Completion& completion,
                                       std::function<void()> onFailure) {
    QPointer<TagImportCommands> self(this);
    // Worker queue: reading and parsing only; nothing of the window is touched there.
    m_parseQueue->async(
        [self, parse = std::move(parse), target, completion, onFailure = std::move(onFailure)] {
            std::optional<TagExportData> data;
            try {
                data = parse();
            } catch (const std::exception&) {}
            Platform::runOnMain([self, data = std::move(data), target, completion, onFailure] {
                if (!self) {
                    completion();
                    return;
                }
                if (!data || !self->m_context.documentProvider || !self->m_context.documentProvider()) {
                    onFailure();
                    completion();
                    return;
                }
                self->presentImportSyncDialog(*data, target, completion);
            });
        });
}

std::optional<SourceGroup> TagImportCommands::importSourceGroup() const {
    ProjectDocument* document = m_context.documentProvider ? m_context.documentProvider() : nullptr;
    if (!document || document->sourceGroup.isEmpty()) {
        return std::nullopt;
    }
    return document->sourceGroup;
}

void TagImportCommands::presentImportSyncDialog(const TagExportData& data, const QUrl& target,
                                                const Completion& completion) {
    const std::optional<SourceGroup> group = importSourceGroup();
    // Taken by reference: the candidates are listed before this function returns.
    const auto globalStart = [&group](const VideoTag& tag) {
        return TagManager::importedGlobalStart(tag, group);
    };
    QPointer<TagImportCommands> self(this);
    m_context.dialogs->chooseImportAnchor(
        ImportAnchorCandidate::list(data, globalStart),
        [self, data, target, completion](std::optional<ImportAnchor> anchor) {
            if (self && anchor) {
                self->performTrackImport(data, *anchor, target);
            }
            completion();
        });
}

void TagImportCommands::performTrackImport(const TagExportData& data, const ImportAnchor& anchor,
                                           const QUrl& targetVideoURL) {
    TagManager& store = *m_context.tagManager;
    const std::optional<SourceGroup> group = importSourceGroup();
    const double playhead = m_context.playheadProvider ? m_context.playheadProvider() : 0;
    const double offset = anchor.offset(
        data, playhead, [group](const VideoTag& tag) { return TagManager::importedGlobalStart(tag, group); });
    // Every tag lands on the target video or on a source of the project: the placeholder video of
    // a foreign list is replaced here and never stored.
    const int adjusted = store.importTagsWithRemap(data, targetVideoURL, offset, group);
    if (store.onDataChanged) {
        store.onDataChanged();
    }
    ensureRows(data);
    if (m_context.refreshTimeline) {
        m_context.refreshTimeline();
    }
    if (adjusted > 0) {
        m_context.dialogs->showAlert(Style::informational, QStringLiteral("Tags Imported"),
                                     QString::number(adjusted) +
                                         QStringLiteral(" tags were adjusted to fit the video timeline."),
                                     {}, [](int) {});
    }
}

void TagImportCommands::ensureRows(const TagExportData& data) {
    TrackRowStore* rows = m_context.trackRowStore;
    if (!rows) {
        return;
    }
    const auto hasRow = [rows](const QString& label) {
        return std::any_of(rows->rows().begin(), rows->rows().end(),
                           [&](const TrackRow& row) { return row.label == label; });
    };
    for (const TrackRow& row : data.trackRows.value_or(std::vector<TrackRow>())) {
        if (!hasRow(row.label)) {
            rows->ensureRow(row.label, row.color, row.textColor, row.order);
        }
    }
    // Every tag of the store, the imported ones and any whose row had been removed, has a row.
    const TagManager& store = *m_context.tagManager;
    const CodableColor textColor =
        CodableColor::fromColor(SystemColors::color(SystemColors::Name::controlText));
    const CodableColor blue = CodableColor::fromColor(SystemColors::blue());
    for (const VideoTag& tag : store.tags()) {
        if (hasRow(tag.title)) {
            continue;
        }
        CodableColor color = blue;
        for (const TagCategory& category : store.categories()) {
            if (category.id == tag.categoryId) {
                color = category.color;
                break;
            }
        }
        rows->ensureRow(tag.title, color, textColor, 1);
    }
}

void TagImportCommands::presentImportFailureAlert(const QString& what, const QString& detail) {
    m_context.dialogs->showAlert(Style::warning, QStringLiteral("Couldn’t Import ") + what, detail, {},
                                 [](int) {});
}

void TagImportCommands::presentOpenVideoFirstAlert(const QString& text) {
    m_context.dialogs->showAlert(Style::informational, QStringLiteral("Open a Video First"), text, {},
                                 [](int) {});
}

void TagImportCommands::offerSiblingTagListIfPresent() {
    const std::optional<QUrl> video = m_context.currentVideoProvider();
    if (m_didOfferSibling || !m_context.tagManager->tags().empty() || !video || !video->isLocalFile()) {
        return;
    }
    // "game.mp4" looks for "game.mp4.duvovuve", beside it.
    const QString sibling = video->toLocalFile() + QStringLiteral(".duvovuve");
    if (!Platform::FileOperations::exists(sibling)) {
        return;
    }
    m_didOfferSibling = true; // never again in this window, whatever happens next
    if (!m_context.documentProvider || !m_context.documentProvider()) {
        return;
    }
    QPointer<TagImportCommands> self(this);
    // A FIFO or device named like the video is refused by the reader without blocking the queue.
    m_parseQueue->async([self, sibling] {
        std::optional<TagExportData> data;
        try {
            data = ForeignTagImporter::parseTagData(sibling);
        } catch (const std::exception&) {}
        if (!data) {
            return; // nothing is offered, silently
        }
        Platform::runOnMain([self, data = std::move(*data), sibling] {
            if (!self) {
                return;
            }
            const QString text = QStringLiteral("“") + QFileInfo(sibling).fileName() +
                                 QStringLiteral("” sits next to this video and carries ") +
                                 QString::number(data.tags.size()) +
                                 QStringLiteral(" tagged events. Import them onto the timeline?");
            self->m_context.dialogs->showAlert(
                Style::informational, QStringLiteral("Tags Found for This Video"), text,
                {QStringLiteral("Import"), QStringLiteral("Not Now")}, [self, data](int button) {
                    if (button != 0 || !self) {
                        return;
                    }
                    if (const std::optional<QUrl> current = self->m_context.currentVideoProvider()) {
                        self->performTrackImport(data, ImportAnchor::keepOriginal(), *current);
                    }
                });
        });
    });
}
