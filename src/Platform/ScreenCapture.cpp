/*
 * Builds pictures of a window's content rectangle on a capture thread and hands them to a
 * callback. start() opens the X connection, fixes the output size and launches run(), which then
 * has the connection to itself until stop() has joined it. For a picture, run() takes over a
 * changed layout, asks for the stacking order and positions, draws the listed windows bottom
 * first, adds the pointer and scales when the sizes differ. The layout passes between threads
 * under a mutex, while the stop flag and the picture count are atomic.
 */
#include "Platform/ScreenCapture.h"

#include "Platform/Log.h"

#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace Platform {
namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they must go to free() and
// not to delete.
template <typename Reply>
struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// A view of pixels at four bytes each that owns nothing. The memory belongs to the frame or to
// run()'s canvas and must outlive the view.
struct Bgra {
    std::uint8_t* data = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
};

// Copies (opaque windows) or blends (32-bit windows, premultiplied) `rows` of `source` into `target`.
void composeRows(const std::uint8_t* source, int sourceStride, Bgra target, int x, int y, int width,
                 int height, bool blend) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* in = source + static_cast<std::ptrdiff_t>(row) * sourceStride;
        std::uint8_t* out = target.data + static_cast<std::ptrdiff_t>(y + row) * target.stride + x * 4;
        if (!blend) {
            std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
            continue;
        }
        // The source colour already contains its alpha, so only the target is weighted. With alpha
        // 128, source 100 and target 200, the result is 100 + 200 * 127 / 255 = 199. The target's
        // fourth byte stays as it was.
        for (int column = 0; column < width; ++column, in += 4, out += 4) {
            const int alpha = in[3];
            for (int channel = 0; channel < 3; ++channel)
                out[channel] = static_cast<std::uint8_t>(in[channel] + out[channel] * (255 - alpha) / 255);
        }
    }
}

} // namespace

// The capture thread's own X connection and what it keeps between pictures.
class ScreenCapture::Connection {
public:
    // The segment goes first because detaching it sends a request over the connection.
    ~Connection() {
        detachSegment();
        if (m_connection)
            xcb_disconnect(m_connection);
        sws_freeContext(m_scaler);
    }

