#pragma once

#include "Platform/Media/Player.h" // complete, so the weak pointer below compares and converts anywhere
#include "Shared/LinkStatus.h"

#include <QPointer>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform::Media {
class PreviewSurface;
class SampleBuffer;
} // namespace Platform::Media

// The source's own low-latency picture, which the player shows while it is pinned to the live edge:
// pushed frames (a camera, a network camera) or a player of its own (a stream). One of the two.
// The player belongs to the source and dies with it: a view holds it only weakly, and the capture
// withdraws the preview from the view before it stops or drops the source.
struct LivePreview {
    std::shared_ptr<Platform::Media::PreviewSurface> surface;
    QPointer<Platform::Media::Player> player; // null once the source's player is gone

    bool isEmpty() const { return !surface && player.isNull(); }
};

// A function that one thread installs while another may be calling it: the coordinator sets a
// running source's callbacks on the main thread while the source calls them from its own threads.
// Setting and calling take a lock; the call itself runs outside it, on a reference of its own, so
// a function replaced meanwhile finishes its call and is released after it.
template <typename Signature>
class SharedFunction {
public:
    using Function = std::function<Signature>;

    SharedFunction() = default;
    SharedFunction(const SharedFunction&) = delete;
    SharedFunction& operator=(const SharedFunction&) = delete;

    void set(Function function) {
        auto installed = function ? std::make_shared<const Function>(std::move(function)) : nullptr;
        std::lock_guard lock(m_lock);
        m_function.swap(installed); // the one replaced is released outside the lock
    }
    std::shared_ptr<const Function> current() const {
        std::lock_guard lock(m_lock);
        return m_function;
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<const Function> m_function;
};

// A callback installed and called that way.
template <typename... Args>
class SharedCallback {
public:
    using Function = std::function<void(Args...)>;

    SharedCallback& operator=(Function function) {
        m_function.set(std::move(function));
        return *this;
    }
    SharedCallback& operator=(std::nullptr_t) { return *this = Function(); }

    explicit operator bool() const { return m_function.current() != nullptr; }
    // Calls the installed callback, if any.
    void operator()(Args... args) const {
        if (const auto function = m_function.current())
            (*function)(std::forward<Args>(args)...);
    }
    // A copy of the installed callback (empty when none).
    Function function() const {
        const auto function = m_function.current();
        return function ? *function : Function();
    }

private:
    SharedFunction<void(Args...)> m_function;
};

// A provider installed and asked that way; without one it gives nothing.
template <typename Value>
class SharedProvider {
public:
    using Function = std::function<std::optional<Value>()>;

    SharedProvider& operator=(Function function) {
        m_function.set(std::move(function));
        return *this;
    }
    std::optional<Value> operator()() const {
        const auto function = m_function.current();
        return function ? (*function)() : std::nullopt;
    }

private:
    SharedFunction<std::optional<Value>()> m_function;
};

// A running capture: a camera, a network camera or a stream. The live-capture coordinator drives
// every source only through these members, sets the callbacks and the provider once after the start and never
// reads them back. Members are read on the main thread unless said otherwise.
class LiveCaptureSource {
public:
    virtual ~LiveCaptureSource() = default;

    // Every decoded or captured picture, host-clock timed, on the source's own thread. May be set
    // while the source runs.
    SharedCallback<const Platform::Media::SampleBuffer&> onVideoSample;
    // Sound, host-clock timed, on the source's own thread; set only when the recording has sound.
    SharedCallback<const Platform::Media::SampleBuffer&> onAudioSample;
    // The running source failed, with the text a user sees; any thread (the coordinator moves it to
    // the main thread).
    SharedCallback<const QString&> onRuntimeError;
    // The host-clock seconds up to which the recording holds pictures, the black of an outage fill
    // included (none when unknown): a source that replaces another in the same capture passes over
    // what the stream sent meanwhile where the recording already holds its time. Set with the
    // callbacks; asked on the source's own threads.
    SharedProvider<double> recordedUntilProvider;

