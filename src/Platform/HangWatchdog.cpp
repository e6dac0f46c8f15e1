/*
 * A timer on the main thread records the time of its latest tick, and a second thread compares
 * that time with the clock. When the gap passes the threshold, the second thread signals the main
 * thread, waits briefly for the handler to fill the file-level sample buffer, and passes the
 * resolved frames to the callback. Buffer, thread id and signal handler are process-wide, so two
 * watchdogs would share them.
 */
#include "Platform/HangWatchdog.h"

#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

namespace Platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxFrames = 64;
// A real-time signal no library of ours uses; its handler only records return addresses.
int sampleSignal() {
    return SIGRTMIN + 4;
}

void* g_sampleFrames[kMaxFrames];
// -1 means no sample yet; the release store in the handler makes the frames visible to the reader
// that acquires the count.
std::atomic<int> g_sampleCount{-1};
pthread_t g_mainThread;

void onSample(int) {
    const int count = ::backtrace(g_sampleFrames, kMaxFrames);
    g_sampleCount.store(count, std::memory_order_release);
}

QString frameText(void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) != 0 && info.dli_fname != nullptr) {
        // An offset from the load base does not depend on where the module was loaded:
        // 0x7f0000001a2c in a module based at 0x7f0000000000 gives +0x1a2c.
        const quint64 offset = reinterpret_cast<quint64>(address) - reinterpret_cast<quint64>(info.dli_fbase);
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName() + QStringLiteral("+0x") +
               QString::number(offset, 16);
    }
    return QStringLiteral("0x") + QString::number(reinterpret_cast<quint64>(address), 16);
}

} // namespace

HangWatchdog::HangWatchdog(std::chrono::milliseconds threshold, HangReport onHang)
    : m_threshold(threshold)
    , m_onHang(std::move(onHang))
    , m_beat(std::make_unique<QTimer>())
    , m_lastBeat(Clock::now().time_since_epoch().count()) {
    g_mainThread = ::pthread_self();
    void* warmUp[4];
    ::backtrace(warmUp, 4); // loads the unwinder now, not inside the sampling handler
    struct sigaction action {};
    action.sa_handler = onSample;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(sampleSignal(), &action, nullptr);

    // A threshold of 2000 ms beats every 500 ms; the floor of 1 avoids a zero interval, which
    // would fire on every turn of the event loop.
    m_beat->setInterval(std::max<int>(int(threshold.count() / 4), 1));
    QObject::connect(m_beat.get(), &QTimer::timeout,
                     [this] { m_lastBeat.store(Clock::now().time_since_epoch().count()); });
    m_beat->start();
    m_thread = std::thread([this] { watch(); });
}

HangWatchdog::~HangWatchdog() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Waits for a report in progress, so the callback must not wait for the main thread.
    m_thread.join();
    m_beat->stop();
}

void HangWatchdog::watch() {
    const auto period = std::max(m_threshold / 4, std::chrono::milliseconds(1));
    Clock::rep reportedBeat = -1; // the beat after which the current hang was reported
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, period, [this] { return m_stopping; });
        if (m_stopping) {
            break;
        }
        const Clock::rep lastBeat = m_lastBeat.load();
        const auto stuckFor = Clock::now() - Clock::time_point(Clock::duration(lastBeat));
        if (stuckFor <= m_threshold || lastBeat == reportedBeat) {
            continue;
        }
        reportedBeat = lastBeat;
        // Released so that the destructor can set m_stopping during a slow sample or callback.
        lock.unlock();
        std::vector<QString> frames = sampleMainThread();
        m_onHang(std::chrono::duration_cast<std::chrono::milliseconds>(stuckFor), std::move(frames));
        lock.lock();
    }
}

std::vector<QString> HangWatchdog::sampleMainThread() {
    g_sampleCount.store(-1);
    if (::pthread_kill(g_mainThread, sampleSignal()) != 0) {
        return {};
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(200);
    while (g_sampleCount.load(std::memory_order_acquire) < 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // If no sample arrived the count is still -1, the loop below runs zero times and the list
    // stays empty.
    const int count = g_sampleCount.load(std::memory_order_acquire);
    std::vector<QString> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(frameText(g_sampleFrames[i]));
    }
    return frames;
}

} // namespace Platform