    bool open(const QByteArray& display, QString* error) {
        int screenNumber = 0;
        // xcb_connect() reports failure through an object in an error state, not through null.
        // That object must be disconnected too, which the destructor does.
        m_connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
        if (!m_connection || xcb_connection_has_error(m_connection)) {
            *error = QStringLiteral("Screen recording needs an X11 display, and none could be reached.");
            return false;
        }
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        // The display string may name a screen. The walk ends early when the number lies past the
        // last screen, and rem is then 0.
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem) {
            *error = QStringLiteral("Screen recording found no screen on the X11 display.");
            return false;
        }
        m_root = screens.data->root;
        // Both extensions expect the client to state its version before other requests. Composite
        // 0.2 is the version that brought the naming of window pixmaps, on which draw() depends.
        auto composite = ReplyPtr<xcb_composite_query_version_reply_t>(xcb_composite_query_version_reply(
            m_connection, xcb_composite_query_version(m_connection, 0, 2), nullptr));
        auto fixes = ReplyPtr<xcb_xfixes_query_version_reply_t>(xcb_xfixes_query_version_reply(
            m_connection, xcb_xfixes_query_version(m_connection, 4, 0), nullptr));
        if (!composite || composite->minor_version < 2) {
            *error = QStringLiteral(
                "Screen recording needs the X11 Composite extension, which this display lacks.");
            return false;
        }
        if (!fixes) {
            *error =
                QStringLiteral("Screen recording needs the X11 XFixes extension, which this display lacks.");
            return false;
        }
        auto shm = ReplyPtr<xcb_shm_query_version_reply_t>(
            xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr));
        m_sharedMemory = shm != nullptr; // without it, pictures are read over the connection (slower)
        return true;
    }

    bool broken() const { return xcb_connection_has_error(m_connection) != 0; }

    void redirect(const std::vector<std::uint32_t>& windows) {
        for (std::uint32_t window : windows) {
            // The set lets a window be redirected once, though run() passes the whole list at each
            // layout change. A window that leaves the list stays redirected until the connection
            // closes.
            if (m_redirected.insert(window).second)
                xcb_composite_redirect_window(m_connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        }
        // xcb only buffers requests, so the flush sends them without waiting for a later reply.
        xcb_flush(m_connection);
    }

    // The windows in the root window's stacking order, bottom first; windows gone are left out.
    std::vector<std::uint32_t> stacked(const std::vector<std::uint32_t>& windows) {
        auto tree = ReplyPtr<xcb_query_tree_reply_t>(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::map<std::uint32_t, int> order;
        for (int i = 0; i < count; ++i)
            order[children[i]] = i;
        std::vector<std::pair<int, std::uint32_t>> ranked;
        for (std::uint32_t window : windows) {
            // A window manager often puts a window inside a frame of its own. The root's children
            // then list the frame and not the window, so the rank is looked up by the top-level
            // ancestor.
            const std::uint32_t topLevel = topLevelOf(window);
            const auto found = order.find(topLevel);
            if (found != order.end())
                ranked.emplace_back(found->second, window);
        }
        // Windows under the same top-level ancestor have equal ranks, and the stable sort keeps
        // them in the caller's order.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::uint32_t> result;
        for (const auto& entry : ranked)
            result.push_back(entry.second);
        return result;
    }

    struct Placed {
        QRect rect; // device pixels, root coordinates
        int depth = 24;
    };

    std::optional<Placed> place(std::uint32_t window) {
        auto attributes = ReplyPtr<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        // Viewable means that the window and its ancestors are mapped. A minimised window commonly
        // fails this, and so does one that no longer exists; exists() tells the two apart.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return std::nullopt;
        auto geometry = ReplyPtr<xcb_get_geometry_reply_t>(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        // The geometry reply gives a position relative to the parent, which may be a frame, so the
        // window's own origin is translated to root coordinates instead.
        auto origin = ReplyPtr<xcb_translate_coordinates_reply_t>(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
        if (!geometry || !origin)
            return std::nullopt;
        return Placed{QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
                      geometry->depth};
    }

    // Draws the part of `window` (at `placed`) that lies in `area` onto `canvas` (which shows `area`).
    void draw(std::uint32_t window, const Placed& placed, const QRect& area, Bgra canvas) {
        const QRect part = placed.rect.intersected(area);
        if (part.isEmpty())
            return;
        // The name refers to the window's off-screen contents, which are complete even where other
        // windows cover it. The server allocates a new pixmap when the window is resized or mapped
        // again, so the name is taken afresh for each drawing.
        const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
        xcb_composite_name_window_pixmap(m_connection, window, pixmap);
        // The offset inside the window's pixmap. For a window at (100, 50) and an area starting at
        // (300, 100) within it, reading starts at (200, 50) and drawing at (0, 0) of the canvas.
        const int x = part.x() - placed.rect.x();
        const int y = part.y() - placed.rect.y();
        const std::uint8_t* pixels = nullptr;
        int stride = part.width() * 4;
        ReplyPtr<xcb_get_image_reply_t> plain;
        if (m_sharedMemory && ensureSegment(static_cast<std::size_t>(part.width()) * part.height() * 4)) {
            // The server answers after it has written the pixels, so waiting for the reply also
            // makes the segment ready to read. If the request fails, the window is left out of
            // this picture.
            auto reply = ReplyPtr<xcb_shm_get_image_reply_t>(xcb_shm_get_image_reply(
                m_connection,
                xcb_shm_get_image(m_connection, pixmap, static_cast<std::int16_t>(x),
                                  static_cast<std::int16_t>(y), static_cast<std::uint16_t>(part.width()),
                                  static_cast<std::uint16_t>(part.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                  m_segment, 0),
                nullptr));
            if (reply)
                pixels = m_segmentAddress;
        } else {
            plain.reset(xcb_get_image_reply(
                m_connection,
                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(y), static_cast<std::uint16_t>(part.width()),
                              static_cast<std::uint16_t>(part.height()), ~0u),
                nullptr));
            // Shorter data than four bytes a pixel would be read past its end by composeRows(), so
            // it is not used.
            if (plain && xcb_get_image_data_length(plain.get()) >= part.width() * part.height() * 4)
                pixels = xcb_get_image_data(plain.get());
        }
        // Freed ahead of the early return below, or failed reads would pile up pixmaps on the
        // server. The pixels are already in client memory.
        xcb_free_pixmap(m_connection, pixmap);
        if (!pixels)
            return;
        composeRows(pixels, stride, canvas, part.x() - area.x(), part.y() - area.y(), part.width(),
                    part.height(), placed.depth == 32);
    }

    // The pointer, where it is, over `canvas` (which shows `area`).
    void drawPointer(const QRect& area, Bgra canvas) {
        auto cursor = ReplyPtr<xcb_xfixes_get_cursor_image_reply_t>(xcb_xfixes_get_cursor_image_reply(
            m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr));
        if (!cursor || cursor->width == 0 || cursor->height == 0)
            return;
        const std::uint32_t* image = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
        // The reported position is that of the hot spot. A pointer at (500, 300) with hot spot (4,
        // 2) has its image start at (496, 298). Without overlap with the area, the intersection is
        // empty and the loops do not run.
        const QRect placed(cursor->x - cursor->xhot, cursor->y - cursor->yhot, cursor->width, cursor->height);
        const QRect part = placed.intersected(area);
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                const std::uint32_t argb = image[(y - placed.y()) * cursor->width + (x - placed.x())];
                const int alpha = static_cast<int>(argb >> 24);
                if (alpha == 0)
                    continue;
                std::uint8_t* out = canvas.data + static_cast<std::ptrdiff_t>(y - area.y()) * canvas.stride +
                                    (x - area.x()) * 4;
                // The lowest byte of the ARGB value is blue, so this order matches the canvas
                // bytes. The colours are premultiplied and blend as in composeRows().
                const std::uint8_t premultiplied[3] = {static_cast<std::uint8_t>(argb & 0xff),
                                                       static_cast<std::uint8_t>((argb >> 8) & 0xff),
                                                       static_cast<std::uint8_t>((argb >> 16) & 0xff)};
                for (int channel = 0; channel < 3; ++channel)
                    out[channel] = static_cast<std::uint8_t>(premultiplied[channel] +
                                                             out[channel] * (255 - alpha) / 255);
            }
        }
    }

    // Scales `source` (BGRA) into `target` at `where`.
    bool scale(Bgra source, Bgra target, const QRect& where) {
        // The cached context is reused while sizes and formats stay the same. Otherwise the old
        // one is freed and another returned, so the member must take the result.
        m_scaler =
            sws_getCachedContext(m_scaler, source.width, source.height, AV_PIX_FMT_BGRA, where.width(),
                                 where.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_scaler)
            return false;
        const std::uint8_t* in[4] = {source.data, nullptr, nullptr, nullptr};
        const int inStride[4] = {source.stride, 0, 0, 0};
        std::uint8_t* out[4] = {target.data + static_cast<std::ptrdiff_t>(where.y()) * target.stride +
                                    where.x() * 4,
                                nullptr, nullptr, nullptr};
        const int outStride[4] = {target.stride, 0, 0, 0};
        sws_scale(m_scaler, in, inStride, 0, source.height, out, outStride);
        return true;
    }

    // Called at a layout change, so that windows which have gained another parent since are looked
    // up again.
    void forgetTopLevels() { m_topLevels.clear(); }

    bool exists(std::uint32_t window) {
        auto attributes = ReplyPtr<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return attributes != nullptr;
    }

private:
    // Climbs from parent to parent until the next one is the root, for at most 64 levels. A failed
    // query gives 0 and is not cached; stacked() finds no such child of the root and leaves the
    // window out.
    std::uint32_t topLevelOf(std::uint32_t window) {
        if (const auto found = m_topLevels.find(window); found != m_topLevels.end())
            return found->second;
        std::uint32_t current = window;
        for (int depth = 0; depth < 64; ++depth) {
            auto tree = ReplyPtr<xcb_query_tree_reply_t>(
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, current), nullptr));
            if (!tree)
                return 0;
            if (tree->parent == m_root || tree->parent == XCB_WINDOW_NONE)
                break;
            current = tree->parent;
        }
        m_topLevels[window] = current;
        return current;
    }

    bool ensureSegment(std::size_t bytes) {
        // The segment only grows. One made for 1280 x 720 pixels holds 3,686,400 bytes and also
        // serves smaller windows, with the image written from its start.
        if (m_segmentAddress && m_segmentSize >= bytes)
            return true;
        detachSegment();
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) {
            // Holds for the rest of the connection: later draws go straight to xcb_get_image() and
            // do not retry.
            m_sharedMemory = false;
            return false;
        }
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            m_sharedMemory = false;
            return false;
        }
        m_segment = xcb_generate_id(m_connection);
        // The checked request waits for the server's verdict. Only then may the segment be marked
        // for removal, since the server attaches it by its id.
        xcb_generic_error_t* failure =
            xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, m_segment, id, 0));
        shmctl(id, IPC_RMID, nullptr); // gone once both sides detach
        if (failure) {
            std::free(failure);
            shmdt(address);
            m_sharedMemory = false; // a display on another machine: read over the connection
            return false;
        }
        m_segmentAddress = static_cast<std::uint8_t*>(address);
        m_segmentSize = bytes;
        return true;
    }

    void detachSegment() {
        // The address is set only after both sides have attached, so it also tells whether there
        // is anything to undo.
        if (!m_segmentAddress)
            return;
        // A broken connection can carry no request, but the local mapping still has to be
        // released.
        if (m_connection && !xcb_connection_has_error(m_connection))
            xcb_shm_detach(m_connection, m_segment);
        shmdt(m_segmentAddress);
        m_segmentAddress = nullptr;
        m_segmentSize = 0;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_sharedMemory = false;
    xcb_shm_seg_t m_segment = 0;
    std::uint8_t* m_segmentAddress = nullptr;
    std::size_t m_segmentSize = 0;
    std::set<std::uint32_t> m_redirected;
    std::map<std::uint32_t, std::uint32_t> m_topLevels;
    SwsContext* m_scaler = nullptr;
};

