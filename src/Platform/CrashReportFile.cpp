/*
 * Turns the text that the crash handler leaves on disk into a report with readable frames. read
 * loads a bounded part of the file and hands it to parse, which checks the first line and then
 * gathers frame addresses and memory mappings separately. Frames are named last, because the
 * mappings follow the frame lines in the file. A damaged line costs its own value, but a report
 * without a usable signal number is rejected as a whole.
 */
#include "Platform/CrashReportFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <csignal>

namespace Platform {
namespace {

// Bounds the memory one report can take: a longer file is parsed from its first 4,194,304 bytes.
constexpr qint64 kMaxReportBytes = 4 * 1024 * 1024;

struct Module {
    quint64 start = 0;
    quint64 end = 0;
    quint64 fileOffset = 0;
    QString name;
};

// Reads the handler's "0x1a2b" and the bare digits of a maps line alike: both forms of 1a2b give
// 6699. Empty text, a stray character or a value over 64 bits gives nullopt.
std::optional<quint64> hexValue(const QByteArray& text) {
    QByteArray digits = text.trimmed();
    if (digits.startsWith("0x")) {
        digits = digits.mid(2);
    }
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, 16);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// One line of /proc/self/maps: "start-end perms offset dev inode [path]". Only the file name of
// the path is kept.
std::optional<Module> parseModule(const QByteArray& line) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    // A mapping without a path has five fields and could not name a frame.
    if (fields.size() < 6) {
        return std::nullopt;
    }
    const QList<QByteArray> range = fields[0].split('-');
    if (range.size() != 2) {
        return std::nullopt;
    }
    const auto start = hexValue(range[0]);
    const auto end = hexValue(range[1]);
    const auto offset = hexValue(fields[2]);
    if (!start || !end || !offset) {
        return std::nullopt;
    }
    // The split also cut a path that holds spaces, so its pieces are joined again.
    const QByteArray path = fields.mid(5).join(' ');
    return Module{*start, *end, *offset, QFileInfo(QString::fromUtf8(path)).fileName()};
}

QString frameText(quint64 address, const std::vector<Module>& modules) {
    for (const Module& module : modules) {
        if (address >= module.start && address < module.end && !module.name.isEmpty()) {
            // With start 0x7f10 and file offset 0x30, address 0x7f15 becomes "+0x35": the position
            // in the module's file, which does not change with the load address.
            return module.name + QStringLiteral("+0x") +
                   QString::number(address - module.start + module.fileOffset, 16);
        }
    }
    return QStringLiteral("0x") + QString::number(address, 16);
}

} // namespace

QByteArray CrashReportFile::header(const QString& release) {
    // The closing newline matters: the handler writes its "signal " line directly after the
    // header.
    return QByteArray(kMagic) + "\nrelease " + release.toUtf8() + '\n';
}

std::optional<CrashReportFile> CrashReportFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return parse(file.read(kMaxReportBytes));
}

std::optional<CrashReportFile> CrashReportFile::parse(const QByteArray& contents) {
    const QList<QByteArray> lines = contents.split('\n');
    if (lines.isEmpty() || lines.front() != kMagic) {
        return std::nullopt;
    }
    CrashReportFile report;
    std::vector<quint64> addresses;
    std::vector<Module> modules;
    bool inMaps = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (inMaps) {
            if (auto module = parseModule(line)) {
                modules.push_back(*module);
            }
        } else if (line.startsWith("release ")) {
            report.release = QString::fromUtf8(line.mid(8));
        } else if (line.startsWith("signal ")) {
            report.signal = line.mid(7).toInt();
        } else if (line.startsWith("address ")) {
            report.address = hexValue(line.mid(8)).value_or(0);
        } else if (line.startsWith("frame ")) {
            if (auto address = hexValue(line.mid(6))) {
                addresses.push_back(*address);
            }
        } else if (line == "maps") {
            // There is no way back from this state, so the maps must be the last section.
            inMaps = true;
        }
    }
    if (report.signal == 0) {
        return std::nullopt; // the run ended before the handler finished its first lines
    }
    for (quint64 address : addresses) {
        report.frames.push_back(frameText(address, modules));
    }
    return report;
}

QString CrashReportFile::signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace Platform
