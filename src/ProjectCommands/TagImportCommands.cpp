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
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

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

// Whether the project's tags (`categories`, `tags`), with `data` added on `target`, still make a tag
// member that the project writer writes and its reader opens again: the writer's own checks, the
// number of tags and the member's size cap. Encodes once without keeping the text; stops when the
// control is cancelled. The tags of `data` are lent to the check and given back as they were: a
// million of them are never copied for it.
bool storableWithImport(std::vector<TagCategory> categories, std::vector<VideoTag> tags, TagExportData& data,
                        const QUrl& target, TagListReadControl* control = nullptr) {
    if (tags.size() + data.tags.size() > size_t(TagExportData::kMaxTags)) {
        return false;
    }
    TagExportData combined{std::move(categories), std::move(tags), std::nullopt};
    combined.categories.insert(combined.categories.end(), data.categories.begin(), data.categories.end());
    const size_t first = combined.tags.size();
    std::vector<QUrl> videos;
    videos.reserve(data.tags.size());
    combined.tags.reserve(first + data.tags.size());
    for (VideoTag& tag : data.tags) {
        videos.push_back(std::exchange(tag.videoURL, target));
        combined.tags.push_back(std::move(tag));
    }
    const auto giveBack = qScopeGuard([&] {
        for (size_t i = 0; i < data.tags.size(); ++i) {
            data.tags[i] = std::move(combined.tags[first + i]);
            data.tags[i].videoURL = std::move(videos[i]);
        }
    });
    if (combined.storageProblem()) {
        return false;
    }
    // The text's length is known only once it is written: its progress is counted against the
    // length of the first tags' text times the number of tags.
    qint64 expected = 1;
    if (control && !combined.tags.empty()) {
        const size_t sample = std::min<size_t>(combined.tags.size(), 256);
        const TagExportData first{
            {}, {combined.tags.begin(), combined.tags.begin() + std::ptrdiff_t(sample)}, {}};
        qint64 sampleBytes = 0;
        first.encode(JsonDateForm::iso8601, JsonLayout::pretty,
                     [&](std::string_view piece) { sampleBytes += qint64(piece.size()); });
        expected = std::max<qint64>(1, sampleBytes / qint64(sample) * qint64(combined.tags.size()));
    }
    constexpr qint64 kProgressStep = qint64(1) << 20;
    qint64 size = 0;
    qint64 nextProgress = 0;
    try {
        combined.encode(JsonDateForm::iso8601, JsonLayout::pretty, [&](std::string_view piece) {
            size += qint64(piece.size());
            if (size > ProjectPackageSupport::kMaxTagMemberBytes) {
                throw JsonDecodeError(JsonDecodeError::tooLarge, QStringLiteral("too large"));
            }
            if (size >= nextProgress) {
                TagListReadControl::advance(control, size, expected); // throws once cancelled
                nextProgress = size + kProgressStep;
            }
        });
    } catch (const ZentuError& error) {
        if (TagListReadControl::isCancellation(error)) {
            throw;
        }
        return false;
    }
    return true;
}

// Whether a reader refused the file for holding more tags than a project keeps.
bool isOverTheTagLimit(const ZentuError& error) {
    return (error.domain() == QLatin1String("ForeignTagImporter") && error.code() == 3) ||
           (error.domain() == QLatin1String("JSONDecoding") && error.code() == JsonDecodeError::tooLarge);
}

// Counts in messages, grouped in threes as the rest of the program's English texts are.
QString countText(qint64 count) {
    return QLocale(QLocale::English).toString(count);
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
    const TagManager& store = *m_context.tagManager;
    TagExportData lent = data;
    if (storableWithImport(store.categories(), store.tags(), lent, target)) {
        return false;
    }
    presentImportFailureAlert(QStringLiteral("Tags"), tooManyTagsText());
    return true;
}

TagImportCommands::TagImportCommands(Context context)
    : m_context(std::move(context))
    , m_parseQueue(std::make_unique<Platform::SerialQueue>(QStringLiteral("com.zentu.import.parse"))) {}

