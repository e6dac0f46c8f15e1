"""Drives the real zentu program the way a user does, for the journey scripts beside this file.

A journey starts its own X server (Xvfb, on a free display chosen with -displayfd) with openbox as its
window manager, then zentu with a new, empty home folder, and drives it with xdotool: keys, clicks,
drags and typing into the program's own file dialogs. It checks what the program wrote (project
packages, read back with zentu_project_dump) and what it showed (screenshots, sampled pixel by pixel).

Every step is named; a failing step prints its name and the reason, leaves a screenshot beside the
ones taken so far in <build>/journey-artifacts/<journey>/, and every process started is ended. Every
wait has a time-out. Only the Python standard library is used.

    from journey import Journey

    def run(j):
        app = j.launch()
        with j.step("agreement"):
            window = j.wait_window("^Zentu$")
            ...

    Journey.main("first_start", run)
"""

import argparse
import contextlib
import ctypes
import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import zlib
from pathlib import Path

# The screen of the X server: --screen WxH, else $ZENTU_JOURNEY_SCREEN, else the full-HD default. ctest
# runs every journey on a small laptop screen and on a full-HD one (see CMakeLists.txt).
DEFAULT_SCREEN = "1920x1080"
SCREENS = ("1280x720", "1920x1080")
SCREEN_WIDTH, SCREEN_HEIGHT = (int(v) for v in DEFAULT_SCREEN.split("x"))
# Waits are generous: CI machines run the journeys beside the other tests.
DEFAULT_TIMEOUT = 20.0


def _slowdown():
    """How many times slower than usual the program runs: $ZENTU_JOURNEY_SLOWDOWN (a sanitizer build
    sets it for its journeys, see CMakeLists.txt), else 1. Every wait for the program is that much
    longer; pauses that let a video play for a given time are not."""
    text = os.environ.get("ZENTU_JOURNEY_SLOWDOWN", "").strip()
    try:
        value = float(text) if text else 1.0
    except ValueError:
        raise SystemExit(f"ZENTU_JOURNEY_SLOWDOWN is not a number: {text!r}") from None
    if not 1.0 <= value <= 20.0:
        raise SystemExit(f"ZENTU_JOURNEY_SLOWDOWN must be between 1 and 20, not {text!r}")
    return value


SLOWDOWN = _slowdown()
# A journey ends itself (and everything it started) before ctest's time-out would kill it alone (the
# CMakeLists.txt beside this file lengthens that time-out by the same factors).
JOURNEY_DEADLINE = int(450 * SLOWDOWN)
# The file that marks a journey's artifacts as those of a failed run (it holds the failed steps).
FAILURE_MARK = "FAILED.txt"
# How far a busy machine stretches every limit (see busy_factor).
MAX_BUSY_FACTOR = 4.0


def busy_factor():
    """How many times longer than on a free machine the program may take now, as the load tells: the
    1-minute load average per core this journey may run on, from 1 up to MAX_BUSY_FACTOR. A limit of a
    wait catches a program that hangs; it must not fail one that waits for its share of two busy cores
    (a CI run beside builds and benchmarks, load 10 and more, stretched one step from 5 s to 30 s)."""
    cores = len(os.sched_getaffinity(0)) or 1
    return min(MAX_BUSY_FACTOR, max(1.0, os.getloadavg()[0] / cores))


class Deadline:
    """The limit of one wait: `seconds` on a free machine, times the slowdown, stretched by the
    busy_factor() of the moment it is reached."""

    def __init__(self, seconds):
        self.started = time.monotonic()
        self.seconds = seconds * SLOWDOWN

    def elapsed(self):
        return time.monotonic() - self.started

    def passed(self):
        elapsed = self.elapsed()
        return elapsed >= self.seconds and elapsed >= self.seconds * busy_factor()
# The user id the program runs as when the journey runs as root (see Journey.user_command).
UNPRIVILEGED_ID = 1000
REQUIRED_PROGRAMS = ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import", "ffmpeg")


class JourneyFailed(Exception):
    """A check of a journey did not hold."""


def helper_timeout(seconds):
    """The time-out of a helper program (a screen grab, xdotool): a guard against a hang, so it allows
    the most a busy machine may stretch a wait, since a grab on two starved cores can take half a minute."""
    return seconds * SLOWDOWN * MAX_BUSY_FACTOR


def _die_with_parent():
    # Runs in each child before it starts: the kernel ends it when the journey's process ends, even
    # when that process is killed without a chance to clean up.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def _deadline_passed(signum, frame):
    # A busy machine gets more time, up to MAX_BUSY_FACTOR times JOURNEY_DEADLINE in all.
    elapsed = time.monotonic() - _journey_started
    allowed = JOURNEY_DEADLINE * busy_factor()
    if elapsed + 1 < allowed:
        signal.alarm(int(allowed - elapsed) + 1)
        return
    raise JourneyFailed(f"the journey did not end within {elapsed:.0f} s "
                        f"({JOURNEY_DEADLINE} s on a free machine, load {os.getloadavg()[0]:.1f})")


_journey_started = time.monotonic()


def check(condition, message):
    if not condition:
        raise JourneyFailed(message)


def wait_until(predicate, timeout, what, interval=0.1, deadline=None):
    """Polls predicate until it gives something truthy and returns that; fails once a Deadline of
    timeout s (or the one given) has passed."""
    deadline = deadline or Deadline(timeout)
    while True:
        value = predicate()
        if value:
            return value
        if deadline.passed():
            raise JourneyFailed(f"timed out after {deadline.elapsed():.0f} s waiting for {what} "
                                f"(load {os.getloadavg()[0]:.1f})")
        time.sleep(interval)


# --- pictures ------------------------------------------------------------------------------------

