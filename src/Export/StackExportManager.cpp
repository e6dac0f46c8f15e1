/*
 * Turns rows of stack items into a list of movies to write and renders them one after another on a
 * background queue. The three export methods differ in how they group items, name files and share
 * out progress; all of them end in start(), which checks the destinations, copies the inputs into
 * a Job and queues it. Progress, failure and completion travel back through one main-thread helper
 * that ignores a job which is cancelled or no longer current. The first failure ends the run, and
 * the movies finished before it are not removed here.
 */
#include "Export/StackExportManager.h"

#include "Export/ExportFileNames.h"
#include "Export/ExportWatermark.h"
#include "Export/MovieTranscoder.h"
#include "Export/StackExportError.h"
#include "Platform/Log.h"
#include "Platform/SerialQueue.h"
#include "Shared/ExportDestination.h"
#include "Stack/ClipNoteOverlay.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using Platform::Media::MediaError;
using Platform::Media::MediaErrorCode;

namespace {

const QString kStackMovieExtension = QStringLiteral(".mp4");

// A failure of the reader or writer as the export reports it.
std::exception_ptr stackMovieFailure(const MediaError& error) {
    // Cancelling during transcoding becomes the same error that cancelling during the composition
    // build throws, so receivers have one case to recognise.
    if (error.code == static_cast<int>(MediaErrorCode::Cancelled))
        return std::make_exception_ptr(StackExportError(StackExportError::Case::exportCancelled));
    // A failure without text gets the general session message, so the user is not shown an empty
    // one.
    if (error.description.isEmpty())
        return std::make_exception_ptr(StackExportError(StackExportError::Case::exportSessionFailed));
    return std::make_exception_ptr(ExportFailure(error.domain, error.code, error.description));
}

} // namespace

// What the export's queue works from: copies made when the export starts, so nothing is shared
// with the main thread afterwards except the cancel flag.
struct StackExportManager::Job {
    std::vector<Output> outputs;
    std::vector<TimelineSource> sources;
    bool showsClipNotes = false;
    bool marksMovies = true;
    // Written by the manager while the queue reads it, hence atomic. The build and the transcoder
    // get a bare pointer to it, valid because the queued work holds the Job.
    std::atomic<bool> cancelled{false};
};

std::shared_ptr<StackExportManager> StackExportManager::make() {
    // Shared ownership is required: start() calls weak_from_this(), which yields an empty pointer
    // for an object no shared_ptr owns.
    return std::shared_ptr<StackExportManager>(new StackExportManager());
}

StackExportManager::~StackExportManager() {
    // Must precede the queue's teardown; otherwise the wait below would last until the remaining
    // movies were rendered.
    if (m_job)
        m_job->cancelled.store(true);
    m_queue.reset(); // waits for the running movie to notice the cancel
}

QString StackExportManager::sanitizeFilename(const QString& name) {
    const QString stem = ExportFileNames::keepAllowed(name).trimmed();
    // A name made up entirely of characters that are not allowed still gives a usable stem.
    // Several such rows are told apart later by uniqueStems.
    return stem.isEmpty() ? QStringLiteral("Row") : stem;
}

std::vector<StackExportComposition::ClipSegment>
StackExportManager::clipSegments(const QUrl& url, double start, double end) const {
    return StackExportComposition::clipSegments(timelineSources, url, start, end);
}

// True means the caller must give up: the request is neither kept for later nor reported through
// onExportError.
bool StackExportManager::refuseWhileExporting() {
    if (!m_exporting)
        return false;
    Platform::Log::warning(QStringLiteral("[Zentu]"),
                           QStringLiteral("a stack export is running; the new one waits"));
    return true;
}

void StackExportManager::reportError(std::exception_ptr error) {
    if (onExportError)
        onExportError(std::move(error));
}

void StackExportManager::exportSingleVideo(const std::vector<RowGroup>& rows, const QString& moviePath) {
    if (refuseWhileExporting())
        return;
    Output output;
    output.path = moviePath;
    // Row borders disappear in the single movie, but each item carries its own row name for its
    // note.
    for (const RowGroup& row : rows)
        output.items.insert(output.items.end(), row.items.begin(), row.items.end());
    if (output.items.empty()) {
        reportError(std::make_exception_ptr(StackExportError(StackExportError::Case::noItemsToExport)));
        return;
    }
    std::vector<Output> outputs;
    outputs.push_back(std::move(output));
    start(std::move(outputs));
}