ScreenCapture::ScreenCapture() = default;

ScreenCapture::~ScreenCapture() {
    // The thread uses the members, and destroying a std::thread that is still joinable would
    // terminate the program.
    stop();
}

QSize ScreenCapture::outputSizeFor(const QRect& contentRect) {
    // The lower bound covers tiny rectangles: a width of 1 gives 1 - 1 = 0 and becomes 2.
    const int width = std::max(2, contentRect.width() - contentRect.width() % 2);
    const int height = std::max(2, contentRect.height() - contentRect.height() % 2);
    return QSize(width, height);
}

QRect ScreenCapture::fittedRect(QSize source, QSize output) {
    if (source.isEmpty() || output.isEmpty())
        return QRect(QPoint(0, 0), output);
    const QSize fitted = source.scaled(output, Qt::KeepAspectRatio);
    // Integer scaling can round a side down to 0. A source of 5000 x 1 in 1280 x 720 gives 1280 x
    // 0, which becomes 1280 x 1 at y = 359. A square source gives 720 x 720 at x = 280.
    const int width = std::max(1, fitted.width());
    const int height = std::max(1, fitted.height());
    return QRect((output.width() - width) / 2, (output.height() - height) / 2, width, height);
}

std::optional<QSize> ScreenCapture::start(const Layout& layout, const QByteArray& display, QString* error) {
    QString ignored;
    QString& reason = error ? *error : ignored;
    // After run() has ended by itself the thread is still joinable, so a new start needs stop()
    // first.
    if (m_thread.joinable()) {
        reason = QStringLiteral("The screen capture is already running.");
        return std::nullopt;
    }
    if (layout.window == 0 || layout.contentRect.width() < 2 || layout.contentRect.height() < 2) {
        reason = QStringLiteral("The window to record has no visible content.");
        return std::nullopt;
    }
    auto connection = std::make_unique<Connection>();
    if (!connection->open(display, &reason))
        return std::nullopt;
    // Moved into the member only once open() has succeeded, so a failed start leaves no connection
    // behind.
    m_connection = std::move(connection);
    m_outputSize = outputSizeFor(layout.contentRect);
    {
        std::lock_guard lock(m_layoutMutex);
        m_layout = layout;
        m_layoutChanged = true;
    }
    m_stopRequested = false;
    // Comes last because run() reads the connection, the output size and the callbacks without a
    // lock. The callbacks must therefore be set before start() and left alone while the thread
    // runs.
    m_thread = std::thread([this] { run(); });
    return m_outputSize;
}

