#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {

// The process-wide handler of fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT). The report
// file is opened when the handler is installed, so the handler itself only writes: the header given
// here, the signal, the faulting address, the raw return addresses of the crashing thread and the
// process's module map, all with async-signal-safe calls. It then lets the signal kill the process
// as it would have. A run that ends normally leaves the file empty and removes it.
namespace CrashSignalHandler {

// Main thread. Creates `reportPath` (it must not exist; owner read and write only) and installs the
// handlers on an alternate stack, so a stack overflow still gets a report. `header` is written
// before everything else (for example "release zentu-linux@1.0\n"). False when the file cannot be
// made; nothing is installed then. A second install replaces the first.
bool install(const QString& reportPath, const QByteArray& header);

// Main thread. Restores the previous handlers, closes the file and removes it when it is empty.
void uninstall();

bool isInstalled();

// The file the handler writes to, empty when not installed.
QString reportPath();

} // namespace CrashSignalHandler
} // namespace Platform