void StackExportManager::exportRowByRow(const std::vector<RowGroup>& rows, const QString& folder) {
    if (refuseWhileExporting())
        return;
    // Points into the caller's rows, which outlive this call; the items are copied into the
    // outputs before the queue sees them.
    std::vector<const RowGroup*> kept;
    QStringList stems;
    double total = 0;
    for (const RowGroup& row : rows) {
        // Empty rows are left out before names are made unique, so kept and stems share their
        // indices and an empty row uses up no name.
        if (row.items.empty())
            continue;
        kept.push_back(&row);
        stems << sanitizeFilename(row.rowName);
        total += static_cast<double>(row.items.size());
    }
    if (kept.empty()) {
        reportError(std::make_exception_ptr(StackExportError(StackExportError::Case::noItemsToExport)));
        return;
    }
    stems = ExportFileNames::uniqueStems(stems, QStringLiteral("Row"), int(kStackMovieExtension.size()));
    std::vector<Output> outputs;
    double written = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        Output output;
        output.path = QDir(folder).filePath(stems[int(i)] + kStackMovieExtension);
        output.items = kept[i]->items;
        // Progress counts items: rows of 3 and 1 items get offsets 0 and 3 of 4, so the second
        // movie starts at 0.75.
        output.progressOffset = written;
        output.progressTotal = total;
        written += static_cast<double>(kept[i]->items.size());
        outputs.push_back(std::move(output));
    }
    start(std::move(outputs));
}

void StackExportManager::exportIndividualClips(const std::vector<RowGroup>& rows, const QString& folder) {
    if (refuseWhileExporting())
        return;
    QStringList stems;
    // Empty rows get a stem as well, because the loop below looks stems up by the index of the
    // row.
    for (const RowGroup& row : rows)
        stems << sanitizeFilename(row.rowName);
    // Room for "_" and the item's position.
    stems = ExportFileNames::uniqueStems(stems, QStringLiteral("Row"), int(kStackMovieExtension.size()) + 11);
    std::vector<Output> outputs;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t i = 0; i < rows[r].items.size(); ++i) {
            Output output;
            // Positions start at 1, so the second item under the stem "Goal" becomes Goal_2.mp4.
            output.path = QDir(folder).filePath(stems[int(r)] + QStringLiteral("_%1").arg(i + 1) +
                                                kStackMovieExtension);
            output.items = {rows[r].items[i]};
            outputs.push_back(std::move(output));
        }
    }
    if (outputs.empty()) {
        reportError(std::make_exception_ptr(StackExportError(StackExportError::Case::noItemsToExport)));
        return;
    }
    // Needs the final count, hence a second pass. Each movie weighs the same: the third of four
    // runs from 0.5 to 0.75.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputs[i].progressOffset = static_cast<double>(i);
        outputs[i].progressTotal = static_cast<double>(outputs.size());
    }
    start(std::move(outputs));
}

std::exception_ptr StackExportManager::checkDestinations(const std::vector<Output>& outputs) const {
    QStringList sources;
    for (const TimelineSource& source : timelineSources)
        sources << source.url.toLocalFile();
    // Sources of all outputs are gathered before any path is judged, since a movie written early
    // could otherwise replace a file that a later one still has to read.
    for (const Output& output : outputs) {
        for (const ExportItem& item : output.items)
            sources << item.stackItem.content.videoURL().toLocalFile();
    }
    for (const Output& output : outputs) {
        if (auto why = ExportDestination::refusal(output.path, sources, protectedFolders))
            return std::make_exception_ptr(StackExportError::destinationRefused(*why));
    }
    return nullptr;
}