TagImportCommands::~TagImportCommands() {
    // A read or addition still under way would only be thrown away.
    for (const std::weak_ptr<TagListReadControl>& job : m_jobs) {
        if (const std::shared_ptr<TagListReadControl> control = job.lock()) {
            control->cancel();
        }
    }
}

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
                         .arg(countText(read.rowsNotText), fileName);
    }
    if (read.rowsNotRead == 1) {
        sentences << QStringLiteral("1 row of “%1” has no name or a time that is not a plain number, and was "
                                    "left out.")
                         .arg(fileName);
    } else if (read.rowsNotRead > 1) {
        sentences << QStringLiteral("%1 rows of “%2” have no name or a time that is not a plain number, and "
                                    "were left out.")
                         .arg(countText(read.rowsNotRead), fileName);
    }
    return sentences.join(u' ');
}

std::shared_ptr<InterchangeDialogs::Progress>
TagImportCommands::showJobProgress(const QString& title, const std::shared_ptr<TagListReadControl>& control) {
    std::erase_if(m_jobs, [](const std::weak_ptr<TagListReadControl>& job) { return job.expired(); });
    m_jobs.push_back(control);
    // The sheet closes when the last holder lets go: after the result is back on the main thread.
    std::shared_ptr<InterchangeDialogs::Progress> progress =
        m_context.dialogs->showProgress(title, [control] { control->cancel(); });
    if (progress) {
        std::weak_ptr<InterchangeDialogs::Progress> weakProgress = progress;
        // Worker thread.
        control->onProgress = [weakProgress](double fraction) {
            Platform::runOnMain([weakProgress, fraction] {
                if (const auto shown = weakProgress.lock()) {
                    shown->update(fraction);
                }
            });
        };
    }
    return progress;
}

