// What a live capture tells of the game its movie lacks: on the link badge while it records, and in
// a notice once the movie is saved. Four kinds: stretches the source sent no picture for (outages),
// what a stream sent just before its encoder restarted and could not be taken then, a stream's
// segments its link could not bring in time (the source's own badge tells these two while it
// records), and pictures it sent that the encoder could not take in time (a machine too slow for
// the movie).
#include "Recording/LiveCapture.h"

#include "Recording/LiveStallRecovery.h"
#include "Recording/RecordingWriter.h"

#include <cmath>

namespace {

// The link badge says the capture waits for its source once no picture came for this long (a
// stream's segments may come a few seconds apart).
constexpr double kWaitingNoticeSeconds = 8.0;
// After an outage, or the last picture the encoder dropped, the badge keeps its count and the time
// not recorded this long.
constexpr double kOutageNoteSeconds = 60.0;
// The encoder is still dropping pictures while the last one it dropped is this recent.
constexpr double kDroppingSeconds = 3.0;
// Less than this is not told, on the badge or at the end (the log has every picture).
constexpr double kToldSeconds = 1.0;

// "42 s", "1 min 25 s".
QString spokenDuration(double seconds) {
    const long total = std::max(1L, std::lround(seconds));
    if (total < 60)
        return QStringLiteral("%1 s").arg(total);
    return QStringLiteral("%1 min %2 s").arg(total / 60).arg(total % 60);
}

const QString kTooSlow = QStringLiteral("COMPUTER TOO SLOW");

} // namespace

LinkStatus LiveCapture::linkStatus() const {
    const LinkStatus source = m_capture ? m_capture->linkStatus() : LinkStatus::quiet();
    if (!m_isCapturing || !m_writer)
        return source;
    const std::optional<double> sincePicture = m_writer->secondsSinceLastPicture();
    const bool recovering = m_stallRecovery->isRecovering();
    const bool waiting = recovering || m_stallRecovery->isAwaitingDevice() || !m_capture ||
                         (!m_isPaused && sincePicture && *sincePicture >= kWaitingNoticeSeconds);
    if (waiting) {
        QString subject;
        if (recovering)
            subject = m_sourceKind == SourceKind::device ? QStringLiteral("RESTARTING CAMERA")
                                                         : QStringLiteral("RECONNECTING");
        else
            subject = isStreamOverHTTP() ? QStringLiteral("WAITING FOR STREAM")
                                         : QStringLiteral("WAITING FOR CAMERA");
        return LinkStatus::warning(LinkNote{
            subject, QStringLiteral("%1s NOT RECORDED").arg(std::lround(sincePicture.value_or(0.0)))});
    }
    if (source.kind() == LinkStatus::Kind::Warning)
        return source;
    const RecordingWriter::DroppedPictures dropped = m_writer->droppedPictures();
    const bool toldDrops = dropped.seconds >= kToldSeconds && dropped.secondsSinceLast;
    const QString dropDetail = QStringLiteral("%1s NOT RECORDED").arg(std::lround(dropped.seconds));
    // Pictures lost while the capture runs say so above a note of the source's (its rung, say).
    if (toldDrops && *dropped.secondsSinceLast < kDroppingSeconds)
        return LinkStatus::warning(LinkNote{kTooSlow, dropDetail});
    if (!source.isQuiet())
        return source;
    const int outages = m_writer->outageCount();
    if (const std::optional<double> sinceOutage = m_writer->secondsSinceOutageEnded();
        outages > 0 && sinceOutage && *sinceOutage < kOutageNoteSeconds)
        return LinkStatus::note(QStringLiteral("%1 OUTAGE%2 • %3s NOT RECORDED")
                                    .arg(outages)
                                    .arg(outages == 1 ? QString() : QStringLiteral("S"))
                                    .arg(std::lround(m_writer->unrecordedSeconds())));
    if (toldDrops && *dropped.secondsSinceLast < kOutageNoteSeconds)
        return LinkStatus::note(kTooSlow + QStringLiteral(" • ") + dropDetail);
    return source;
}

double LiveCapture::pictureDriftSeconds() const {
    const double source = m_capture ? m_capture->pictureDriftSeconds() : 0.0;
    if (!m_isCapturing || m_isPaused || !m_writer || !m_capture)
        return source;
    // A preview that plays while nothing reaches the recording (the recording waits for the source's
    // pictures): a tag pressed now lands that far behind what is shown.
    const std::optional<double> sincePicture = m_writer->secondsSinceLastPicture();
    if (sincePicture && *sincePicture >= kWaitingNoticeSeconds)
        return std::max(source, *sincePicture);
    return source;
}