void StackExportManager::start(std::vector<Output> outputs) {
    // Comes before any state changes, so after a refusal the manager is still free to start
    // another export. One refused path stops the whole batch.
    if (std::exception_ptr refused = checkDestinations(outputs)) {
        reportError(refused);
        return;
    }
    // Each export gets its own Job, and its address is what tells a late report of an earlier
    // export from a current one.
    auto job = std::make_shared<Job>();
    job->outputs = std::move(outputs);
    job->sources = timelineSources;
    job->showsClipNotes = showsClipNotes;
    job->marksMovies = ExportWatermark::markEnabled(); // the settings are read on the main thread
    m_job = job;
    m_exporting = true;
    if (!m_queue)
        m_queue = std::make_unique<Platform::SerialQueue>(QStringLiteral("com.zentu.export"));

    // Weak, so that queued work does not keep the manager alive. A strong reference could be the
    // last one released on the queue, and the destructor would then wait there for its own thread.
    std::weak_ptr<StackExportManager> weakSelf = weak_from_this();
    // Reports reach the manager on the main thread, and only while something still holds it.
    const auto onMain = [weakSelf, job](std::function<void(StackExportManager&)> report) {
        Platform::runOnMain([weakSelf, job, report = std::move(report)] {
            // Locked for the length of the report, so a callback that lets go of the manager does
            // not destroy it midway. After a cancel nothing is reported, the exportCancelled error
            // included.
            auto self = weakSelf.lock();
            if (!self || job->cancelled.load() || self->m_job != job)
                return;
            report(*self);
        });
    };
    m_queue->async([job, onMain] {
        std::vector<QUrl> written;
        for (const Output& output : job->outputs) {
            // Keeps the division below valid for outputs that carry no total.
            const double total = output.progressTotal > 0 ? output.progressTotal : 1;
            const auto progress = [onMain, offset = output.progressOffset, total](double fraction) {
                const double overall = std::min((fraction + offset) / total, 1.0);
                onMain([overall](StackExportManager& self) {
                    if (self.onExportProgress)
                        self.onExportProgress(overall);
                });
            };
            try {
                // The stop frames' movies live in a private folder that goes with this movie.
                QTemporaryDir stills(
                    QDir(QDir::tempPath()).filePath(QStringLiteral("zentu-stopframes-XXXXXX")));
                if (!stills.isValid())
                    throw StackExportError(StackExportError::Case::stopFrameGenerationFailed);
                // The stills folder must outlast the transcoder's run, which reads the stop-frame
                // movies; it is removed at the end of this try block.
                StackExportComposition::Built built = StackExportComposition::build(
                    output.items, job->sources, job->showsClipNotes, stills.path(), &job->cancelled);
                MovieTranscodeRequest request;
                request.outputPath = output.path;
                const QSize size = built.composition.renderSize();
                if (job->marksMovies) {
                    if (auto mark = ExportWatermark().positionedImage(QSizeF(size))) {
                        // The mark's y is measured from the bottom edge, while overlays are placed
                        // from the top: at height 1080, y 20 and an image 60 high, the top is
                        // 1000.
                        const QPoint topLeft(static_cast<int>(std::lround(mark->rect.x())),
                                             size.height() - static_cast<int>(std::lround(mark->rect.y())) -
                                                 mark->image.height());
                        request.mark = MovieOverlay{mark->image, topLeft, std::nullopt};
                    }
                }
                // Each band sits flush with the bottom edge, so one 90 high in a 1080 picture
                // starts at 990, and it is shown just for its note's span.
                for (const StackExportComposition::NoteSpan& span : built.noteSpans) {
                    if (auto band = ClipNoteOverlay::buildBand(span.note, QSizeF(size)))
                        request.bands.push_back(
                            MovieOverlay{*band, QPoint(0, size.height() - band->height()), span.range});
                }
                request.composition = std::move(built.composition);
                request.assets = std::move(built.assets);
                // A returned failure is rethrown so that it takes the same path as the exceptions
                // thrown by the build.
                if (auto failure = MovieTranscoder::run(request, progress, &job->cancelled))
                    std::rethrow_exception(stackMovieFailure(*failure));
                written.push_back(QUrl::fromLocalFile(output.path));
            } catch (...) {
                // Holds the exception beyond this handler, so that it can be delivered on the main
                // thread.
                const std::exception_ptr error = std::current_exception();
                onMain([error](StackExportManager& self) {
                    // State is cleared before the callback runs, so the receiver may start a new
                    // export from inside it.
                    self.m_exporting = false;
                    self.m_job.reset();
                    self.reportError(error);
                });
                // Leaves the loop too: the remaining outputs are not attempted, and no completion
                // follows an error.
                return;
            }
        }
        // Queued after the last progress report, and sent once for the whole batch with the movies
        // in output order.
        onMain([written](StackExportManager& self) {
            self.m_exporting = false;
            self.m_job.reset();
            if (self.onExportCompleted)
                self.onExportCompleted(written);
        });
    });
}
