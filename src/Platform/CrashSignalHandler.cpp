/*
 * Writes a crash report from inside a fatal-signal handler. install does the work that is not
 * allowed during a crash: it opens the file, copies the header into a static buffer, loads the
 * unwinder and only then registers the handler. On a signal, onFatalSignal writes header, signal,
 * address, frames and memory map to the open descriptor and raises the signal again so that the
 * process ends. uninstall restores the earlier actions and deletes a file that was never written.
 */
#include "Platform/CrashSignalHandler.h"

#include <QFile>

#include <array>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::CrashSignalHandler {
namespace {

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kMaxHeader = 512;
constexpr int kMaxFrames = 64;

// Everything the handler reads is prepared here before any signal can arrive.
int g_reportFd = -1;
// A plain array, not a QByteArray, so that the handler touches no heap memory.
char g_header[kMaxHeader];
size_t g_headerLength = 0;
volatile sig_atomic_t g_handling = 0;
// Holds the earlier action for each signal, at the same index as in kFatalSignals.
std::array<struct sigaction, kFatalSignals.size()> g_previous{};
bool g_installed = false;
QString g_reportPath;
// Lets the handler run even when the crash was a stack overflow and the normal stack has no room
// left.
alignas(16) char g_alternateStack[64 * 1024];

// write may accept only part of the data, so the rest is tried again. An error ends the loop and
// leaves a shorter report instead of spinning.
void writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0) {
            return;
        }
        data += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

// Lower-case hexadecimal with a "0x" lead, without printf (not async-signal-safe).
void writeHex(int fd, unsigned long value) {
    char buffer[2 + sizeof(value) * 2 + 1];
    char digits[sizeof(value) * 2];
    size_t count = 0;
    do {
        // Digits come out lowest first and are reversed below: 0x1a2 is stored as "2a1" and
        // written as "0x1a2". The do loop makes zero print as "0x0".
        digits[count++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    size_t at = 0;
    buffer[at++] = '0';
    buffer[at++] = 'x';
    while (count > 0) {
        buffer[at++] = digits[--count];
    }
    buffer[at++] = '\n';
    writeAll(fd, buffer, at);
}

void writeDecimal(int fd, long value) {
    char buffer[24];
    size_t at = sizeof(buffer);
    buffer[--at] = '\n';
    const bool negative = value < 0;
    // Negating as unsigned keeps the smallest long from overflowing. The text is built from the
    // buffer's end, so no reversing is needed.
    unsigned long magnitude =
        negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        buffer[--at] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        buffer[--at] = '-';
    }
    writeAll(fd, buffer + at, sizeof(buffer) - at);
}

void copyModuleMap(int fd) {
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        return;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(maps, buffer, sizeof(buffer));
        if (got <= 0) {
            break;
        }
        writeAll(fd, buffer, size_t(got));
    }
    ::close(maps);
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
    // A second fault while writing (or a fault on another thread at the same time) must not write
    // over the first report: it only dies.
    if (g_handling == 0) {
        g_handling = 1;
        // The descriptor was opened in install, so a crash does not depend on creating a file.
        const int fd = g_reportFd;
        if (fd >= 0) {
            writeAll(fd, g_header, g_headerLength);
            writeText(fd, "signal ");
            writeDecimal(fd, signal);
            writeText(fd, "address ");
            writeHex(fd, reinterpret_cast<unsigned long>(info != nullptr ? info->si_addr : nullptr));
            void* frames[kMaxFrames];
            const int count = ::backtrace(frames, kMaxFrames);
            for (int i = 0; i < count; ++i) {
                writeText(fd, "frame ");
                writeHex(fd, reinterpret_cast<unsigned long>(frames[i]));
            }
            // Must follow the frames: the reader takes every line after "maps" as a mapping.
            writeText(fd, "maps\n");
            copyModuleMap(fd);
            ::fsync(fd);
        }
    }
    // The handler was installed with SA_RESETHAND: the default action applies once the signal is
    // delivered again, on return for a fault, right away for a raised signal.
    ::raise(signal);
}

} // namespace

bool install(const QString& reportPath, const QByteArray& header) {
    // Happens before the open, so a failure below leaves no handler installed. It also removes an
    // unused report at the same path, which O_EXCL would otherwise refuse.
    uninstall();
    const QByteArray path = QFile::encodeName(reportPath);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return false;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR); // whatever the umask
    // A header over 512 bytes is cut to fit the buffer.
    g_headerLength = std::min(size_t(header.size()), kMaxHeader);
    std::memcpy(g_header, header.constData(), g_headerLength);
    g_reportFd = fd;
    g_reportPath = reportPath;

    // The first backtrace() loads the unwinder, which allocates: do it now, not in the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    stack_t alternate{};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof(g_alternateStack);
    ::sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // Comes after the descriptor, header and stack are set, since a signal can arrive as soon as
    // the first action is registered.
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        ::sigaction(kFatalSignals[i], &action, &g_previous[i]);
    }
    g_handling = 0;
    g_installed = true;
    return true;
}

void uninstall() {
    if (!g_installed) {
        return;
    }
    // The handlers go before the descriptor is closed, so that none of them writes to a closed or
    // reused one.
    for (size_t i = 0; i < kFatalSignals.size(); ++i) {
        ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
    }
    struct stat status {};
    // A file with content is a real report and stays for a later launch. If fstat fails, the file
    // is kept too.
    const bool empty = ::fstat(g_reportFd, &status) == 0 && status.st_size == 0;
    ::close(g_reportFd);
    g_reportFd = -1;
    if (empty) {
        QFile::remove(g_reportPath);
    }
    g_reportPath.clear();
    g_installed = false;
}

bool isInstalled() {
    return g_installed;
}

QString reportPath() {
    return g_reportPath;
}

} // namespace Platform::CrashSignalHandler
