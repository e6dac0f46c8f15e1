/*
 * Runs one child at a time through posix_spawn and keeps its process id, its wait status and our
 * end of its input pipe in step. start() clears the last run, sets up the files, pipe and signals,
 * and spawns. After that, each question about the child goes through reap(), the one place that
 * collects the status and closes the pipe. A set process id with no status therefore means the
 * child still runs, and that pair is what kill(), terminate() and waitForFinished() rely on.
 */
#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TestSupport {
namespace {

// The NUL-terminated array a spawn takes, over `texts`.
class CStrings {
public:
    explicit CStrings(const QList<QByteArray>& texts)
        : m_texts(texts) {
        // The pointers go into this object's own copies, so they hold as long as it lives and
        // m_texts stays untouched.
        for (QByteArray& text : m_texts)
            m_pointers.push_back(text.data());
        // Two arguments give three pointers; the null is how the spawn finds the end.
        m_pointers.push_back(nullptr);
    }
    char** data() { return m_pointers.data(); }

private:
    QList<QByteArray> m_texts;
    std::vector<char*> m_pointers;
};

} // namespace

bool ChildProcess::start(const QString& program, const QStringList& arguments) {
    // Must come before the resets: it needs the old process id to reap the child and close its
    // pipe.
    kill();
    m_pid = -1;
    m_status.reset();
    m_error.clear();
    m_outputs = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zentu-child-XXXXXX"));
    if (!m_outputs->isValid()) {
        m_error = QStringLiteral("no folder for the output of ") + program;
        return false;
    }
    m_outputPath = m_outputs->filePath(QStringLiteral("stdout"));
    m_errorPath = m_outputs->filePath(QStringLiteral("stderr"));
    m_outputRead = 0;
    m_errorRead = 0;

    QList<QByteArray> argumentTexts{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        argumentTexts.append(argument.toLocal8Bit());
    CStrings argv(argumentTexts);
    // Declared out here because the spawn below reads its pointers; inside the if they would
    // dangle.
    std::optional<CStrings> envp;
    if (m_environment) {
        QList<QByteArray> variables;
        for (const QString& variable : m_environment->toStringList())
            variables.append(variable.toLocal8Bit());
        envp.emplace(variables);
    }
    const QByteArray outputPath = QFile::encodeName(m_outputPath);
    const QByteArray errorPath = QFile::encodeName(m_errorPath);
    const QByteArray folder = QFile::encodeName(m_workingDirectory);

    int input[2] = {-1, -1};
    // Close-on-exec keeps our write end out of this child and later ones; a copy held there would
    // stop the input from ever reaching its end. The duplicate made on descriptor 0 does not carry
    // the flag.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("no pipe for the input of ") + program;
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order added and before the program is loaded, so a relative program
    // path with a slash is resolved from this folder.
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    // Every signal as a new program has it: none blocked, none ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags the mask and the default set above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    char** environment = envp ? envp->data() : environ;
    const int failed =
        program.contains(QLatin1Char('/'))
            ? posix_spawn(&pid, argv.data()[0], &actions, &attributes, argv.data(), environment)
            : posix_spawnp(&pid, argv.data()[0], &actions, &attributes, argv.data(), environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    // posix_spawn returns the error number itself, so strerror takes this value and not errno.
    if (failed != 0) {
        ::close(input[1]);
        m_error =
            program + QStringLiteral(" did not start: ") + QString::fromLocal8Bit(std::strerror(failed));
        return false;
    }
    m_pid = pid;
    m_input = input[1];
    return true;
}

// Does nothing once a status is stored, so a process id is never waited for twice.
void ChildProcess::reap(bool block) {
    if (m_pid <= 0 || m_status)
        return;
    int status = 0;
    pid_t done = -1;
    // Without blocking, waitpid gives 0 while the child runs, which matches neither case below and
    // leaves the status empty. A wait cut short by a signal is repeated.
    do
        done = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == m_pid)
        m_status = status;
    else if (done < 0)
        m_status = -1; // not ours to wait for any more
    if (m_status && m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
}

bool ChildProcess::running() {
    reap(false);
    return m_pid > 0 && !m_status;
}

bool ChildProcess::waitForFinished(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    while (running()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    // False when nothing was started: the loop ends at once then too, with the process id still
    // -1.
    return m_pid > 0;
}

void ChildProcess::kill() {
    // This check also reaps a child that has just ended, so the signal cannot go to a number the
    // system has since given to another process.
    if (!running())
        return;
    ::kill(m_pid, SIGKILL);
    reap(true);
}

void ChildProcess::terminate(int timeoutMs) {
    if (!running())
        return;
    ::kill(m_pid, SIGTERM);
    if (!waitForFinished(timeoutMs))
        kill();
}

int ChildProcess::exitCode() {
    reap(false);
    // After exit(3) this gives 3. The stored -1 of a failed wait counts as neither an exit nor a
    // signal.
    return m_status && WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : -1;
}

bool ChildProcess::endedBySignal() {
    reap(false);
    return m_status && WIFSIGNALED(*m_status);
}

int ChildProcess::execute(const QString& program, const QStringList& arguments, int timeoutMs) {
    ChildProcess process;
    if (!process.start(program, arguments) || !process.waitForFinished(timeoutMs))
        return -1; // one that still runs is killed as it goes
    return process.exitCode();
}

// Opens the file afresh and continues at `offset`: after 10 bytes read and 5 more written, the
// next call returns those 5 and leaves the offset at 15. On failure the offset stays put, so
// nothing is skipped.
QByteArray ChildProcess::readNew(const QString& path, qint64& offset) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    const QByteArray bytes = file.readAll();
    offset += bytes.size();
    return bytes;
}

} // namespace TestSupport