class Image:
    """An RGB picture grabbed from the screen (rows of bytes, 3 per pixel)."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels

    @staticmethod
    def from_ppm(data):
        # "P6\n<width> <height>\n<max>\n" then the pixels; ImageMagick writes no comments.
        fields = []
        position = 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        position += 1
        check(fields[0] == b"P6" and fields[3] == b"255", "the screen grab is not an 8-bit PPM")
        width, height = int(fields[1]), int(fields[2])
        return Image(width, height, data[position:position + width * height * 3])

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def crop(self, x, y, width, height):
        x, y = max(0, x), max(0, y)
        width, height = min(width, self.width - x), min(height, self.height - y)
        rows = []
        for row in range(y, y + height):
            start = (row * self.width + x) * 3
            rows.append(self.pixels[start:start + width * 3])
        return Image(width, height, b"".join(rows))

    def png(self, level=6):
        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        stride = self.width * 3
        raw = b"".join(b"\x00" + self.pixels[row * stride:(row + 1) * stride] for row in range(self.height))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, level))
                + chunk(b"IEND", b""))

    def colours(self, step=3):
        """How often each colour occurs, on a grid of every step-th pixel."""
        counts = {}
        for y in range(0, self.height, step):
            row = y * self.width * 3
            for x in range(0, self.width, step):
                offset = row + x * 3
                colour = self.pixels[offset:offset + 3]
                counts[colour] = counts.get(colour, 0) + 1
        return counts

    def painted(self):
        """False for a picture that is one flat colour or nearly all black (a window nobody painted)."""
        counts = self.colours()
        total = sum(counts.values())
        black = sum(n for colour, n in counts.items() if max(colour) < 8)
        return total > 0 and len(counts) >= 8 and black < 0.9 * total

    def share_of(self, predicate, step=2):
        """The share of pixels (0 … 1) whose (r, g, b) satisfies predicate."""
        hits = total = 0
        for y in range(0, self.height, step):
            for x in range(0, self.width, step):
                total += 1
                if predicate(self.pixel(x, y)):
                    hits += 1
        return hits / total if total else 0.0

    def difference(self, other, step=4):
        """The share of sampled pixels that differ clearly between two pictures of one size."""
        check(self.width == other.width and self.height == other.height, "pictures of different sizes")
        changed = total = 0
        for y in range(0, self.height, step):
            for x in range(0, self.width, step):
                total += 1
                a, b = self.pixel(x, y), other.pixel(x, y)
                if max(abs(a[i] - b[i]) for i in range(3)) > 24:
                    changed += 1
        return changed / total if total else 0.0


# --- windows -------------------------------------------------------------------------------------

class Window:
    """A top-level X window of the program, as openbox frames it."""

    def __init__(self, journey, wid):
        self.journey = journey
        self.id = wid

    def __repr__(self):
        return f"Window({self.id}, {self.name()!r})"

    def name(self):
        """The window's title; "" once it has gone (not the X error xdotool prints then)."""
        try:
            return self.journey.xdotool("getwindowname", self.id).strip()
        except JourneyFailed:
            return ""

    def info(self):
        """xwininfo's fields of the window (absolute position, size, override redirect)."""
        out = self.journey.run(["xwininfo", "-id", str(self.id)], check_result=False)
        fields = {}
        for line in out.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                fields[key.strip()] = value.strip()
        return fields

    def geometry(self):
        """(x, y, width, height) of the client area on the screen."""
        fields = self.info()
        check("Width" in fields, f"the window {self.id} is gone")
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def size(self):
        """(width, height), or None once the window has gone (a window can close while it is looked at)."""
        fields = self.info()
        return (int(fields["Width"]), int(fields["Height"])) if "Width" in fields else None

    def is_popup(self):
        """True for the program's menus and tool tips, which the window manager does not frame."""
        return self.info().get("Override Redirect State") == "yes"

    def frame_geometry(self):
        """(x, y, width, height) including openbox's title bar and borders, cut to the screen."""
        x, y, width, height = self.geometry()
        out = self.journey.run(["xprop", "-id", str(self.id), "_NET_FRAME_EXTENTS"], check_result=False)
        if "=" in out:
            left, right, top, bottom = (int(v) for v in out.split("=", 1)[1].split(","))
            x, y, width, height = x - left, y - top, width + left + right, height + top + bottom
        right, bottom = min(x + width, SCREEN_WIDTH), min(y + height, SCREEN_HEIGHT)
        x, y = max(0, x), max(0, y)
        return (x, y, right - x, bottom - y)

    def exists(self):
        out = self.journey.run(["xprop", "-id", str(self.id), "WM_NAME"], check_result=False)
        return "WM_NAME" in out and "BadWindow" not in out

    def activate(self):
        """Gives the window the keyboard focus (openbox honours _NET_ACTIVE_WINDOW)."""
        self.journey.xdotool("windowactivate", self.id, check_result=False)
        deadline = Deadline(3)
        while not deadline.passed():
            if self.journey.xdotool("getactivewindow", check_result=False).strip() == str(self.id):
                break
            time.sleep(0.1)
        self.journey.settle(0.2)

    def grab(self, frame=False):
        """The window's picture (client area, or with its frame) taken from the screen."""
        box = self.frame_geometry() if frame else self.geometry()
        return self.journey.grab_screen().crop(*box)


# --- a watch on the windows the X server shows ----------------------------------------------------

# Xlib's events and masks (X.h), and the layouts of the few events the watch reads (Xlib.h, Xdamage.h).
_CREATE_NOTIFY, _DESTROY_NOTIFY, _UNMAP_NOTIFY, _MAP_NOTIFY, _REPARENT_NOTIFY = 16, 17, 18, 19, 21
_PROPERTY_NOTIFY = 28
_STRUCTURE_NOTIFY_MASK, _SUBSTRUCTURE_NOTIFY_MASK, _PROPERTY_CHANGE_MASK = 1 << 17, 1 << 19, 1 << 22
_IS_VIEWABLE = 2
_DAMAGE_REPORT_BOUNDING_BOX = 2
_EVENT_HEAD = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
               ("display", ctypes.c_void_p)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


