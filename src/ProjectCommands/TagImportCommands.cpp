#include "ProjectCommands/TagImportCommands.h"

#include "Document/ProjectDocument.h"
#include "Platform/FileOperations.h"
#include "Platform/SerialQueue.h"
#include "Shared/JsonCoding.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/ZentuCrypto.h"
#include "Tagging/DuvovuveImporter.h"
#include "Tagging/ForeignTagImporter.h"
#include "Tagging/InterchangeDialogs.h"
#include "Tagging/TagListFile.h"
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"
#include "Utilities/SystemColors.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <cmath>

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

// Whether the store, with `data` added on `target`, still makes a tag member that the project writer
// writes and its reader opens again: the writer's own checks, the number of tags and the member's
// size cap. Encodes once without keeping the text.
bool storableWithImport(const TagManager& store, const TagExportData& data, const QUrl& target) {
    if (store.tags().size() + data.tags.size() > size_t(TagExportData::kMaxTags)) {
        return false;
    }
    TagExportData combined{store.categories(), store.tags(), std::nullopt};
    combined.categories.insert(combined.categories.end(), data.categories.begin(), data.categories.end());
    combined.tags.reserve(combined.tags.size() + data.tags.size());
    for (VideoTag tag : data.tags) {
        tag.videoURL = target;
        combined.tags.push_back(std::move(tag));
    }
    if (combined.storageProblem()) {
        return false;
    }
    qint64 size = 0;
    try {
        combined.encode(JsonDateForm::iso8601, JsonLayout::pretty, [&](std::string_view piece) {
            size += qint64(piece.size());
            if (size > ProjectPackageSupport::kMaxTagMemberBytes) {
                throw JsonDecodeError(JsonDecodeError::tooLarge, QStringLiteral("too large"));
            }
        });
    } catch (const ZentuError&) {
        return false;
    }
    return true;
}

} // namespace

const QString& TagImportCommands::tooManyTagsText() {
    static const QString text =
        QStringLiteral("With these tags the project would hold more than Zentu can save and open again: ") +
        TagExportData::maxTagsText() +
        QStringLiteral(", in at most %1 MB. Nothing was changed.")
            .arg(QLocale(QLocale::English).toString(ProjectPackageSupport::kMaxTagMemberBytes >> 20));
    return text;
}

