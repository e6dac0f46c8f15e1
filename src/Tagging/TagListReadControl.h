#pragma once

#include "Shared/ZentuError.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

// One read of a tag list, or one addition of its tags, as a job: the worker reports how far it got
// and stops when cancelled, and the reader tells what it had to leave out. Made by the caller,
// handed to the worker; cancel() may be called from any thread.
class TagListReadControl {
public:
    // Worker thread: the share of the whole job done so far, 0…1, at most about a hundred times.
    std::function<void(double fraction)> onProgress;

    // One part of the job (reading the text, making the tags, checking the result): while it lives,
    // advance() counts within [from, to) of the part around it, or of the whole job when there is
    // none. Parts nest. A null control makes a part that does nothing. Worker thread.
    class Part {
    public:
        Part(TagListReadControl* control, double from, double to);
        ~Part();
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;

    private:
        TagListReadControl* m_control;
        double m_outerFrom = 0;
        double m_outerTo = 1;
    };

    // Any thread: the reader throws cancelledError() at its next step.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

    // Worker side: `done` of `total` units of the current part. Throws cancelledError() once
    // cancelled.
    void advance(qint64 done, qint64 total);

    // Rows (CSV) that were left out because their bytes are not text in the file's encoding.
    int rowsNotText = 0;
    // Rows (CSV) of text that gave no tag: too few fields, a time that is not a number in the
    // layout's unit, or no name.
    int rowsNotRead = 0;
    // How the reader took the file, for the user: which columns it read and in which unit
    // ("Read the columns Name, Position and Duration, times in milliseconds."); empty when the
    // format leaves nothing to guess.
    QString howRead;

    // "ForeignTagImporter" code 2: the read was cancelled.
    static ZentuError cancelledError();
    static bool isCancellation(const ZentuError& error);

    // Calls control->advance() when there is a control.
    static void advance(TagListReadControl* control, qint64 done, qint64 total) {
        if (control) {
            control->advance(done, total);
        }
    }

private:
    std::atomic<bool> m_cancelled{false};
    int m_lastPercent = -1;
    // The span of the current part within the whole job.
    double m_from = 0;
    double m_to = 1;
};