QString LiveCapture::unrecordedNotice(const RecordingWriter& writer, const LiveCaptureSource* source) const {
    const int outages = writer.outageCount();
    const double unrecorded = outages > 0 ? writer.unrecordedSeconds() : 0.0;
    LiveCaptureSource::Restarts restarts = m_retiredRestarts;
    LiveCaptureSource::Unfetched unfetched = m_retiredUnfetched;
    if (source) {
        restarts += source->restarts();
        unfetched += source->unfetched();
    }
    const RecordingWriter::DroppedPictures dropped = writer.droppedPictures();
    const bool toldOutages = unrecorded >= kToldSeconds;
    const bool toldRestarts = restarts.unrecordedSeconds >= kToldSeconds;
    const bool toldUnfetched =
        unfetched.tooSlow.seconds >= kToldSeconds || unfetched.serverFailed.seconds >= kToldSeconds ||
        unfetched.unreached.seconds >= kToldSeconds || unfetched.empty.seconds >= kToldSeconds;
    const bool toldDrops = dropped.seconds >= kToldSeconds;
    if (!toldOutages && !toldRestarts && !toldUnfetched && !toldDrops)
        return {};
    const auto times = [](int count) {
        return count <= 1 ? QStringLiteral("once") : QStringLiteral("%1 times").arg(count);
    };
    QStringList told;
    if (toldOutages) {
        const QString kind = m_sourceKind == SourceKind::device ? QStringLiteral("camera")
                             : isStreamOverHTTP()               ? QStringLiteral("stream")
                                                                : QStringLiteral("network camera");
        told << QStringLiteral("The %1 sent no picture %2, for %3 in all. The recording is black there, or "
                               "leaves out a short stretch")
                    .arg(kind, times(outages), spokenDuration(unrecorded));
    }
    // Not the link's fault nor an outage: the stream's encoder started again, and what it had listed
    // last before was gone by the time it was asked for.
    if (toldRestarts)
        told << QStringLiteral("The stream was restarted %1, and %2 of the game it sent just before could "
                               "not be fetched; the recording leaves it out")
                    .arg(times(restarts.count), spokenDuration(restarts.unrecordedSeconds));
    // Segments that never reached the recording, each under its own cause: the stream was sent and
    // the link could not bring it in time; the server failed to send it (an error answer, a refused or
    // reset connection, a request it never answered); no connection to the server could be made (the
    // link was gone, or the server's host: nothing says which); they came empty.
    const auto segments = [](const LiveCaptureSource::Unfetched::Count& count) {
        return count.segments == 1 ? QStringLiteral("1 segment")
                                   : QStringLiteral("%1 segments").arg(count.segments);
    };
    if (unfetched.tooSlow.seconds >= kToldSeconds)
        told << QStringLiteral("The link could not carry the stream: %1 of the game it sent (%2) did not "
                               "arrive in time; the recording leaves it out")
                    .arg(spokenDuration(unfetched.tooSlow.seconds), segments(unfetched.tooSlow));
    if (unfetched.serverFailed.seconds >= kToldSeconds)
        told << QStringLiteral(
                    "The stream's server failed to send %1 of the game it listed (%2); the recording "
                    "leaves it out")
                    .arg(spokenDuration(unfetched.serverFailed.seconds), segments(unfetched.serverFailed));
    if (unfetched.unreached.seconds >= kToldSeconds)
        told << QStringLiteral("The stream's server could not be reached: %1 of the game it listed (%2) "
                               "never came; the recording leaves it out")
                    .arg(spokenDuration(unfetched.unreached.seconds), segments(unfetched.unreached));
    if (unfetched.empty.seconds >= kToldSeconds)
        told << QStringLiteral("%1 of the game the stream listed (%2) came with nothing in it to record; the "
                               "recording leaves it out")
                    .arg(spokenDuration(unfetched.empty.seconds), segments(unfetched.empty));
    QString text = QStringLiteral("Part of the game was not recorded.\n\n") + told.join(QStringLiteral(". "));
    if (toldDrops)
        text += (told.isEmpty() ? QString() : QStringLiteral(". ")) +
                QStringLiteral("This computer could not keep up with the recording: it left out %1 of the "
                               "pictures it was sent, %2 in all, where the picture stands still. Everything "
                               "else was saved.")
                    .arg(dropped.count)
                    .arg(spokenDuration(dropped.seconds));
    else
        text += QStringLiteral("; everything else was saved.");
    return text;
}
