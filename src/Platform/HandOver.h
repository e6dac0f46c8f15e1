#pragma once

#include <QMetaObject>
#include <QObject>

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

#ifdef ZENTU_THREAD_SANITIZER
#include <QThread>

#include <atomic>

#include <sanitizer/tsan_interface.h>
#endif

namespace Platform {

#ifdef ZENTU_THREAD_SANITIZER
namespace HandOverDetail {

// Qt's event queue and its blocking calls are guarded by locks inside Qt (futexes) that the thread
// sanitizer cannot see: one lock per receiving thread, taken when an event is posted to that thread
// and when the thread takes its events. Each hand-over passes a door of the receiving thread in the
// sanitizer's view instead (an acquire and a release on the address of its QThread, as taking and
// giving back that lock would be), so the sanitizer sees what Qt guarantees and no more: whatever
// the caller did before the hand-over happens before the call, and the call before whatever a
// blocked caller does next, while two threads that hand over to different threads stay unordered.
inline void* doorOf(QThread* thread) {
    static char noThread; // a context whose thread has ended
    return thread ? static_cast<void*>(thread) : static_cast<void*>(&noThread);
}

inline void pass(void* door) {
    __tsan_acquire(door);
    __tsan_release(door);
}

// The door of the thread that invokeOn is handing over to on this thread, while it does (the
// caller's side); null otherwise.
inline thread_local void* handingOverTo = nullptr;

class HandingOver {
public:
    explicit HandingOver(void* door)
        : m_previous(std::exchange(handingOverTo, door)) {}
    ~HandingOver() { handingOverTo = m_previous; }
    HandingOver(const HandingOver&) = delete;
    HandingOver& operator=(const HandingOver&) = delete;

private:
    void* m_previous;
};

// The call as Qt stores it. Made and moved into Qt's storage on the caller's thread inside invokeOn,
// before Qt posts it: each step passes the receiving thread's door, as posting takes that thread's
// lock. Called on the receiving thread (or at once on the caller's), passing its door before and
// after. Destroyed where Qt lets go of it last: on the receiving thread, after the call or when the
// context goes first, passing that thread's door; or on the caller's, after the call (Qt's count of
// the call's owners orders the two), passing the door of the thread it was handed to. The copies
// left behind by the moves pass nothing: they only ever lived on the caller's thread. What the
// receiving side reads of the call is read only once it has passed.
template <typename Fn>
class TracedCall {
public:
    explicit TracedCall(Fn fn)
        : m_fn(std::move(fn)) {
        pass(handingOverTo);
    }
    TracedCall(TracedCall&& other) noexcept(std::is_nothrow_move_constructible_v<Fn>)
        : m_fn(std::move(other.m_fn)) {
        other.m_movedFrom = true;
        pass(handingOverTo);
    }
    TracedCall(const TracedCall&) = delete;
    TracedCall& operator=(const TracedCall&) = delete;
    TracedCall& operator=(TracedCall&&) = delete;
    ~TracedCall() { // the captures are destroyed after the body
        if (!handingOverTo)
            pass(doorOf(QThread::currentThread()));
        else if (!m_movedFrom)
            pass(handingOverTo);
    }

    // On the receiving thread (or at once on the caller's), which hands over nothing meanwhile.
    void operator()() {
        void* door = doorOf(QThread::currentThread());
        pass(door);
        {
            const HandingOver none(nullptr);
            m_fn();
        }
        pass(door);
    }

private:
    Fn m_fn;
    bool m_movedFrom = false;
};

// A slot whose captures Qt may let go of on a thread of its own: where Qt's threads connect to the
// same sender (a network reply and Qt's HTTP thread), that thread cleans the sender's connections,
// ours among them, under the lock Qt keeps for that sender's connections. The captures pass the
// sender's door (an acquire and a release on its address) when made, moved and let go, as that
// lock orders them, and each call releases it as it ends: with the other slots of the same sender
// and no others, so that two downloads, each with replies of its own, are still checked against
// each other. Qt lets go of a sender's slots before the sender's memory goes, and the sanitizer
// forgets a door with the memory at its address: a sender made later at the same address begins
// with a door of its own.
template <typename Fn>
class ReleasedAnywhere {
public:
    ReleasedAnywhere(const QObject* sender, Fn fn)
        : m_fn(std::move(fn)) {
        setDoor(const_cast<QObject*>(sender));
        pass(door());
    }
    ReleasedAnywhere(ReleasedAnywhere&& other) noexcept(std::is_nothrow_move_constructible_v<Fn>)
        : m_fn(std::move(other.m_fn)) {
        setDoor(other.door());
        pass(door());
    }
    ReleasedAnywhere(const ReleasedAnywhere&) = delete;
    ReleasedAnywhere& operator=(const ReleasedAnywhere&) = delete;
    ReleasedAnywhere& operator=(ReleasedAnywhere&&) = delete;
    ~ReleasedAnywhere() { pass(door()); } // the captures are destroyed after the body

    // Qt holds the slot while it calls it (a count of its owners) and lets go of it only after the
    // last owner: the end of each call comes before the letting go.
    void operator()() {
        m_fn();
        __tsan_release(door());
    }

private:
    // Which door to pass is read before it is passed, where Qt reads the slot under its lock: an
    // atomic, never racing with its making.
    void* door() { return std::atomic_ref(m_door).load(std::memory_order_relaxed); }
    void setDoor(void* door) { std::atomic_ref(m_door).store(door, std::memory_order_relaxed); }

    void* m_door; // only through door() and setDoor()
    Fn m_fn;
};

} // namespace HandOverDetail
#endif

// The slot `fn` (no arguments) for a connection to `sender` (not null) where Qt's own threads
// connect to that sender as well (a network reply): Qt may let go of its captures on such a thread.
// Under the thread sanitizer it is wrapped so that the sanitizer sees the order Qt's lock of that
// sender's connections gives, between the slots of that sender only; otherwise it is `fn` itself.
template <typename Fn>
auto releasedAnywhere([[maybe_unused]] const QObject* sender, Fn fn) {
#ifdef ZENTU_THREAD_SANITIZER
    return HandOverDetail::ReleasedAnywhere<Fn>(sender, std::move(fn));
#else
    return fn;
#endif
}

// Hands `fn` to the thread of `context` exactly as QMetaObject::invokeMethod(context, fn, type)
// does: queued onto that thread's event loop, called at once where `type` allows it, or waited for
// with Qt::BlockingQueuedConnection; dropped unrun when `context` is destroyed first. Every call
// that crosses threads through Qt's event loop goes through here (runOnMain too), so that the
// thread sanitizer sees the hand-over. Any thread.
template <typename Fn>
bool invokeOn(QObject* context, Fn&& fn, Qt::ConnectionType type = Qt::AutoConnection) {
#ifdef ZENTU_THREAD_SANITIZER
    using Call = HandOverDetail::TracedCall<std::decay_t<Fn>>;
    void* door = HandOverDetail::doorOf(context ? context->thread() : nullptr);
    const HandOverDetail::HandingOver handingOver(door);
    const bool invoked = QMetaObject::invokeMethod(context, Call(std::forward<Fn>(fn)), type);
    if (type == Qt::BlockingQueuedConnection)
        HandOverDetail::pass(door); // what the call did is the caller's to read now
    return invoked;
#else
    return QMetaObject::invokeMethod(context, std::forward<Fn>(fn), type);
#endif
}

} // namespace Platform
