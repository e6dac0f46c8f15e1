#pragma once

// A program that a test starts and stops: started with posix_spawn, which the thread sanitizer's
// runtime survives (QProcess's start does not), so that the tests that need a server, an encoder or
// a probe run under scripts/tsan too. Its standard output and error go to files of its own (read at
// any time; a full pipe can never hold it up); its standard input is a pipe that stays open and
// empty until it ends (a server that ends when its input closes runs as long as it is needed).
// Killed and reaped when the object goes. Used on one thread.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <sys/types.h>

namespace TestSupport {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // For the next start: the folder it starts in, and the environment it gets instead of ours.
    void setWorkingDirectory(const QString& folder) { m_workingDirectory = folder; }
    void setEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }

    // Starts `program` (looked up on PATH when it names no folder) with `arguments`, killing one that
    // still runs first. False when it cannot be started; errorString() says why.
    bool start(const QString& program, const QStringList& arguments);
    // Whether the last start() started it (it may have ended since).
    bool started() const { return m_pid > 0; }
    const QString& errorString() const { return m_error; }

    // Whether it was started and has not ended yet.
    bool running();
    // Waits up to `timeoutMs` (-1: for ever) for it to end; true when it has ended.
    bool waitForFinished(int timeoutMs = 30000);
    // Ends it at once (SIGKILL) and reaps it; nothing when it does not run.
    void kill();
    // Asks it to end (SIGTERM), so that it can clean up, and kills it when it has not ended within
    // `timeoutMs`; reaped either way.
    void terminate(int timeoutMs = 5000);
    // Its exit status once it has exited by itself; -1 while it runs or when a signal ended it.
    int exitCode();
    // Whether a signal ended it (a kill(), a crash).
    bool endedBySignal();

    // Runs `program` to its end (killed after `timeoutMs`), as a command line would; its exit status,
    // or -1 when it could not start, did not end in time or a signal ended it.
    static int execute(const QString& program, const QStringList& arguments, int timeoutMs = 30000);

    // What it has written since the last call of the same.
    QByteArray readAllStandardOutput() { return readNew(m_outputPath, m_outputRead); }
    QByteArray readAllStandardError() { return readNew(m_errorPath, m_errorRead); }

private:
    static QByteArray readNew(const QString& path, qint64& offset);
    void reap(bool block);

    QString m_workingDirectory;
    std::optional<QProcessEnvironment> m_environment;
    std::unique_ptr<QTemporaryDir> m_outputs;
    QString m_outputPath;
    QString m_errorPath;
    qint64 m_outputRead = 0;
    qint64 m_errorRead = 0;
    QString m_error;
    pid_t m_pid = -1; // while it runs or has not been reaped
    int m_input = -1; // our end of its standard input
    std::optional<int> m_status;
};

} // namespace TestSupport