bool TagImportCommands::refuseUnstorableImport(const TagExportData& data, const QUrl& target) {
    if (storableWithImport(*m_context.tagManager, data, target)) {
        return false;
    }
    presentImportFailureAlert(QStringLiteral("Tags"), tooManyTagsText());
    return true;
}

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
    parseThenAlign(
        QFileInfo(path).fileName(), [path](TagListReadControl*) { return readTrackFile(path); }, *target,
        done,
        [self] {
            if (self) {
                self->presentImportFailureAlert(QStringLiteral("Track Tags"), unreadableFileText());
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
    parseThenAlign(
        name, [path](TagListReadControl* control) { return ForeignTagImporter::parseTagData(path, control); },
        *target, done,
        [self, name] {
            if (self) {
                self->presentTagListFailureAlert(name);
            }
        });
}

void TagImportCommands::presentTagListFailureAlert(const QString& fileName) {
    // The reader's own text is not shown: it speaks of formats, not of the user's file.
    presentImportFailureAlert(QStringLiteral("Tags"),
                              QStringLiteral("“") + fileName +
                                  QStringLiteral("” is unreadable or doesn’t contain tag data "
                                                 "Zentu can read. Nothing was changed."));
}

QString TagImportCommands::readNotice(const QString& fileName, const TagListReadControl& read) {
    QStringList sentences;
    if (read.rowsNotText == 1) {
        sentences
            << QStringLiteral("1 row of “%1” could not be read as text and was left out.").arg(fileName);
    } else if (read.rowsNotText > 1) {
        sentences << QStringLiteral("%1 rows of “%2” could not be read as text and were left out.")
                         .arg(read.rowsNotText)
                         .arg(fileName);
    }
    if (read.rowsNotRead == 1) {
        sentences << QStringLiteral("1 row of “%1” has no name or a time that is not a plain number, and was "
                                    "left out.")
                         .arg(fileName);
    } else if (read.rowsNotRead > 1) {
        sentences << QStringLiteral("%1 rows of “%2” have no name or a time that is not a plain number, and "
                                    "were left out.")
                         .arg(read.rowsNotRead)
                         .arg(fileName);
    }
    return sentences.join(u' ');
}

void TagImportCommands::parseThen(const QString& fileName, Parse parse, OnRead onRead,
                                  std::function<void()> onFailure, Completion finally) {
    QPointer<TagImportCommands> self(this);
    auto control = std::make_shared<TagListReadControl>();
    // The sheet closes when the last holder lets go: after the result is back on the main thread.
    std::shared_ptr<InterchangeDialogs::Progress> progress = m_context.dialogs->showProgress(
        QStringLiteral("Reading “%1”…").arg(fileName), [control] { control->cancel(); });
    if (progress) {
        std::weak_ptr<InterchangeDialogs::Progress> weakProgress = progress;
        control->onProgress = [weakProgress](double fraction) {
            Platform::runOnMain([weakProgress, fraction] {
                if (const auto shown = weakProgress.lock()) {
                    shown->update(fraction);
                }
            });
        };
    }
    // Worker queue: reading and parsing only; nothing of the window is touched there.
    m_parseQueue->async([self, control, progress, parse = std::move(parse), onRead = std::move(onRead),
                         onFailure = std::move(onFailure), finally = std::move(finally)]() mutable {
        std::optional<TagExportData> data;
        try {
            data = parse(control.get());
        } catch (const std::exception&) {}
        Platform::runOnMain([self, control, progress = std::move(progress), data = std::move(data), onRead,
                             onFailure, finally]() mutable {
            progress.reset();
            if (self && !control->isCancelled()) {
                if (data) {
                    onRead(*data, *control);
                } else {
                    onFailure();
                }
            }
            if (finally) {
                finally();
            }
        });
    });
}

void TagImportCommands::parseThenAlign(const QString& fileName, Parse parse, const QUrl& target,
                                       const Completion& completion, std::function<void()> onFailure) {
    QPointer<TagImportCommands> self(this);
    auto handedOn = std::make_shared<bool>(false);
    parseThen(
        fileName, std::move(parse),
        [self, target, completion, onFailure, fileName, handedOn](const TagExportData& data,
                                                                  const TagListReadControl& read) {
            if (!self->m_context.documentProvider || !self->m_context.documentProvider()) {
                onFailure();
                return;
            }
            if (self->refuseUnstorableImport(data, target)) {
                return;
            }
            *handedOn = true;
            self->presentImportSyncDialog(data, target, completion, readNotice(fileName, read), read.howRead);
        },
        onFailure,
        [completion, handedOn] {
            if (!*handedOn) {
                completion();
            }
        });
}

std::optional<SourceGroup> TagImportCommands::importSourceGroup(const QUrl& target) const {
    ProjectDocument* document = m_context.documentProvider ? m_context.documentProvider() : nullptr;
    if (!document) {
        return std::nullopt;
    }
    // A project of one video may keep no group yet, or one whose length was not known when it was
    // made. Its video's length is known once the video has loaded: the import fits tags into that
    // video as it fits them into a project of several, whatever the file's format.
    SourceGroup group = document->sourceGroup;
    const double knownLength = document->videoDurationSeconds.value_or(0);
    const bool isTheProjectsVideo =
        document->videoURL && SourceGroup::keyOf(*document->videoURL) == SourceGroup::keyOf(target);
    if (isTheProjectsVideo && std::isfinite(knownLength) && knownLength > 0) {
        const QString key = SourceGroup::keyOf(target);
        if (group.isEmpty()) {
            group.append(key, knownLength);
        } else if (group.entries.size() == 1 && group.entries.front().sourceKey == key &&
                   !(group.entries.front().duration > 0)) {
            group.entries.front().duration = knownLength;
        }
    }
    if (group.isEmpty()) {
        return std::nullopt;
    }
    return group;
}

void TagImportCommands::presentImportSyncDialog(const TagExportData& data, const QUrl& target,
                                                const Completion& completion, const QString& notice,
                                                const QString& howRead) {
    const std::optional<SourceGroup> group = importSourceGroup(target);
    // Taken by reference: the candidates are listed before this function returns.
    const auto globalStart = [&group](const VideoTag& tag) {
        return TagManager::importedGlobalStart(tag, group);
    };
    QPointer<TagImportCommands> self(this);
    m_context.dialogs->chooseImportAnchor(
        ImportAnchorCandidate::list(data, globalStart), howRead,
        [self, data, target, completion, notice](std::optional<ImportAnchor> anchor) {
            if (self && anchor) {
                self->performTrackImport(data, *anchor, target, notice);
            }
            completion();
        });
}

void TagImportCommands::performTrackImport(const TagExportData& data, const ImportAnchor& anchor,
                                           const QUrl& targetVideoURL, const QString& readNotice) {
    TagManager& store = *m_context.tagManager;
    const std::optional<SourceGroup> group = importSourceGroup(targetVideoURL);
    const double playhead = m_context.playheadProvider ? m_context.playheadProvider() : 0;
    const double offset = anchor.offset(
        data, playhead, [group](const VideoTag& tag) { return TagManager::importedGlobalStart(tag, group); });
    // Every tag lands on the target video or on a source of the project: the placeholder video of
    // a foreign list is replaced here and never stored.
    int leftOut = 0;
    const int adjusted = store.importTagsWithRemap(data, targetVideoURL, offset, group, &leftOut);
    if (store.onDataChanged) {
        store.onDataChanged();
    }
    ensureRows(data);
    if (m_context.refreshTimeline) {
        m_context.refreshTimeline();
    }
    // One alert tells, by count, what did not come in as the file has it: tags moved or shortened
    // to fit the timeline, tags left out, rows of the file that were not read.
    QStringList told;
    if (adjusted > 0) {
        told << QString::number(adjusted) + QStringLiteral(" tags were adjusted to fit the video timeline.");
    }
    if (leftOut == 1) {
        told << QStringLiteral("1 tag was left out: the project already holds it.");
    } else if (leftOut > 1) {
        told << QStringLiteral("%1 tags were left out: the project already holds them.").arg(leftOut);
    }
    if (!readNotice.isEmpty()) {
        told << readNotice;
    }
    if (!told.isEmpty()) {
        m_context.dialogs->showAlert(Style::informational, QStringLiteral("Tags Imported"), told.join(u' '),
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
    // Worker queue. A FIFO or device named like the video is refused without blocking the queue. Only
    // a small file that starts like its kind is read unasked; any other is offered as it is.
    m_parseQueue->async([self, sibling] {
        const std::optional<qint64> size = Platform::FileOperations::regularFileSize(sibling);
        if (!size) {
            return;
        }
        std::optional<TagExportData> data;
        if (*size <= kSiblingReadBytes) {
            const std::optional<QByteArray> bytes =
                Platform::FileOperations::readRegularFile(sibling, kSiblingReadBytes);
            if (!bytes) {
                return;
            }
            if (DuvovuveImporter::looksLikeDuvovuve(*bytes)) {
                try {
                    data = DuvovuveImporter::parse(*bytes, QFileInfo(sibling).fileName());
                } catch (const std::exception&) {
                    return; // nothing is offered, silently
                }
            }
        }
        Platform::runOnMain([self, data = std::move(data), sibling] {
            if (self) {
                self->presentSiblingOffer(sibling, data);
            }
        });
    });
}

void TagImportCommands::presentSiblingOffer(const QString& sibling,
                                            const std::optional<TagExportData>& data) {
    const QString name = QStringLiteral("“") + QFileInfo(sibling).fileName() + QStringLiteral("”");
    const QString text =
        data ? QString(name + QStringLiteral(" sits next to this video and carries ") +
                       QString::number(data->tags.size()) +
                       QStringLiteral(" tagged events. Import them onto the timeline?"))
             : QString(name + QStringLiteral(
                                  " sits next to this video. Import its tagged events onto the timeline?"));
    QPointer<TagImportCommands> self(this);
    m_context.dialogs->showAlert(
        Style::informational, QStringLiteral("Tags Found for This Video"), text,
        {QStringLiteral("Import"), QStringLiteral("Not Now")}, [self, data, sibling](int button) {
            if (button != 0 || !self) {
                return;
            }
            const std::optional<QUrl> current = self->m_context.currentVideoProvider();
            if (!current) {
                return;
            }
            if (data) {
                if (!self->refuseUnstorableImport(*data, *current)) {
                    self->performTrackImport(*data, ImportAnchor::keepOriginal(), *current);
                }
                return;
            }
            // Read now that the user asked, as the file's own kind only, at the file's own times.
            const QString name = QFileInfo(sibling).fileName();
            self->parseThen(
                name,
                [sibling](TagListReadControl* control) {
                    return DuvovuveImporter::parse(TagListFile::read(sibling), QFileInfo(sibling).fileName(),
                                                   control);
                },
                [self](const TagExportData& read, const TagListReadControl&) {
                    const std::optional<QUrl> target = self->m_context.currentVideoProvider();
                    if (target && !self->refuseUnstorableImport(read, *target)) {
                        self->performTrackImport(read, ImportAnchor::keepOriginal(), *target);
                    }
                },
                [self, name] { self->presentTagListFailureAlert(name); }, {});
        });
}
