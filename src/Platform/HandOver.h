#pragma once

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <type_traits>
#include <utility>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZENTU_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(ZENTU_THREAD_SANITIZER)
#define ZENTU_THREAD_SANITIZER 1
#endif

namespace Platform {

#ifdef ZENTU_THREAD_SANITIZER
namespace HandOverDetail {

// Qt's event queue and its blocking calls are guarded by locks inside Qt (futexes) that the thread
// sanitizer cannot see. Each hand-over passes this mutex instead, so the sanitizer sees what Qt
// guarantees: whatever the caller did before the hand-over happens before the call, and the call
// before whatever a blocked caller does next.
inline void passLock() {
    static std::mutex handOver;
    std::lock_guard pass(handOver);
}

// The call as Qt stores it. Its last move into Qt's storage, its call and its destruction (also
// when the context goes before the call runs) each pass the lock: the captures are made on the
// caller's thread and read and destroyed on the context's.
template <typename Fn>
class TracedCall {
public:
    explicit TracedCall(Fn fn)
        : m_fn(std::move(fn)) {
        passLock();
    }
    TracedCall(TracedCall&& other) noexcept(std::is_nothrow_move_constructible_v<Fn>)
        : m_fn(std::move(other.m_fn)) {
        passLock();
    }
    TracedCall(const TracedCall&) = delete;
    TracedCall& operator=(const TracedCall&) = delete;
    TracedCall& operator=(TracedCall&&) = delete;
    ~TracedCall() { passLock(); } // the captures are destroyed after the body

    void operator()() {
        passLock();
        m_fn();
        passLock();
    }

private:
    Fn m_fn;
};

} // namespace HandOverDetail
#endif

// Hands `fn` to the thread of `context` exactly as QMetaObject::invokeMethod(context, fn, type)
// does: queued onto that thread's event loop, called at once where `type` allows it, or waited for
// with Qt::BlockingQueuedConnection; dropped unrun when `context` is destroyed first. Every call
// that crosses threads through Qt's event loop goes through here (runOnMain too), so that the
// thread sanitizer sees the hand-over. Any thread.
template <typename Fn>
bool invokeOn(QObject* context, Fn&& fn, Qt::ConnectionType type = Qt::AutoConnection) {
#ifdef ZENTU_THREAD_SANITIZER
    using Call = HandOverDetail::TracedCall<std::decay_t<Fn>>;
    const bool invoked = QMetaObject::invokeMethod(context, Call(std::forward<Fn>(fn)), type);
    HandOverDetail::passLock();
    return invoked;
#else
    return QMetaObject::invokeMethod(context, std::forward<Fn>(fn), type);
#endif
}

} // namespace Platform