void TagImportCommands::parseThen(const QString& fileName, Parse parse, const std::optional<QUrl>& fitOn,
                                  std::optional<Listing> listing, OnRead onRead,
                                  std::function<void()> onFailure, Completion finally) {
    QPointer<TagImportCommands> self(this);
    auto control = std::make_shared<TagListReadControl>();
    std::shared_ptr<InterchangeDialogs::Progress> progress =
        showJobProgress(QStringLiteral("Reading “%1”…").arg(fileName), control);
    // What the project holds now, for the check that it can still be saved with the file's tags.
    std::shared_ptr<HeldTags> held;
    if (fitOn) {
        const TagManager& store = *m_context.tagManager;
        held = std::make_shared<HeldTags>(HeldTags{store.categories(), store.tags()});
    }
    // Worker queue: reading, parsing, that check and the listing only; nothing of the window is touched
    // there.
    m_parseQueue->async([self, control, progress, held, fitOn, listing = std::move(listing),
                         parse = std::move(parse), onRead = std::move(onRead),
                         onFailure = std::move(onFailure), finally = std::move(finally)]() mutable {
        std::shared_ptr<const TagExportData> data;
        SharedImportAnchorCandidates candidates;
        bool overTheLimit = false;
        try {
            // Reading is the larger part of the job; the check, about as long as a save's encoding,
            // most of the rest; listing the candidates, a sort, the last twentieth.
            const double listed = listing ? 0.95 : 1.0;
            const double read = held ? 0.6 : listed;
            std::optional<TagListReadControl::Part> reading(std::in_place, control.get(), 0.0, read);
            auto parsed = std::make_shared<TagExportData>(parse(control.get()));
            reading.reset();
            if (held) {
                const TagListReadControl::Part checking(control.get(), read, listed);
                overTheLimit = !storableWithImport(std::move(held->categories), std::move(held->tags),
                                                   *parsed, *fitOn, control.get());
            }
            if (listing && !overTheLimit) {
                const TagListReadControl::Part listingPart(control.get(), listed, 1.0);
                candidates =
                    std::make_shared<const std::vector<ImportAnchorCandidate>>(ImportAnchorCandidate::list(
                        *parsed, TagManager::importedGlobalStartRule(listing->group), control.get()));
            }
            if (!overTheLimit) {
                data = std::move(parsed);
            }
        } catch (const ZentuError& error) {
            overTheLimit = isOverTheTagLimit(error);
        } catch (const std::exception&) {}
        Platform::runOnMain([self, control, progress = std::move(progress), data = std::move(data),
                             candidates = std::move(candidates), overTheLimit, onRead, onFailure,
                             finally]() mutable {
            progress.reset();
            if (self && !control->isCancelled()) {
                if (data) {
                    onRead(data, candidates, *control);
                } else if (overTheLimit) {
                    // The same words whether the file alone or the project with it holds too many.
                    self->presentImportFailureAlert(QStringLiteral("Tags"), tooManyTagsText());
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
        fileName, std::move(parse), target, Listing{importSourceGroup(target)},
        [self, target, completion, onFailure, fileName,
         handedOn](const Data& data, const SharedImportAnchorCandidates& candidates,
                   const TagListReadControl& read) {
            if (!self->m_context.documentProvider || !self->m_context.documentProvider()) {
                onFailure();
                return;
            }
            *handedOn = true;
            self->presentImportSyncDialog(data, candidates, target, completion, readNotice(fileName, read),
                                          read.howRead);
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

void TagImportCommands::presentImportSyncDialog(const Data& data, SharedImportAnchorCandidates candidates,
                                                const QUrl& target, const Completion& completion,
                                                const QString& notice, const QString& howRead) {
    QPointer<TagImportCommands> self(this);
    // The candidates were listed with the data on the worker: the sheet only shows them.
    m_context.dialogs->chooseImportAnchor(
        std::move(candidates), howRead,
        [self, data, target, completion, notice](std::optional<ImportAnchor> anchor) {
            if (self && anchor) {
                self->performTrackImport(data, *anchor, target, notice, completion);
            } else {
                completion();
            }
        });
}

void TagImportCommands::performTrackImport(const TagExportData& data, const ImportAnchor& anchor,
                                           const QUrl& targetVideoURL, const QString& readNotice,
                                           std::function<void()> completion) {
    performTrackImport(std::make_shared<const TagExportData>(data), anchor, targetVideoURL, readNotice,
                       std::move(completion));
}

void TagImportCommands::performTrackImport(const Data& data, const ImportAnchor& anchor,
                                           const QUrl& targetVideoURL, const QString& readNotice,
                                           std::function<void()> completion) {
    const Completion done = once(std::move(completion));
    const TagManager& store = *m_context.tagManager;
    const std::optional<SourceGroup> group = importSourceGroup(targetVideoURL);
    const double playhead = m_context.playheadProvider ? m_context.playheadProvider() : 0;
    const double offset = anchor.offset(*data, playhead, TagManager::importedGlobalStartRule(group));
    const Addition addition{data, targetVideoURL, offset, group, readNotice};
    if (store.tags().size() + data->tags.size() < kBackgroundTags) {
        finishImport(addition, TagImportPlan::make(*data, targetVideoURL, offset, group, store.categories(),
                                                   store.tags()));
        done();
        return;
    }
    addInBackground(addition, done);
}

void TagImportCommands::addInBackground(const Addition& addition, const Completion& done) {
    TagManager& store = *m_context.tagManager;
    auto held = std::make_shared<const HeldTags>(HeldTags{store.categories(), store.tags()});
    auto control = std::make_shared<TagListReadControl>();
    std::shared_ptr<InterchangeDialogs::Progress> progress = showJobProgress(
        QStringLiteral("Adding %1 tags…").arg(countText(qint64(addition.data->tags.size()))), control);
    // A store that changes while the tags are worked out (the sheet keeps the user's hands off it,
    // not every other part of the program) is worked against again.
    auto changed = std::make_shared<bool>(false);
    const std::array<QMetaObject::Connection, 2> watches = {
        connect(&store, &TagManager::tagsWillChange, this, [changed] { *changed = true; }),
        connect(&store, &TagManager::categoriesWillChange, this, [changed] { *changed = true; }),
    };
    QPointer<TagImportCommands> self(this);
    m_parseQueue->async([self, addition, done, held, control, progress, changed, watches]() mutable {
        std::optional<TagImportPlan> plan;
        try {
            plan = TagImportPlan::make(*addition.data, addition.target, addition.offset, addition.group,
                                       held->categories, held->tags, control.get());
        } catch (const std::exception&) {}
        held.reset(); // the copy goes on the worker, not on the main thread
        Platform::runOnMain([self, addition, done, control, progress = std::move(progress), changed, watches,
                             plan = std::move(plan)]() mutable {
            progress.reset();
            for (const QMetaObject::Connection& watch : watches) {
                QObject::disconnect(watch);
            }
            if (!self || control->isCancelled() || !plan) {
                done(); // the project stays as it was
                return;
            }
            if (*changed) {
                self->addInBackground(addition, done);
                return;
            }
            self->finishImport(addition, std::move(*plan));
            done();
        });
    });
}

void TagImportCommands::finishImport(const Addition& addition, TagImportPlan plan) {
    TagManager& store = *m_context.tagManager;
    if (store.tags().size() + plan.inserted.size() > size_t(TagExportData::kMaxTags)) {
        presentImportFailureAlert(QStringLiteral("Tags"), tooManyTagsText());
        return;
    }
    // Every tag lands on the target video or on a source of the project: the placeholder video of
    // a foreign list is replaced in the plan and never stored.
    const int adjusted = plan.adjusted;
    const int alreadyHeld = plan.alreadyHeld;
    const int repeated = plan.repeated;
    const int fittedOntoAnother = plan.fittedOntoAnother;
    const int notANumber = plan.notANumber;
    // The store reports the change itself (onDataChanged, then the notification): the project
    // document takes its copy of the tags there, once.
    store.commitImport(std::move(plan));
    ensureRows(*addition.data);
    if (m_context.refreshTimeline) {
        m_context.refreshTimeline();
    }
    // One alert tells, by count, what did not come in as the file has it: tags moved or shortened
    // to fit the timeline, tags left out, rows of the file that were not read.
    QStringList told;
    if (adjusted > 0) {
        told << countText(adjusted) + QStringLiteral(" tags were adjusted to fit the video timeline.");
    }
    // Each reason a tag was left out is told on its own: a tag the list gives twice was not in the
    // project before.
    const auto tellLeftOut = [&told](int count, const QString& one, const QString& many) {
        if (count == 1) {
            told << QStringLiteral("1 tag was left out: ") + one;
        } else if (count > 1) {
            told << QStringLiteral("%1 tags were left out: ").arg(countText(count)) + many;
        }
    };
    tellLeftOut(alreadyHeld, QStringLiteral("the project already holds it."),
                QStringLiteral("the project already holds them."));
    tellLeftOut(repeated, QStringLiteral("the list repeats it."), QStringLiteral("the list repeats them."));
    tellLeftOut(fittedOntoAnother,
                QStringLiteral("fitted to the video timeline, it lands on another tag of the list."),
                QStringLiteral("fitted to the video timeline, they land on other tags of the list."));
    tellLeftOut(notANumber, QStringLiteral("its time is not a number."),
                QStringLiteral("their times are not numbers."));
    if (!addition.readNotice.isEmpty()) {
        told << addition.readNotice;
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
    QSet<QString> labels;
    for (const TrackRow& row : rows->rows()) {
        labels.insert(row.label);
    }
    for (const TrackRow& row : data.trackRows.value_or(std::vector<TrackRow>())) {
        if (!labels.contains(row.label)) {
            rows->ensureRow(row.label, row.color, row.textColor, row.order);
            labels.insert(row.label);
        }
    }
    // Every tag of the store, the imported ones and any whose row had been removed, has a row.
    const TagManager& store = *m_context.tagManager;
    const CodableColor textColor =
        CodableColor::fromColor(SystemColors::color(SystemColors::Name::controlText));
    const CodableColor blue = CodableColor::fromColor(SystemColors::blue());
    for (const VideoTag& tag : store.tags()) {
        if (labels.contains(tag.title)) {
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
        labels.insert(tag.title);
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
                       countText(qint64(data->tags.size())) +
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
            const QUrl target = *current;
            self->parseThen(
                name,
                [sibling](TagListReadControl* control) {
                    return DuvovuveImporter::parse(TagListFile::read(sibling), QFileInfo(sibling).fileName(),
                                                   control);
                },
                target, std::nullopt,
                [self, target](const Data& read, const SharedImportAnchorCandidates&,
                               const TagListReadControl&) {
                    self->performTrackImport(read, ImportAnchor::keepOriginal(), target, {}, {});
                },
                [self, name] { self->presentTagListFailureAlert(name); }, {});
        });
}
