#pragma once

#include "Shared/ZentuError.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

// One read of a tag list as a job: the reader reports how far it got and stops when cancelled, and
// tells what it had to leave out. Made by the caller, handed to the reader on its worker thread;
// cancel() may be called from any thread.
class TagListReadControl {
public:
    // Worker thread: the share of the input read so far, 0…1, at most about a hundred times a read.
    std::function<void(double fraction)> onProgress;

    // Any thread: the reader throws cancelledError() at its next step.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

    // Reader side: `done` of `total` units read. Throws cancelledError() once cancelled.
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
};