void ScreenCapture::updateWindows(const Layout& layout) {
    // Replaces the whole layout. Of several updates between two pictures, run() sees only the
    // last.
    std::lock_guard lock(m_layoutMutex);
    m_layout = layout;
    m_layoutChanged = true;
}

void ScreenCapture::stop() {
    m_stopRequested = true;
    // The join must precede the reset, as run() uses the connection until it returns. It waits for
    // the current sleep and picture to end. Calling stop() from onSample or onError would make the
    // thread join itself.
    if (m_thread.joinable())
        m_thread.join();
    m_connection.reset(); // closing the connection ends its redirections
}

void ScreenCapture::run() {
    using Clock = std::chrono::steady_clock;
    // 1,000,000 / 30 gives 33,333 microseconds.
    const auto interval = std::chrono::microseconds(1'000'000 / kFramesPerSecond);
    auto due = Clock::now();
    // Buffers have the fixed output size and return to the pool when their last reference goes,
    // which spares an allocation for each picture.
    AVBufferPool* pool = av_buffer_pool_init(
        static_cast<std::size_t>(m_outputSize.width()) * m_outputSize.height() * 4, nullptr);
    std::vector<std::uint8_t> canvasBytes;
    std::vector<std::uint32_t> stacked;
    Layout layout;
    while (!m_stopRequested) {
        std::this_thread::sleep_until(due);
        due += interval;
        if (due < Clock::now())
            due = Clock::now() + interval; // a late picture brings no catch-up burst
        // Taken before the queries and the drawing, so the time they need does not shift the
        // stamp.
        const MediaTime stamp = Media::HostClock::now();
        bool changed = false;
        {
            // Only the copy happens under the lock. The X requests follow outside it, so
            // updateWindows() does not wait for a picture to be drawn.
            std::lock_guard lock(m_layoutMutex);
            if (m_layoutChanged) {
                layout = m_layout;
                m_layoutChanged = false;
                changed = true;
            }
        }
        if (changed) {
            m_connection->forgetTopLevels();
            m_connection->redirect(layout.windows);
        }
        stacked = m_connection->stacked(layout.windows);
        const std::optional<Connection::Placed> target = m_connection->place(layout.window);
        // Checked before the missing target below, because place() also gives none for a window
        // that is merely unmapped. A lost window ends the capture, an unmapped one only skips the
        // picture.
        if (m_connection->broken() || !m_connection->exists(layout.window)) {
            if (onError)
                onError(QStringLiteral("The recorded window or its display went away."));
            break;
        }
        if (!target)
            continue; // not viewable now (minimised): no picture
        const double ratio = layout.devicePixelRatio > 0 ? layout.devicePixelRatio : 1.0;
        // The content rectangle is logical and relative to the window, while the area is in device
        // pixels on the root. At ratio 1.5, a window at (100, 200) and content at (10, 20) of 800
        // x 600 give (115, 230) and 1200 x 900.
        const QRect area(target->rect.x() + static_cast<int>(std::lround(layout.contentRect.x() * ratio)),
                         target->rect.y() + static_cast<int>(std::lround(layout.contentRect.y() * ratio)),
                         static_cast<int>(std::lround(layout.contentRect.width() * ratio)),
                         static_cast<int>(std::lround(layout.contentRect.height() * ratio)));
        if (area.isEmpty())
            continue;

        AVFrame* frame = av_frame_alloc();
        Media::SharedFrame picture = Media::adoptFrame(frame);
        if (!picture)
            break;
        frame->buf[0] = av_buffer_pool_get(pool);
        if (!frame->buf[0])
            break;
        frame->format = AV_PIX_FMT_BGRA;
        frame->width = m_outputSize.width();
        frame->height = m_outputSize.height();
        frame->data[0] = frame->buf[0]->data;
        frame->linesize[0] = m_outputSize.width() * 4;
        const Bgra output{frame->data[0], frame->linesize[0], frame->width, frame->height};
        // A pooled buffer may still hold an earlier picture. Clearing it makes the borders and the
        // places no window covers black.
        std::memset(output.data, 0, static_cast<std::size_t>(output.stride) * output.height);

        // Drawn straight into the picture when the area has the output's size, else into a canvas
        // that is then scaled (a resized window, or device pixels that are not logical pixels).
        const bool direct = area.size() == m_outputSize;
        Bgra canvas = output;
        if (!direct) {
            canvasBytes.assign(static_cast<std::size_t>(area.width()) * area.height() * 4, 0);
            canvas = Bgra{canvasBytes.data(), area.width() * 4, area.width(), area.height()};
        }
        const QRect& drawn = area;
        for (std::uint32_t window : stacked) {
            // The recorded window reuses the position from which the area was computed. A second
            // query could return another one if the window moved meanwhile, and the content would
            // shift in the picture.
            if (const std::optional<Connection::Placed> placed =
                    window == layout.window ? target : m_connection->place(window))
                m_connection->draw(window, *placed, drawn, canvas);
        }
        // Drawn after the windows so that it lies on top, and before scaling so that it shrinks
        // with them.
        m_connection->drawPointer(drawn, canvas);
        if (!direct) {
            // At ratio 2, an area of 2560 x 1440 is logically 1280 x 720 and fills an output of
            // that size. An area of 1281 x 721 at ratio 1 differs from its even output of 1280 x
            // 720, so it is fitted as 1279 x 720.
            const QSize logical(static_cast<int>(std::lround(area.width() / ratio)),
                                static_cast<int>(std::lround(area.height() / ratio)));
            const QRect where = logical == m_outputSize ? QRect(QPoint(0, 0), m_outputSize)
                                                        : fittedRect(area.size(), m_outputSize);
            if (!m_connection->scale(canvas, output, where))
                continue;
        }
        // Pictures skipped above are not counted. A later start() does not reset the count.
        ++m_sampleCount;
        if (onSample)
            onSample(Media::SampleBuffer::video(std::move(picture), stamp, MediaTime(1, kFramesPerSecond)));
    }
    // Samples may still hold buffers at this point. They stay valid, and the pool itself is freed
    // when the last of them is released.
    av_buffer_pool_uninit(&pool);
}

} // namespace Platform