    virtual LivePreview displayLayer() const = 0;
    // The picture size in pixels, known once the start succeeded; below 1 when still unknown.
    virtual int outputWidth() const = 0;
    virtual int outputHeight() const = 0;
    // Attaches the source to its preview when the picture is first shown.
    virtual void connectPreviewForDisplay() {}
    virtual void stop() = 0;
    virtual void setLiveAudioMuted(bool muted) = 0;
    // How far the source's own picture runs behind real time, in seconds.
    virtual double previewDelaySeconds() const { return 0.0; }
    // When the source last received data (host-clock seconds), absent when it does not know.
    virtual std::optional<double> lastSourceProgressAt() const { return std::nullopt; }
    virtual LinkStatus linkStatus() const { return LinkStatus::quiet(); }
    // The restarts of the source's stream it followed, and the seconds of game the stream sent
    // just before one that could not be taken: the stream's doing, not the link's nor an outage.
    // Any thread.
    struct Restarts {
        int count = 0;
        double unrecordedSeconds = 0;

        Restarts& operator+=(const Restarts& more) {
            count += more.count;
            unrecordedSeconds += more.unrecordedSeconds;
            return *this;
        }
    };
    virtual Restarts restarts() const { return {}; }
    // The footage of its stream that never reached the recording, by why: the link could not bring
    // it in time (segments that left the list before they could be fetched, or whose download failed
    // on the way), the stream's server failed to send it (it answered with an error, refused or reset
    // the connection, or took the request and never answered), the server could not be reached (no
    // connection to it was ever made: the link, or the server's host), or it came with nothing in it
    // to record. Any thread.
    struct Unfetched {
        struct Count {
            int segments = 0;
            double seconds = 0;
            Count& operator+=(const Count& more) {
                segments += more.segments;
                seconds += more.seconds;
                return *this;
            }
            // Never below nothing.
            Count& operator-=(const Count& less) {
                segments = std::max(0, segments - less.segments);
                seconds = std::max(0.0, seconds - less.seconds);
                return *this;
            }
        };
        Count tooSlow, serverFailed, empty, unreached;

        Unfetched& operator+=(const Unfetched& more) {
            tooSlow += more.tooSlow;
            serverFailed += more.serverFailed;
            empty += more.empty;
            unreached += more.unreached;
            return *this;
        }
        Unfetched& operator-=(const Unfetched& less) {
            tooSlow -= less.tooSlow;
            serverFailed -= less.serverFailed;
            empty -= less.empty;
            unreached -= less.unreached;
            return *this;
        }
        int segments() const {
            return tooSlow.segments + serverFailed.segments + empty.segments + unreached.segments;
        }
        double seconds() const {
            return tooSlow.seconds + serverFailed.seconds + empty.seconds + unreached.seconds;
        }
    };
    virtual Unfetched unfetched() const { return {}; }
    // What the source has recorded of its stream, for a source that replaces it in the same capture
    // (a reconnect) to record none of it again; none where nothing can be taken twice. Only the kind
    // of source that made it reads what it holds.
    class Held {
    public:
        virtual ~Held() = default;
    };
    virtual std::shared_ptr<const Held> held() const { return nullptr; }
    // How far the picture has drifted from the live edge, in seconds.
    virtual double pictureDriftSeconds() const { return 0.0; }
    // Starts a jump of the picture to the live edge: the drift it is to close, or nothing when it
    // does not jump. `whenDone` is told that drift (main thread) once the jump ended, with whether
    // the picture got there (a jump that found no picture there closed nothing) and, when it did not,
    // why in a few words a user reads (empty: it found no picture there). A source whose picture can
    // drift tells a press that makes no jump too, at once: as landed when the picture is as live as
    // its stream runs, as not landed (with why) when the stream brings nothing newer.
    using SnapDone = std::function<void(double drift, bool landed, const QString& why)>;
    virtual std::optional<double> snapPictureToLiveEdge(SnapDone whenDone = {}) {
        (void)whenDone;
        return std::nullopt;
    }
};
