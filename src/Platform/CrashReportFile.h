#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace Platform {

// A report that the fatal-signal handler wrote (CrashSignalHandler), read back at a later launch.
// Frames are given as the module's file name and the offset inside it ("libQt6Core.so.6+0x1a2b3"),
// so nothing of the folders the program runs from, and with them the user's home, leaves the file.
struct CrashReportFile {
    static constexpr const char* kMagic = "zentu-crash 1";

    QString release;
    int signal = 0;
    quint64 address = 0;
    std::vector<QString> frames;

    // The header the handler writes before the crash details.
    static QByteArray header(const QString& release);
    // Nothing for an empty file, a file without the header, or one that cannot be read.
    static std::optional<CrashReportFile> read(const QString& path);
    static std::optional<CrashReportFile> parse(const QByteArray& contents);

    // "SIGSEGV", "SIGABRT", …; "signal N" for others.
    static QString signalName(int signal);
};

} // namespace Platform