class _XCreateWindowEvent(ctypes.Structure):
    _fields_ = _EVENT_HEAD + [("parent", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class _XStructureEvent(ctypes.Structure):
    """The head shared by DestroyNotify, UnmapNotify, MapNotify and ReparentNotify."""
    _fields_ = _EVENT_HEAD + [("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class _XPropertyEvent(ctypes.Structure):
    _fields_ = _EVENT_HEAD + [("window", ctypes.c_ulong), ("atom", ctypes.c_ulong)]


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class _XDamageNotifyEvent(ctypes.Structure):
    _fields_ = _EVENT_HEAD + [("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong), ("level", ctypes.c_int),
                              ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong), ("area", _XRectangle),
                              ("geometry", _XRectangle)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_libraries = None
# A window that closes while the watch asks about it is no failure: Xlib's default handler would end
# the journey's process for it.
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)


def _x_libraries():
    """libX11 and libXdamage (scripts/setup-deps installs them with the X server's tools)."""
    global _libraries
    if _libraries is None:
        xlib, damage = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXdamage.so.1")
        pointer, window, atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
        out = ctypes.POINTER
        for function, result, arguments in [
            (xlib.XOpenDisplay, pointer, [ctypes.c_char_p]),
            (xlib.XDefaultRootWindow, window, [pointer]),
            (xlib.XInternAtom, atom, [pointer, ctypes.c_char_p, ctypes.c_int]),
            (xlib.XSelectInput, ctypes.c_int, [pointer, window, ctypes.c_long]),
            (xlib.XConnectionNumber, ctypes.c_int, [pointer]),
            (xlib.XPending, ctypes.c_int, [pointer]),
            (xlib.XNextEvent, ctypes.c_int, [pointer, out(_XEvent)]),
            (xlib.XGetWindowAttributes, ctypes.c_int, [pointer, window, out(_XWindowAttributes)]),
            (xlib.XQueryTree, ctypes.c_int, [pointer, window, out(window), out(window), out(out(window)),
                                             out(ctypes.c_uint)]),
            (xlib.XGetWindowProperty, ctypes.c_int, [pointer, window, atom, ctypes.c_long, ctypes.c_long,
                                                     ctypes.c_int, atom, out(atom), out(ctypes.c_int),
                                                     out(ctypes.c_ulong), out(ctypes.c_ulong),
                                                     out(out(ctypes.c_ubyte))]),
            (xlib.XFree, ctypes.c_int, [pointer]),
            (xlib.XCloseDisplay, ctypes.c_int, [pointer]),
            (xlib.XSetErrorHandler, pointer, [pointer]),
            (damage.XDamageQueryExtension, ctypes.c_int, [pointer, out(ctypes.c_int), out(ctypes.c_int)]),
            (damage.XDamageQueryVersion, ctypes.c_int, [pointer, out(ctypes.c_int), out(ctypes.c_int)]),
            (damage.XDamageCreate, ctypes.c_ulong, [pointer, window, ctypes.c_int]),
            (damage.XDamageSubtract, None, [pointer, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]),
        ]:
            function.restype, function.argtypes = result, arguments
        xlib.XSetErrorHandler(ctypes.cast(_X_ERROR_HANDLER, ctypes.c_void_p))
        _libraries = (xlib, damage)
    return _libraries


class Sighting:
    """One showing of a window of the program: its id and title, and when (time.monotonic()) it
    became viewable on the screen, was first drawn into by the program and stopped being viewable
    (None until then)."""

    def __init__(self, wid, title, shown):
        self.id, self.title, self.shown, self.painted, self.gone = wid, title, shown, None, None

    def __repr__(self):
        return f"Sighting({self.id}, {self.title!r})"

    def seconds(self):
        """How long it stood (so far)."""
        return (self.gone or time.monotonic()) - self.shown


class WindowWatch:
    """Every framed window of the program that shows on the screen from the moment the watch starts,
    as the X server tells it: a window is seen however briefly it stands. A look at the screen through
    xdotool runs a program per question, and on two starved cores one look took longer than a progress
    sheet stood, which then came and went unseen between two looks.

    The watch has an X connection of its own, read by a thread of its own; the server tells it of every
    window created on the screen, made viewable (the window manager maps it in its frame), renamed,
    drawn into (the DAMAGE extension), hidden or destroyed. A window the program has just mapped shows
    what was beneath it until the program draws it: the watch tells the two apart. on_shown() acts at
    the moment a window shows or is first drawn, from that thread (to hold the program before it can
    take the window away). Used as a context manager (Journey.watch_windows)."""

    def __init__(self, journey, kind="zentu"):
        self.journey = journey
        self.kind = kind.lower()  # the class (WM_CLASS) of the program's windows
        self.sightings = []
        self._standing = {}  # window id: its Sighting while it is viewable
        self._known = set()  # the windows whose changes the watch is told of
        self._damages = {}  # window id: the server's record of what was drawn into it since it was hidden
        self._actions = []  # (pattern, act, painted, the sightings acted on)
        self._failure = None
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._ready = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        check(self._ready.wait(helper_timeout(10)), "the window watch did not connect to the X server")
        self._check()
        self.journey.watches.append(self)
        return self

    def __exit__(self, *failure):
        self.stop()

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=helper_timeout(10))
        with contextlib.suppress(ValueError):
            self.journey.watches.remove(self)

    def on_shown(self, pattern, act, painted=False):
        """Calls act(Window, title) in the watch's thread as each program window whose title matches
        pattern (a regular expression) shows from now on, or, with painted set, as the program first
        draws into it. An exception it raises is raised by the next shown() or wait_shown()."""
        with self._lock:
            self._actions.append((re.compile(pattern), act, painted, set()))

    def shown(self, pattern=".*", painted=False):
        """The sightings so far of the program's windows whose title matches pattern (drawn into, with
        painted set), in order."""
        self._check()
        with self._lock:
            return [s for s in self.sightings if re.search(pattern, s.title) and (s.painted or not painted)]

    def wait_shown(self, pattern, timeout, what, painted=False):
        """The first window whose title matches pattern that showed (and was drawn, with painted set)
        since the watch started, once one has, whether or not it still stands."""
        found = wait_until(lambda: self.shown(pattern, painted), timeout, what, interval=0.05)
        return Window(self.journey, found[0].id)

    def _check(self):
        check(self._failure is None, f"the window watch failed: {self._failure}")

    # --- the watch's thread ----------------------------------------------------------------------

    def _run(self):
        self._xlib, self._damage = _x_libraries()
        display = self._display = self._xlib.XOpenDisplay(self.journey.display.encode())
        if not display:
            self._failure = f"no connection to the X server {self.journey.display}"
            self._ready.set()
            return
        try:
            self._start()
            self._ready.set()
            event = _XEvent()
            connection = self._xlib.XConnectionNumber(display)
            while not self._stop.is_set():
                while self._xlib.XPending(display):
                    self._xlib.XNextEvent(display, ctypes.byref(event))
                    self._take(event)
                select.select([connection], [], [], 0.1)
        except Exception as error:  # noqa: BLE001 - told to the journey by shown()
            self._failure = "".join(traceback.format_exception(error)).rstrip()
            self._ready.set()
        finally:
            self._xlib.XCloseDisplay(display)

    def _start(self):
        xlib, display = self._xlib, self._display
        base, errors, major, minor = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(1), ctypes.c_int(1)
        check(self._damage.XDamageQueryExtension(display, ctypes.byref(base), ctypes.byref(errors))
              and self._damage.XDamageQueryVersion(display, ctypes.byref(major), ctypes.byref(minor)),
              "the X server has no DAMAGE extension")
        self._damage_notify = base.value
        self._names = [xlib.XInternAtom(display, name, 0) for name in (b"_NET_WM_NAME", b"WM_NAME")]
        self._class_atom = xlib.XInternAtom(display, b"WM_CLASS", 0)
        root = xlib.XDefaultRootWindow(display)
        xlib.XSelectInput(display, root, _SUBSTRUCTURE_NOTIFY_MASK)
        # The windows there already: the window manager's frames and what they hold.
        for frame in self._children(root):
            self._follow(frame)
            for child in self._children(frame):
                self._follow(child)

    def _take(self, event):
        kind = event.type
        if kind == self._damage_notify:
            # The server tells each time the box around what was drawn since the window was last
            # hidden grows. A window counts as drawn once that box covers it: the first drawing
            # reported can be a sliver, while the window still shows what lay beneath it.
            drawn = ctypes.cast(ctypes.byref(event), ctypes.POINTER(_XDamageNotifyEvent)).contents
            sighting = self._standing.get(drawn.drawable)
            covered = drawn.area.width * drawn.area.height >= 0.9 * drawn.geometry.width * drawn.geometry.height
            if sighting is not None and sighting.painted is None and covered:
                sighting.painted = time.monotonic()
                self._act(sighting, painted=True)
        elif kind == _CREATE_NOTIFY:
            self._follow(ctypes.cast(ctypes.byref(event), ctypes.POINTER(_XCreateWindowEvent)).contents.window)
        elif kind in (_MAP_NOTIFY, _UNMAP_NOTIFY, _REPARENT_NOTIFY, _DESTROY_NOTIFY):
            window = ctypes.cast(ctypes.byref(event), ctypes.POINTER(_XStructureEvent)).contents.window
            if kind == _DESTROY_NOTIFY:
                self._known.discard(window)
                self._look(window)
                self._damages.pop(window, None)
                return
            self._look(window)
            # A frame shown or hidden shows or hides the window it holds.
            for child in self._children(window):
                self._look(child)
        elif kind == _PROPERTY_NOTIFY:
            changed = ctypes.cast(ctypes.byref(event), ctypes.POINTER(_XPropertyEvent)).contents
            if changed.atom in self._names and changed.window in self._standing:
                title = self._title(changed.window)
                with self._lock:
                    self._standing[changed.window].title = title

    def _follow(self, window):
        """Has the server tell the watch of the window's own changes and drawing (a window the manager
        has framed is no longer the screen's child, whose changes the screen tells), then looks at it
        as it is."""
        if window not in self._known:
            self._known.add(window)
            self._xlib.XSelectInput(self._display, window, _STRUCTURE_NOTIFY_MASK | _PROPERTY_CHANGE_MASK)
            self._damages[window] = self._damage.XDamageCreate(self._display, window,
                                                               _DAMAGE_REPORT_BOUNDING_BOX)
        self._look(window)

    def _look(self, window):
        """Notes a window of the program that has become viewable, or stopped being so."""
        viewable = False
        if window in self._known:
            attributes = _XWindowAttributes()
            if self._xlib.XGetWindowAttributes(self._display, window, ctypes.byref(attributes)):
                viewable = attributes.map_state == _IS_VIEWABLE and not attributes.override_redirect
        standing = self._standing.get(window)
        if viewable and standing is None:
            classes = self._property(window, self._class_atom).split(b"\0")
            if self.kind not in (name.decode(errors="replace").lower() for name in classes):
                return
            sighting = Sighting(window, self._title(window), time.monotonic())
            with self._lock:
                self.sightings.append(sighting)
                self._standing[window] = sighting
            self._act(sighting, painted=False)
        elif not viewable and standing is not None:
            with self._lock:
                standing.gone = time.monotonic()
                del self._standing[window]
            if window in self._damages:  # the next showing is drawn afresh
                self._damage.XDamageSubtract(self._display, self._damages[window], 0, 0)

    def _act(self, sighting, painted):
        with self._lock:
            actions = [action for action in self._actions if action[2] == painted]
        for pattern, act, _, acted in actions:
            if sighting not in acted and pattern.search(sighting.title):
                acted.add(sighting)
                try:
                    act(Window(self.journey, sighting.id), sighting.title)
                except Exception as error:  # noqa: BLE001 - told to the journey by shown()
                    self._failure = "".join(traceback.format_exception(error)).rstrip()

    def _children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self._xlib.XQueryTree(self._display, window, ctypes.byref(root), ctypes.byref(parent),
                                     ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[index] for index in range(count.value)]
        if children:
            self._xlib.XFree(children)
        return found

    def _property(self, window, atom):
        kind, size, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if self._xlib.XGetWindowProperty(self._display, window, atom, 0, 4096, 0, 0, ctypes.byref(kind),
                                         ctypes.byref(size), ctypes.byref(count), ctypes.byref(left),
                                         ctypes.byref(data)) != 0 or not data:
            return b""
        value = ctypes.string_at(data, count.value) if size.value == 8 else b""
        self._xlib.XFree(data)
        return value

    def _title(self, window):
        for atom in self._names:
            value = self._property(window, atom)
            if value:
                return value.decode(errors="replace")
        return ""


# --- the journey ---------------------------------------------------------------------------------

class App:
    """One run of the zentu program."""

    def __init__(self, journey, process, log_path):
        self.journey = journey
        self.process = process
        self.log_path = log_path

    def running(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT, what="the program to end"):
        wait_until(lambda: not self.running(), timeout, what)
        return self.process.returncode

    def log(self):
        try:
            return Path(self.log_path).read_text(errors="replace")
        except OSError:
            return ""

    def hold(self):
        """Stops the program where it is (SIGSTOP): what it shows stays as it is until release()."""
        os.kill(self.process.pid, signal.SIGSTOP)

    def release(self):
        os.kill(self.process.pid, signal.SIGCONT)

    def stop(self):
        if self.running():
            self.process.send_signal(signal.SIGCONT)  # a held program ends too
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=5)


class Journey:
    def __init__(self, name, args):
        self.name = name
        self.zentu = Path(args.zentu).resolve()
        self.dump_program = Path(args.dump).resolve() if args.dump else None
        self.drag_source_program = Path(args.drag_source).resolve() if args.drag_source else None
        self.drag_source = None  # the process of the last drag_files(), kept for the program's reads
        self.drags = 0
        self.artifacts = Path(args.artifacts).resolve()
        self.docs = Path(args.docs).resolve() if args.docs else None
        self.keep_home = args.keep_home
        self.shot_number = 0
        self.current_step = None
        self.failures = []
        self.processes = []
        self.watches = []
        self.apps = []
        self.display = None
        self.root = Path(tempfile.mkdtemp(prefix=f"zentu-journey-{name}-"))
        self.home = self.root / "home"
        self.media = self.home / "Videos"
        self.work = self.root / "work"
        self._last_grab = None
        self.started = time.monotonic()
        self._user_prefix = None
        # Variables the program gets besides the journey's own environment (set before launch).
        self.program_env = {}

    # --- life cycle ------------------------------------------------------------------------------

    @staticmethod
    def main(name, run):
        """Entry of a journey script: parses the arguments ctest passes, runs, cleans up, exits."""
        parser = argparse.ArgumentParser(description=f"The {name} journey of the zentu program.")
        parser.add_argument("--zentu", required=True, help="the zentu program to drive")
        parser.add_argument("--dump", help="the zentu_project_dump program")
        parser.add_argument("--drag-source", help="the zentu_drag_source program")
        parser.add_argument("--artifacts", required=True, help="folder for screenshots and logs")
        parser.add_argument("--docs", help="folder that receives the documentation screenshots")
        parser.add_argument("--keep-home", action="store_true", help="keep the home folder afterwards")
        parser.add_argument("--screen", default=os.environ.get("ZENTU_JOURNEY_SCREEN", DEFAULT_SCREEN),
                            help=f"the X screen as WIDTHxHEIGHT (default {DEFAULT_SCREEN})")
        args = parser.parse_args()
        global SCREEN_WIDTH, SCREEN_HEIGHT
        try:
            SCREEN_WIDTH, SCREEN_HEIGHT = (int(v) for v in args.screen.lower().split("x"))
        except ValueError:
            parser.error(f"--screen takes WIDTHxHEIGHT, not {args.screen!r}")
        missing = [program for program in REQUIRED_PROGRAMS if shutil.which(program) is None]
        if missing:
            print(f"journey {name}: missing programs: {', '.join(missing)} "
                  "(scripts/setup-deps installs them)")
            sys.exit(1)
        journey = Journey(name, args)
        code = journey.execute(run)
        sys.exit(code)

    def execute(self, body):
        if self.artifacts.exists():
            # A failed run's pictures stay beside the folder of the run that follows (ctest tries a
            # failed journey again), so that the failure can still be seen.
            failed = self.artifacts.with_name(self.artifacts.name + "-failed")
            if (self.artifacts / FAILURE_MARK).exists():
                shutil.rmtree(failed, ignore_errors=True)
                self.artifacts.rename(failed)
            else:
                shutil.rmtree(self.artifacts)
        self.artifacts.mkdir(parents=True)
        global _journey_started
        started = self.started = _journey_started = time.monotonic()
        signal.signal(signal.SIGALRM, _deadline_passed)
        signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(1))
        signal.alarm(JOURNEY_DEADLINE)
        try:
            with self.step("start the display"):
                self.start_display()
                self.make_home()
            body(self)
        except Exception as error:  # noqa: BLE001 - every failure ends the journey with its step
            if isinstance(error, JourneyFailed):
                reason = str(error)
            else:
                reason = "".join(traceback.format_exception(error)).rstrip()
            self.failures.append((self.current_step or "(outside any step)", reason))
        finally:
            signal.alarm(0)
            self.cleanup_apps()
        if not self.failures:
            print(f"journey {self.name}: passed in {time.monotonic() - started:.0f} s")
            self.cleanup()
            return 0
        for step, reason in self.failures:
            print(f"journey {self.name}: step '{step}' failed: {reason}")
        (self.artifacts / FAILURE_MARK).write_text(
            "".join(f"step '{step}' failed: {reason}\n" for step, reason in self.failures))
        for app in self.apps:
            tail = app.log().strip().splitlines()[-15:]
            print(f"--- last lines of {Path(app.log_path).name} ---")
            print("\n".join(tail) if tail else "(nothing written)")
        print(f"screenshots and logs: {self.artifacts}")
        self.cleanup()
        return 1

    @contextlib.contextmanager
    def step(self, name, keep_going=False):
        """A named step: a failure inside it is reported with its name and a screenshot.

        A failing step ends the journey, unless keep_going is set: then the journey goes on (for checks
        that later steps do not need) and fails at its end with every failed step named."""
        outer = self.current_step
        self.current_step = name
        # The time since the journey began: where a slow machine spends it.
        print(f"journey {self.name}: [{time.monotonic() - self.started:5.0f} s] {name}", flush=True)
        try:
            yield
        except Exception as error:
            if self.current_step == name and self.display is not None:
                with contextlib.suppress(Exception):
                    self.screenshot("failed-" + name)
            if not keep_going:
                raise
            reason = str(error) if isinstance(error, JourneyFailed) else repr(error)
            print(f"journey {self.name}: step '{name}' failed (going on): {reason}", flush=True)
            self.failures.append((name, reason))
        self.current_step = outer

    def cleanup_apps(self):
        # A watch's X connection ends before the display does.
        for watch in list(self.watches):
            with contextlib.suppress(Exception):
                watch.stop()
        for app in reversed(self.apps):
            with contextlib.suppress(Exception):
                app.stop()

    def cleanup(self):
        self.cleanup_apps()
        for process in reversed(self.processes):
            with contextlib.suppress(Exception):
                if process.poll() is None:
                    process.terminate()
                    try:
                        process.wait(timeout=5)
                    except subprocess.TimeoutExpired:
                        process.kill()
                        process.wait(timeout=5)
        # The recording writer's own log (where each black fill began and ended) goes with the home:
        # the last capture's is kept beside the screenshots.
        with contextlib.suppress(OSError, AttributeError, TypeError):
            for written in Path(self.home).rglob(".last-recording.log"):  # in the videos folder's Zentu
                shutil.copyfile(written, Path(self.artifacts) / "last-recording.log")
                break
        if not self.keep_home:
            # A read-only folder a journey made must not stop the removal.
            for folder, _, _ in os.walk(self.root):
                with contextlib.suppress(OSError):
                    os.chmod(folder, 0o755)
            shutil.rmtree(self.root, ignore_errors=True)
        else:
            print(f"home kept: {self.home}")

    # --- processes -------------------------------------------------------------------------------

    def run(self, command, check_result=True, timeout=30):
        """Runs a helper program to its end; its standard output (and, unchecked, its errors) as text.
        The time-out only guards against a hang: it is stretched for a busy machine as waits are."""
        result = subprocess.run(command, capture_output=True, timeout=helper_timeout(timeout),
                                env=self.x_env() if self.display else None)
        if check_result and result.returncode != 0:
            raise JourneyFailed(f"{' '.join(map(str, command))} failed: "
                                f"{result.stderr.decode(errors='replace').strip()}")
        text = result.stdout.decode(errors="replace")
        return text if check_result else text + result.stderr.decode(errors="replace")

    def run_bytes(self, command, timeout=30):
        result = subprocess.run(command, capture_output=True, timeout=helper_timeout(timeout), env=self.x_env())
        if result.returncode != 0:
            raise JourneyFailed(f"{command[0]} failed: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout

    def start_display(self):
        read_end, write_end = os.pipe()
        xvfb_log = open(self.artifacts / "xvfb.log", "wb")
        xvfb = subprocess.Popen(
            # No key repeats (-r): on a busy machine xdotool's key press may be held past the repeat
            # delay, and a repeated Ctrl+L opened a second Open Video panel after the first.
            # No GLX: the program draws without OpenGL, and the GL library Xvfb loads for it learns the
            # processor's layout by moving Xvfb onto every core in turn, where other busy work (another
            # run's cores) held its start for a minute and more.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24",
             "-nolisten", "tcp", "-noreset", "-dpi", "96", "-r", "-extension", "GLX"],
            pass_fds=(write_end,), stdout=xvfb_log, stderr=subprocess.STDOUT, start_new_session=True,
            preexec_fn=_die_with_parent)
        self.processes.append(xvfb)
        os.close(write_end)
        number = b""
        # Xvfb reports its display once it is ready; on two busy cores its start was seen runnable yet
        # unrun for half a minute and more, so it gets three times the usual wait.
        deadline = Deadline(3 * DEFAULT_TIMEOUT)
        os.set_blocking(read_end, False)
        while not number.endswith(b"\n"):
            check(not deadline.passed(), "Xvfb did not report its display")
            check(xvfb.poll() is None, "Xvfb ended at start (see xvfb.log)")
            try:
                chunk = os.read(read_end, 16)
            except BlockingIOError:
                time.sleep(0.05)
                continue
            check(chunk != b"", "Xvfb closed its display pipe without a number")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

        openbox_log = open(self.artifacts / "openbox.log", "wb")
        openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.x_env(), stdout=openbox_log,
                                   stderr=subprocess.STDOUT, start_new_session=True,
                                   preexec_fn=_die_with_parent)
        self.processes.append(openbox)
        wait_until(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                   check_result=False),
                   DEFAULT_TIMEOUT, "openbox to manage the display")

    def make_home(self):
        for folder in (self.home, self.media, self.work, self.home / "Documents", self.home / ".config",
                       self.home / ".local/share", self.home / ".cache", self.home / "runtime",
                       self.home / "tmp"):
            folder.mkdir(parents=True, exist_ok=True)
        os.chmod(self.home / "runtime", 0o700)

    def x_env(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("QT_", "XDG_", "ZENTU_", "DBUS_", "WAYLAND_"))}
        env.update({
            "DISPLAY": self.display,
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(self.home / "runtime"),
            "TMPDIR": str(self.home / "tmp"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            # No sound device: playback is timed by the clock, as on a machine without speakers.
            "PULSE_SERVER": "unix:/nonexistent",
            # No session bus unless the journey starts one. Without an address libdbus would fork
            # the running program to launch a bus, and a child forked from many threads can stop
            # for good in a sanitizer's allocator before it runs anything, holding up the launch.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent",
        })
        return env

    def user_command(self):
        """The prefix that runs a program as an ordinary user.

        Under root (as in many CI containers) file permissions do not hold, so a read-only folder would
        not stop the program. The program then runs in a user namespace as a user without privileges,
        mapped to the same account, which sees the journey's files as its own."""
        if os.geteuid() != 0:
            return []
        if self._user_prefix is None:
            prefix = ["unshare", f"--map-user={UNPRIVILEGED_ID}", f"--map-group={UNPRIVILEGED_ID}"]
            works = shutil.which("unshare") and subprocess.run(
                [*prefix, "true"], capture_output=True, timeout=10).returncode == 0
            self._user_prefix = prefix if works else []
        return self._user_prefix

    def can_write(self, folder):
        """Whether the program's user may create files in folder."""
        probe = Path(folder) / ".journey-probe"
        result = subprocess.run([*self.user_command(), "touch", str(probe)], capture_output=True, timeout=10)
        with contextlib.suppress(OSError):
            probe.unlink()
        return result.returncode == 0

    def launch(self, *arguments, label=None):
        """Starts zentu with the journey's home; returns the App."""
        label = label or f"zentu-{len(self.apps) + 1}"
        log_path = self.artifacts / f"{label}.log"
        log = open(log_path, "wb")
        command = [*self.user_command(), str(self.zentu), *map(str, arguments)]
        process = subprocess.Popen(command, env={**self.x_env(), **self.program_env},
                                   stdout=log, stderr=subprocess.STDOUT, cwd=str(self.work),
                                   start_new_session=True, preexec_fn=_die_with_parent)
        app = App(self, process, log_path)
        self.apps.append(app)
        return app

    def start_service(self, command, label, ready=None, timeout=DEFAULT_TIMEOUT, env=None):
        """Starts a helper server (its errors in <label>.log among the artifacts) and waits for the line
        of its output that matches ready (a regular expression); returns the process and that match
        (None without ready: nothing is waited for). env: its environment (default: the journey's).
        The server ends with the journey, or earlier with stop_service()."""
        log = open(self.artifacts / f"{label}.log", "wb")
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE if ready else log,
                                   stderr=log, start_new_session=True, preexec_fn=_die_with_parent, env=env)
        self.processes.append(process)
        if ready is None:
            return process, None
        pattern = re.compile(ready)
        output = b""
        deadline = Deadline(timeout)
        while True:
            found = next(filter(None, map(pattern.search, output.decode(errors="replace").splitlines())), None)
            if found:
                return process, found
            if process.poll() is not None or deadline.passed():
                self.stop_service(process)
                raise JourneyFailed(f"{label} did not start (see {label}.log); it wrote {output[-300:]!r}")
            readable, _, _ = select.select([process.stdout], [], [], 0.2)
            if readable:
                output += os.read(process.stdout.fileno(), 4096)

    def stop_service(self, process):
        """Ends a server started with start_service() at once."""
        if process.poll() is None:
            process.kill()
            # A killed encoder of many threads ends only once each has run its exit: on starved
            # cores that took longer than 5 s.
            process.wait(timeout=helper_timeout(5))

    # --- X helpers -------------------------------------------------------------------------------

    def xdotool(self, *arguments, check_result=True, timeout=10):
        return self.run(["xdotool", *map(str, arguments)], check_result=check_result, timeout=timeout)

    def settle(self, seconds=0.3):
        """Lets seconds of real time pass (a playing video moves on by as much)."""
        time.sleep(seconds)

    def let_program_act(self, seconds=0.3):
        """A pause for the program to act on what it was just given (an editor to open and take the
        keys) where nothing shows when it is done: lengthened by the slowdown and by a busy machine."""
        time.sleep(seconds * SLOWDOWN * busy_factor())

    def watch_windows(self):
        """A WindowWatch of the program's windows from now on (a context manager)."""
        return WindowWatch(self)

    def windows(self, name):
        """The program's visible framed windows whose title matches name (a regular expression)."""
        found = [Window(self, wid) for wid in self.visible_ids()]
        return [window for window in found if re.search(name, window.name()) and not window.is_popup()]

    def popups(self):
        """The program's visible menus (and tool tips), newest last."""
        found = [Window(self, wid) for wid in self.visible_ids()]
        return [window for window in found if window.is_popup()]

    def wait_window(self, name, timeout=DEFAULT_TIMEOUT):
        """The visible window titled name (a regular expression), once it is there."""
        found = wait_until(lambda: self.windows(name), timeout, f"a window titled /{name}/")
        window = found[-1]
        self.settle(0.5)
        return window

    def active_window(self):
        """The window that has the keyboard focus."""
        out = self.xdotool("getactivewindow", check_result=False).strip()
        check(out.isdigit(), "no window has the focus")
        return Window(self, int(out))

    def window_ids(self):
        """The ids of every window the program shows now, to tell the next dialog from them."""
        return set(self.visible_ids())

    def visible_ids(self, *match):
        """The ids of the visible windows that match (the program's by default), as xdotool lists them
        on its output.

        A window that closes while xdotool walks the tree makes it print an X error ("BadWindow …
        Major opcode of failed request: 15"), whose numbers are no windows, and may cut its list
        short: the search is made again then."""
        command = ["xdotool", "search", "--onlyvisible", *(match or ("--class", "^zentu$"))]
        for _ in range(5):
            result = subprocess.run(command, capture_output=True, timeout=helper_timeout(10), env=self.x_env())
            if b"X Error" not in result.stderr:
                break
        return [int(line) for line in result.stdout.decode(errors="replace").splitlines()
                if line.strip().isdigit()]

    def wait_new_window(self, before, what, timeout=DEFAULT_TIMEOUT, dialog=True):
        """A framed window that was not among the ids in before, for a dialog whose title may vary.

        With dialog set, project windows (which fill the screen) do not count."""
        def fits(window):
            size = window.size()
            return size is not None and min(size) >= 60 and (not dialog or size[0] < 0.9 * SCREEN_WIDTH)

        def fresh():
            return [w for w in self.windows(".+") if w.id not in before and fits(w)]

        # A window that shows for a moment (a panel on its way out, a popup) is not the one waited for:
        # the answer is a new window that is still there after the settling time.
        deadline = Deadline(timeout)
        while True:
            found = {w.id for w in wait_until(fresh, timeout, what, deadline=deadline)}
            self.settle(0.5)
            lasting = [w for w in fresh() if w.id in found]
            if lasting:
                return lasting[-1]

    def new_dialogs(self, before=()):
        """The framed windows not among the ids in before that are narrower than a project window. A
        window that closes while it is looked at (the program quitting closes them one after another)
        is left out."""
        def narrow(window):
            size = window.size()
            return size is not None and size[0] < 0.9 * SCREEN_WIDTH

        return [w for w in self.windows(".+") if w.id not in before and narrow(w)]

    def wait_message(self, before, what):
        """A new message window about what, once painted. A message window that is replaced while it is
        looked at (the window manager framing it anew) is followed to the one that takes its place."""
        seen = set(before)
        for _ in range(3):
            alert = self.wait_new_window(seen, f"a message about {what}")
            try:
                self.expect_painted(alert, f"the message about {what}")
                return alert
            except JourneyFailed as error:
                if "is gone" not in str(error):
                    raise
                seen.add(alert.id)
        raise JourneyFailed(f"no message about {what} stayed on the screen")

    def wait_window_gone(self, window, timeout=DEFAULT_TIMEOUT):
        name = window.name()
        wait_until(lambda: window.id not in [w.id for w in self.windows(".*")], timeout,
                   f"the window {name!r} to close")

    def dialog_buttons(self, window, least=2):
        """The screen centres of a dialog's row of push buttons (the lowest row of at least least of
        them), left to right."""
        x, y, width, height = window.geometry()
        image = self.grab_screen().crop(x, y, width, height)
        background = image.pixel(2, height // 2)
        for row in range(height - 4, max(0, height - 80), -1):
            spans, start = [], None
            for column in range(width):
                lit = max(abs(image.pixel(column, row)[i] - background[i]) for i in range(3)) > 12
                if lit and start is None:
                    start = column
                elif not lit and start is not None:
                    if column - start >= 40:
                        spans.append((start, column))
                    start = None
            if len(spans) >= least:
                return [(x + (left + right) // 2, y + row) for left, right in spans]
        raise JourneyFailed(f"no buttons found in the dialog {window.name()!r}")

    # --- menus -------------------------------------------------------------------------------------

    def open_menu(self, x, y, button=1, timeout=5):
        """Clicks at the screen point and returns the menu that opens. A click that opened nothing
        while the program was busy (just after a dialog closed, say) is made once more."""
        before = {popup.id for popup in self.popups()}

        def opened():
            return ([p for p in self.popups() if p.id not in before] or [None])[-1]

        self.click(x, y, button=button)
        try:
            return wait_until(opened, timeout, "a menu to open")
        except JourneyFailed as error:
            if opened():
                return opened()
            print(f"journey {self.name}: no menu opened ({error}); clicking once more", flush=True)
        self.click(x, y, button=button)
        return wait_until(opened, timeout, "a menu to open after a second click")

    def menu_items(self, menu):
        """The screen points of a menu's items, top to bottom (separators have no text and no point)."""
        x, y, width, height = menu.geometry()
        image = self.grab_screen().crop(x, y, width, height)
        counts = image.colours(step=1)
        background = max(counts, key=counts.get)

        def differs(pixel):
            return max(abs(pixel[i] - background[i]) for i in range(3)) > 28

        bands, start = [], None
        for row in range(height):
            hits = sum(1 for column in range(2, width - 2) if differs(image.pixel(column, row)))
            if hits >= 2 and start is None:
                start = row
            elif hits < 2 and start is not None:
                bands.append((start, row))
                start = None
        if start is not None:
            bands.append((start, height))
        return [(x + width // 3, y + (top + bottom) // 2) for top, bottom in bands if bottom - top >= 5]

    def drawn_menu_items(self, menu, count=None, what="the menu item"):
        """The points of an open menu's items once it shows count of them: a starved program may
        show a menu before it has drawn all of its items."""
        self.settle(0.3)
        items = self.menu_items(menu)
        if count is None:
            return items
        deadline = Deadline(5)
        while len(items) != count and not deadline.passed():
            time.sleep(0.2)
            items = self.menu_items(menu)
        check(len(items) == count, f"the menu shows {len(items)} items instead of {count} ({what})")
        return items

    def choose(self, menu, index, count=None, what="the menu item"):
        """Clicks the index-th item of an open menu (checking that it has count items)."""
        items = self.drawn_menu_items(menu, count, what)
        check(index < len(items), f"the menu has no item {index} ({what})")
        self.click(*items[index])

    def hover_submenu(self, menu, index, count=None, timeout=5):
        """Points at the index-th item of an open menu and returns the submenu that opens."""
        items = self.drawn_menu_items(menu, count, "the submenu's item")
        before = {popup.id for popup in self.popups()}
        self.move(*items[index])
        return wait_until(lambda: ([p for p in self.popups() if p.id not in before] or [None])[-1], timeout,
                          "a submenu to open")

    def close_menus(self):
        for _ in range(3):
            if not self.popups():
                return
            self.key("Escape")

    def key(self, *keys, delay=0.15):
        """Presses keys (xdotool names: ctrl+s, Return, bracketright) in the focused window."""
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)
            time.sleep(delay)

    def key_down(self, key):
        self.xdotool("keydown", key)

    def key_up(self, key):
        self.xdotool("keyup", key)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", "--clearmodifiers", text, timeout=30)
        time.sleep(0.2)

    def type_path(self, path):
        """Types a full path into the focused name field of a file dialog and confirms it."""
        self.key("ctrl+a")
        self.type_text(str(path))
        self.key("Return")

    def answer_panel(self, panel, path, before, attempts=3):
        """Types path into a file panel and waits for the panel to close. On a loaded machine a key can
        reach the panel before its name field has the focus, or a half-typed name brings a "not found"
        message: those messages are answered and the path typed again."""
        for attempt in range(1, attempts + 1):
            panel.activate()
            self.type_path(path)
            try:
                self.wait_window_gone(panel, timeout=10)
                return
            except JourneyFailed:
                if attempt == attempts:
                    raise
            self.screenshot(f"panel-still-open-{attempt}")
            for message in self.new_dialogs(before | {panel.id}):
                message.activate()
                self.key("Return")
                self.wait_window_gone(message)

    def move(self, x, y):
        self.xdotool("mousemove", int(x), int(y))
        time.sleep(0.05)

    def click(self, x, y, button=1, double=False):
        self.move(x, y)
        self.xdotool("click", "--repeat", 2 if double else 1, "--delay", 80, button)
        time.sleep(0.25)

    def drag(self, start, end, steps=12, hold=None):
        """Drags with the left button from start to end (screen points), holding a key if given."""
        self.move(*start)
        if hold:
            self.key_down(hold)
        self.xdotool("mousedown", 1)
        time.sleep(0.15)
        for index in range(1, steps + 1):
            fraction = index / steps
            self.move(start[0] + (end[0] - start[0]) * fraction, start[1] + (end[1] - start[1]) * fraction)
            time.sleep(0.03)
        time.sleep(0.2)
        self.xdotool("mouseup", 1)
        if hold:
            self.key_up(hold)
        time.sleep(0.3)

    def drop_files(self, files, target, steps=16):
        """Drags files from the window of zentu_drag_source (a stand-in for a file manager, placed in the
        screen's corner farthest from target) and drops them on the screen point target through the
        platform's drag and drop: the program gets the enter, the moves and the drop of a real drag.
        Returns "copy" when the window there took the files, "none" when it refused them."""
        check(self.drag_source_program is not None, "this journey needs --drag-source")
        # The program reads the dropped data from the source after the drop (as from a file manager
        # that stays open): the last drag's source lives on, hidden, until the next drag or the end.
        if self.drag_source is not None:
            self.stop_service(self.drag_source)
        self.drags += 1
        process, _ = self.start_service([str(self.drag_source_program), *map(str, files)],
                                        f"drag-source-{self.drags}", ready="^ready$", env=self.x_env())
        self.drag_source = process
        found = wait_until(lambda: self.visible_ids("--name", "^Drag Source$"), DEFAULT_TIMEOUT,
                           "the drag source's window")
        source = Window(self, found[-1])
        width, height = source.size() or (160, 100)
        x = 20 if target[0] > SCREEN_WIDTH / 2 else SCREEN_WIDTH - width - 20
        y = 40 if target[1] > SCREEN_HEIGHT / 2 else SCREEN_HEIGHT - height - 40
        self.xdotool("windowmove", source.id, x, y)
        source.activate()
        self.settle(0.3)
        left, top, width, height = source.geometry()
        start = (left + width // 2, top + height // 2)
        self.move(*start)
        self.xdotool("mousedown", 1)
        time.sleep(0.15)
        for offset in (4, 8, 14, 20):  # past the drag distance inside the source: the drag starts
            self.move(start[0] + offset, start[1])
        for index in range(1, steps + 1):
            fraction = index / steps
            self.move(start[0] + (target[0] - start[0]) * fraction, start[1] + (target[1] - start[1]) * fraction)
            time.sleep(0.05)
        for wiggle in (3, -3, 0):  # moves over the target itself
            self.move(target[0] + wiggle, target[1])
            time.sleep(0.1)
        self.xdotool("mouseup", 1)
        answer = b""
        deadline = Deadline(DEFAULT_TIMEOUT)
        while b"dropped" not in answer:
            check(not deadline.passed() and process.poll() is None,
                  f"the drag source did not say how its drag ended ({answer!r})")
            readable, _, _ = select.select([process.stdout], [], [], 0.2)
            if readable:
                answer += os.read(process.stdout.fileno(), 4096)
        time.sleep(0.3)
        return re.search(rb"dropped (\w+)", answer).group(1).decode()

    # --- pictures --------------------------------------------------------------------------------

    def grab_screen(self):
        data = self.run_bytes(["import", "-display", self.display, "-window", "root", "-depth", "8", "ppm:-"])
        self._last_grab = Image.from_ppm(data)
        return self._last_grab

    def screenshot(self, label, image=None):
        """Saves the screen (or image) as NN-label.png among the artifacts; returns the picture."""
        image = image or self.grab_screen()
        self.shot_number += 1
        safe = "".join(c if c.isalnum() or c in "-_" else "-" for c in label.lower()).strip("-")
        (self.artifacts / f"{self.shot_number:02d}-{safe}.png").write_bytes(image.png())
        return image

    @property
    def screen(self):
        """The X screen as "WIDTHxHEIGHT"."""
        return f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}"

    @property
    def screen_size(self):
        return (SCREEN_WIDTH, SCREEN_HEIGHT)

    def doc_shot(self, name, window=None, box=None, every_screen=False):
        """Saves a window (with its openbox frame), a screen box (x, y, width, height) or, with neither,
        the open menus, as NN-doc-<name>.png and, when --docs is given, as <docs>/<name>.png.

        The docs show the default screen; a shot marked every_screen (where the screen's size changes
        what shows) is also kept from the other screens, as <docs>/<name>-<WxH>.png."""
        screen = self.grab_screen()
        if window is not None:
            box = window.frame_geometry()
        elif box is None:
            boxes = [popup.geometry() for popup in self.popups()]
            check(boxes, f"no menu is open for the screenshot {name}")
            left, top = min(b[0] for b in boxes) - 8, min(b[1] for b in boxes) - 8
            right, bottom = max(b[0] + b[2] for b in boxes) + 8, max(b[1] + b[3] for b in boxes) + 8
            box = (left, top, right - left, bottom - top)
        image = screen.crop(*box)
        self.screenshot("doc-" + name, image)
        if self.docs and (every_screen or self.screen == DEFAULT_SCREEN):
            self.docs.mkdir(parents=True, exist_ok=True)
            suffix = "" if self.screen == DEFAULT_SCREEN else f"-{self.screen}"
            (self.docs / f"{name}{suffix}.png").write_bytes(image.png(level=9))
        return image

    def steady_picture(self, what, holds=lambda picture: True, box=None, timeout=DEFAULT_TIMEOUT):
        """The screen (or the box (x, y, width, height) of it) once holds(picture) is true and two grabs
        in a row agree: a starved program may take seconds to change what it shows and to draw all of
        it, which a fixed pause before one look did not always allow on busy cores."""
        previous = None

        def look():
            nonlocal previous
            picture = self.grab_screen()
            picture = picture.crop(*box) if box else picture
            agreed = previous is not None and picture.difference(previous, step=2) < 0.001 and holds(picture)
            previous = picture
            return picture if agreed else None

        return wait_until(look, timeout, what, interval=0.2)

    def expect_painted(self, window, what, timeout=4.0):
        """Fails when the window's client area stays one flat colour or black (nothing paints it)."""
        deadline = Deadline(timeout)
        while True:
            image = window.grab()
            if image.painted():
                return image
            if deadline.passed():
                self.screenshot(f"unpainted-{what}")
                self.screenshot(f"unpainted-{what}-window", image)
                raise JourneyFailed(f"{what} ({window.name()!r}, {window.geometry()}) is not painted: "
                                    "solid black or one flat colour")
            time.sleep(0.3)

    # --- files -----------------------------------------------------------------------------------

    def dump(self, package):
        """What zentu_project_dump reads from a project package, as a dictionary."""
        check(self.dump_program is not None, "this journey needs --dump")
        result = subprocess.run([str(self.dump_program), str(package)], capture_output=True, text=True,
                                timeout=helper_timeout(60), env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
        check(result.returncode == 0, f"the project {package} cannot be read: {result.stderr.strip()}")
        (self.artifacts / f"dump-{Path(package).stem}.json").write_text(result.stdout)
        return json.loads(result.stdout)

    def wait_package(self, package, predicate=lambda project: True, timeout=DEFAULT_TIMEOUT, what=None):
        """The dump of package once it exists and predicate holds for it."""
        def ready():
            if not Path(package, "track.zentu-track").exists() and not Path(package).is_dir():
                return None
            result = subprocess.run([str(self.dump_program), str(package)], capture_output=True, text=True,
                                    timeout=helper_timeout(60), env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
            if result.returncode != 0:
                return None
            project = json.loads(result.stdout)
            return project if predicate(project) else None

        project = wait_until(ready, timeout, what or f"the project {package}", interval=0.5)
        (self.artifacts / f"dump-{Path(package).stem}.json").write_text(json.dumps(project, indent=2))
        return project

    def make_video(self, name, seconds=20, size="640x360", rate=30):
        """A test video (moving test pattern with a tone) made with the ffmpeg command line."""
        path = self.media / name
        self.run_ffmpeg(["-f", "lavfi", "-i", f"testsrc2=size={size}:rate={rate}:duration={seconds}",
                         "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={seconds}",
                         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", str(rate),
                         "-c:a", "aac", "-shortest", str(path)])
        return path

    def run_ffmpeg(self, arguments):
        self.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *arguments], timeout=120)

