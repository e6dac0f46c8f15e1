#!/usr/bin/env python3
"""Live stream seams: one live HLS stream recorded, in one capture, through the seams a stream meets.

The stream is the bar encoder's (a white bar crossing a blue picture at 40 px/s, in one-second segments:
where the bar stands tells which second of the stream a picture holds), served by the stream tests' own
server, which is told in turn to
- answer every segment with an error for 12 s, its lists still answered: the link badge over the live
  picture names the server ("STREAM SERVER FAILING • …s MISSED"), not the link, and stands down once
  the segments have come again for a while;
- pause the encoder for 30 s with its clock running: the list stands still, then goes on with what the
  encoder writes from the end of the pause. The watchdog records black and reconnects; while the
  recording waits for the stream the live badge says how far it is behind ("BEHIND …s"); after the
  pause the live picture moves again and the recording takes the stream's pictures again;
- leave every request unanswered for 10 s, its sockets open, then answer again: the capture records
  the stream again soon after.
Stopped, the capture tells what the movie lacks as the stream sending no picture, for no longer than it
sent none (never as a link that could not carry it), and the movie holds each second of the stream at most once, in order, with black
only where the encoder paused, for as long as it paused.
"""

import ctypes
import ctypes.util
import re
import shutil
import time
import urllib.request

from journey import Journey, check, wait_until
from live_capture import STREAM_SERVER, SYSTEM_PYTHON, start_capture, streams
from live_streams import (BAR_CYCLE, BAR_PIXELS_PER_SECOND, EXPIRED_LINE, PASSED_OVER_LINE, bar_positions,
                          start_bar_encoder, steady, stop_capture)
from zentu_ui import ProjectWindow, start_first_time

FAILING_SECONDS = 12
PAUSE_SECONDS = 30
HANG_SECONDS = 10
# The top right corner of the player that holds the LIVE badge and the link badge under it.
BADGE_CORNER = (560, 110)
# Within a word the badges' letters stand at most this many pixels apart; words stand further apart.
LETTER_GAP = 4


# --- what the badges say -----------------------------------------------------------------------------
# The badges are read from the screen by the colour and the shape of their text: the link badge's
# warning is amber (its triangle, subject, separator and detail), the LIVE badge's "BEHIND …s" orange.

def amber(pixel):
    red, green, blue = pixel
    return red > 150 and 0.62 < green / red < 0.78 and blue < 0.3 * red


def orange(pixel):
    red, green, blue = pixel
    return red > 150 and 0.48 < green / red < 0.62 and blue < 0.15 * red


def text_lines(image, colour, rival):
    """The lines of text drawn in colour, top to bottom: each the (first, last) columns of its words. The
    soft edges of text in the rival colour fall partly in colour's range: a line is colour's only where
    its pixels outnumber the rival's."""
    def count(test, y):
        return sum(1 for x in range(image.width) if test(image.pixel(x, y)))
    rows = [y for y in range(image.height) if count(colour, y) >= 2]
    bands = []
    for y in rows:
        if bands and y - bands[-1][1] <= 2:
            bands[-1][1] = y
        else:
            bands.append([y, y])
    lines = []
    for top, bottom in bands:
        own, rivals = (sum(count(test, y) for y in range(top, bottom + 1)) for test in (colour, rival))
        if own <= 3 * rivals:
            continue
        words = []
        for x in range(image.width):
            if any(colour(image.pixel(x, y)) for y in range(top, bottom + 1)):
                if words and x - words[-1][1] <= LETTER_GAP + 1:
                    words[-1][1] = x
                else:
                    words.append([x, x])
        lines.append([(first, last) for first, last in words])
    return lines


def badge_corner(j, pane):
    width, height = min(BADGE_CORNER[0], pane.width), min(BADGE_CORNER[1], pane.height)
    return j.grab_screen().crop(pane.x + pane.width - width, pane.y, width, height)


def link_warning(j, pane):
    """The link badge's warning as the widths of its words: (subject, detail), split at the separator
    (the narrow dot after the subject); None when no warning shows."""
    for words in text_lines(badge_corner(j, pane), amber, orange):
        widths = [last - first + 1 for first, last in words]
        if len(widths) < 4:
            continue
        # The triangle, the subject's words, the separator, the detail's words.
        separator = min(range(2, len(widths) - 1), key=lambda index: widths[index])
        return widths[1:separator], widths[separator + 1:]
    return None


def reads_server_failing(warning):
    """Whether a link warning reads "STREAM SERVER FAILING • …s MISSED": three words of about one width
    (where "SLOW LINK" has two, and "WAITING FOR STREAM" a short one among three), then the seconds
    and one word (where "…s NOT RECORDED" has two)."""
    if not warning:
        return False
    subject, detail = warning
    return len(subject) == 3 and min(subject) > 0.8 * max(subject) and len(detail) == 2


def behind_shown(j, pane):
    """Whether the LIVE badge reads "BEHIND …s": its word in orange, wider than the dot before it."""
    lines = text_lines(badge_corner(j, pane), orange, amber)
    return any(any(last - first > 30 for first, last in words) for words in lines)


# --- the live picture and the movie --------------------------------------------------------------------

def bar_on_screen(j, pane):
    """Where the live picture shows the bar (the left edge of the white columns across its middle row,
    on the screen), or None where it shows no bar over the blue ground."""
    row = pane.y + int(pane.height * 0.6)  # below the badges, above the control band
    line = j.grab_screen().crop(pane.x, row, pane.width, 1)
    pixels = [line.pixel(x, 0) for x in range(line.width)]
    blue = sum(1 for r, g, b in pixels if b > 110 and b > r + 50)
    white = [x for x, pixel in enumerate(pixels) if min(pixel) > 200]
    return pane.x + white[0] if white and blue > 0.3 * len(pixels) else None


def bar_moves(j, pane):
    """Whether the live picture's bar moves: two grabs a moment apart show it in other places."""
    first = bar_on_screen(j, pane)
    if first is None:
        return False
    j.settle(0.6)
    second = bar_on_screen(j, pane)
    return second is not None and second != first


def newest_pictures(j, movie, seconds=3):
    """Where the bar stands in the movie's newest pictures, two a second (None where none shows)."""
    return bar_positions(j, movie, max(0.0, (streams(j, movie) or {}).get("video", 0) - seconds))


def records_the_stream(j, movie):
    """Whether the movie's newest pictures are the stream's (the bar shows in them), not black."""
    newest = newest_pictures(j, movie)
    return len(newest) >= 2 and None not in newest[-2:]


def told_losses(log):
    """The seconds of the stream the capture told as lost at each seam, in the order told: a run of
    segments the server failed to send, one by one, or the segments that expired before they could be
    fetched, with those passed over after them for a margin from the list's start."""
    losses, last = [], None
    for found in re.finditer(rf"segment (\d+) could not be fetched — ([0-9.]+)s of game|{EXPIRED_LINE}|"
                             rf"{PASSED_OVER_LINE}", log):
        if found.group(1):
            number = int(found.group(1))
            if last is not None and number == last + 1:
                losses[-1] += float(found.group(2))
            else:
                losses.append(float(found.group(2)))
            last = number
        elif found.group(3):
            losses.append(float(found.group(3)))
            last = None
        elif losses:
            losses[-1] += float(found.group(4))
    return losses


def out_of_order(positions, losses):
    """The steps between the movie's pictures (two a second) that do not follow the stream, and the
    losses no step jumped over: where no black stands between two pictures, the bar moves on by one
    step, or jumps over the seconds the capture told as lost at one seam (each seam's jump once). A
    second recorded twice moves it back."""
    step = BAR_PIXELS_PER_SECOND // 2
    slack = BAR_PIXELS_PER_SECOND * 3 // 4
    # A jump lands on the second after the lost ones. Its bounds are tight: across one cycle of the bar
    # (15 s) a jump over n seconds looks like a step back over 14.5 - n.
    jump_slack = BAR_PIXELS_PER_SECOND * 3 // 8
    unused = list(losses)
    wrong = []
    run = []

    def close_run():
        if len(run) >= 2:
            moves, steps = steady(run)
            if not moves:
                wrong.append(f"the bar moved by {steps}")
        run.clear()

    for index, position in enumerate(positions):
        if position is None:
            close_run()
            continue
        if run:
            moved = (position - run[-1]) % BAR_CYCLE
            if moved > step + slack:
                jumped = next((loss for loss in unused
                               if abs(moved - (step + loss * BAR_PIXELS_PER_SECOND) % BAR_CYCLE) <= jump_slack), None)
                if jumped is None:
                    wrong.append(f"at {index / 2:.1f} s the bar went from {run[-1]} to {position}")
                else:
                    unused.remove(jumped)
                close_run()
        run.append(position)
    close_run()
    return wrong, unused


def black_stretches(positions):
    """(where, how long) in seconds of each stretch of the movie's pictures without the bar."""
    stretches, start = [], None
    for index, position in enumerate(positions + [0]):
        if position is None and start is None:
            start = index
        elif position is not None and start is not None:
            stretches.append((start / 2, (index - start) / 2))
            start = None
    return stretches


# --- the notice ------------------------------------------------------------------------------------------

def selected_text(display, timeout=5.0):
    """The text of the X selection PRIMARY (what the mouse selected last), as its owner gives it, or None."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    pointer, window_id, atom = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong
    x11.XOpenDisplay.restype = pointer
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = window_id
    x11.XDefaultRootWindow.argtypes = [pointer]
    x11.XInternAtom.restype = atom
    x11.XInternAtom.argtypes = [pointer, ctypes.c_char_p, ctypes.c_int]
    x11.XCreateSimpleWindow.restype = window_id
    x11.XCreateSimpleWindow.argtypes = [pointer, window_id, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XConvertSelection.argtypes = [pointer, atom, atom, atom, window_id, ctypes.c_ulong]
    x11.XPending.argtypes = [pointer]
    x11.XNextEvent.argtypes = [pointer, pointer]
    x11.XGetWindowProperty.argtypes = [pointer, window_id, atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, atom,
                                       ctypes.POINTER(atom), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(pointer)]
    x11.XFree.argtypes = [pointer]
    x11.XCloseDisplay.argtypes = [pointer]
    connection = x11.XOpenDisplay(display.encode())
    check(connection, f"cannot open the display {display}")
    try:
        requestor = x11.XCreateSimpleWindow(connection, x11.XDefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0)
        into = x11.XInternAtom(connection, b"JOURNEY_SELECTION", 0)
        x11.XConvertSelection(connection, x11.XInternAtom(connection, b"PRIMARY", 0),
                              x11.XInternAtom(connection, b"UTF8_STRING", 0), into, requestor, 0)
        event = (ctypes.c_long * 24)()  # an XEvent; a SelectionNotify's property is its 8th field
        selection_notify = 31
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not x11.XPending(connection):
                time.sleep(0.05)
                continue
            x11.XNextEvent(connection, ctypes.cast(event, pointer))
            if ctypes.c_int.from_buffer(event).value != selection_notify:
                continue
            if event[7] == 0:  # no property: nobody owns the selection, or its owner gave no text
                return None
            kind, size, count, left, data = atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), pointer()
            x11.XGetWindowProperty(connection, requestor, into, 0, 1 << 20, 1, 0, ctypes.byref(kind),
                                   ctypes.byref(size), ctypes.byref(count), ctypes.byref(left), ctypes.byref(data))
            if not data:
                return ""
            text = ctypes.string_at(data, count.value).decode("utf-8", "replace")
            x11.XFree(data)
            return text
        return None
    finally:
        x11.XCloseDisplay(connection)


def notice_text(j, notice):
    """The text of a message window, as the user selects it with the mouse: a drag from the start of its
    first line (inside the text, right of the icon) to past its last line, above the buttons."""
    x, y, width, height = notice.geometry()
    image = j.grab_screen().crop(x, y, width, height)
    background = image.pixel(width - 3, 3)
    buttons_top = min(button_y for _, button_y in j.dialog_buttons(notice, least=1)) - y - 16

    def lit(column, row):
        return max(abs(image.pixel(column, row)[i] - background[i]) for i in range(3)) > 60
    # The text starts right of the icon: after the widest gap between lit columns in the left third.
    columns = [column for column in range(4, width - 4) if any(lit(column, row) for row in range(4, buttons_top))]
    check(columns, "the message shows no text")
    start, gap = columns[0], 0
    for before, after in zip(columns, columns[1:]):
        if after - before > gap and after < width // 3:
            start, gap = after, after - before
    rows = [row for row in range(4, buttons_top) if any(lit(column, row) for column in range(start, width - 4))]
    j.drag((x + start + 1, y + rows[0] + 3), (x + width - 6, y + rows[-1] + 4))
    return wait_until(lambda: selected_text(j.display), 10, "the message's text, selected")


# --- the journey -------------------------------------------------------------------------------------

def run(j):
    check(shutil.which("ffprobe") is not None, "ffprobe is missing (scripts/setup-deps installs ffmpeg)")
    games = j.home / "Games"
    games.mkdir()
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("Start Live Capture: the bar encoder's stream on the stream tests' server"):
        folder = j.root / "hls-seams"
        folder.mkdir()
        start_bar_encoder(j, folder)
        _, ready = j.start_service([SYSTEM_PYTHON, "-u", str(STREAM_SERVER), str(folder)], "seams-server",
                                   r"PORT (\d+)")
        port = ready.group(1)
        wait_until(lambda: len(list(folder.glob("*.ts"))) >= 4, 30, "the stream's first segments")
        start_capture(j, window, games / "Seams", address=f"http://127.0.0.1:{port}/index.m3u8")
    movie = games / "Seams.mov"
    package = games / "Seams.zentu"

    def script(name):
        urllib.request.urlopen(f"http://127.0.0.1:{port}/_/{name}", timeout=5).read()

    def recorded():
        return (streams(j, movie) or {}).get("video", 0)

    with j.step("the stream is recorded, and the live picture moves"):
        wait_until(lambda: recorded() > 3.0, 60, f"{movie.name} to grow while it is recorded", interval=0.5)
        game = ProjectWindow(j, j.wait_window(f"^{package.stem}"))
        game.activate()
        pane = game.pane("player")
        wait_until(lambda: bar_moves(j, pane), 20, "the live picture's bar to move", interval=0.5)

    with j.step("the server fails every segment for a spell: the link badge names the server"):
        since = len(app.log())
        script(f"failing/500/{FAILING_SECONDS}/segments")
        wait_until(lambda: reads_server_failing(link_warning(j, pane)), 40,
                   'the link badge to read "STREAM SERVER FAILING • …s MISSED"', interval=0.5)
        j.doc_shot("live-stream-server-failing", game.window)
        # Once the segments have come again for a while, the badge stands down, still naming the server.
        stood_down = wait_until(lambda: re.search(r"indicator: ([A-Z ]+) — back on the rung[^\n]*standing down",
                                                  app.log()[since:]), 60, "the link badge to stand down")
        check(stood_down.group(1) == "STREAM SERVER RESTORED",
              f"the link badge stood down as {stood_down.group(1)!r}")
        wait_until(lambda: link_warning(j, pane) is None, 20, "the link warning to leave the badge", interval=0.5)
        wait_until(lambda: records_the_stream(j, movie), 30, "the recording to take the stream's pictures")

    with j.step("the encoder pauses with its clock running: black, a reconnect, and the recording behind"):
        since = len(app.log())
        script(f"pause/{PAUSE_SECONDS}")
        resumes_at = time.monotonic() + PAUSE_SECONDS
        # Once no picture came for a while, the link badge says the capture waits for the stream, and
        # the LIVE badge how far the recording is behind.
        wait_until(lambda: behind_shown(j, pane) and link_warning(j, pane), 40,
                   'the LIVE badge to read "BEHIND …s" while the capture waits for the stream', interval=0.5)
        j.doc_shot("live-stream-paused-behind", game.window)
        wait_until(lambda: "stream reconnect to" in app.log()[since:], 60, "the watchdog to reconnect")
        j.settle(max(0.0, resumes_at - time.monotonic()))

    with j.step("after the pause: the live picture moves again, and the stream is recorded again"):
        wait_until(lambda: bar_moves(j, pane), 30, "the live picture's bar to move again", interval=0.5)
        wait_until(lambda: records_the_stream(j, movie), 30, "the recording to take the stream's pictures again",
                   interval=1.0)
        marked = recorded()
        wait_until(lambda: recorded() > marked + 3.0, 30, f"{movie.name} to grow", interval=0.5)

    with j.step("the server leaves every request unanswered for a spell: recorded again soon after"):
        script(f"hang/{HANG_SECONDS}")
        j.settle(HANG_SECONDS)
        marked = recorded()
        wait_until(lambda: recorded() > marked + 3.0 and records_the_stream(j, movie), 30,
                   "the recording to take the stream's pictures once the server answers", interval=1.0)
        wait_until(lambda: bar_moves(j, pane), 20, "the live picture's bar to move once the server answers",
                   interval=0.5)

    with j.step("Stop Live Capture: the notice tells what the movie lacks as the stream's"):
        before = j.window_ids()
        since = len(app.log())
        stop_capture(j, game, movie, package)
        wait_until(lambda: f"saved {movie}" in app.log()[since:], 60, f"{movie.name} to be saved")
        notice = wait_until(lambda: [w for w in j.new_dialogs(before) if w.name() == "Live Capture Saved"], 30,
                            "the notice of what the movie lacks")[-1]
        j.expect_painted(notice, "the notice")
        j.doc_shot("live-stream-seams-saved", notice)
        text = notice_text(j, notice)
        (j.artifacts / "notice.txt").write_text(text)
        check(text.startswith("Part of the game was not recorded"), f"the notice says {text!r}")
        check("could not carry" not in text, f"the notice blames the link: {text!r}")
        # The stream sent no picture while its encoder paused and while its server left it unanswered.
        told = re.search(r"The stream sent no picture (once|2 times), for (?:(\d+) min )?(\d+) s in all", text)
        check(told, f"the notice does not tell the pause and the unanswered spell: {text!r}")
        seconds = 60 * int(told.group(2) or 0) + int(told.group(3))
        check(seconds <= PAUSE_SECONDS + HANG_SECONDS + 4,
              f"the notice tells {seconds} s without a picture where the stream sent none for "
              f"{PAUSE_SECONDS} s and then {HANG_SECONDS} s: {text!r}")
        notice.activate()
        j.key("Return")
        j.wait_window_gone(notice)

    with j.step("the movie holds each second of the stream at most once, in order, black only for the pause"):
        losses = told_losses(app.log())
        positions = bar_positions(j, movie)
        (j.artifacts / "bar-positions.txt").write_text(" ".join("-" if p is None else str(p) for p in positions))
        wrong, unused = out_of_order(positions, losses)
        check(not wrong, f"{movie.name}: {'; '.join(wrong)} (seconds told as lost: {losses})")
        # The movie places each picture by the stream's own clock: the black where the encoder paused
        # lasts as long as the pause, give or take the reconnect's open and the segment in flight (the
        # stream tests allow 6 s for them), and the seconds after it are recorded. Seconds told as lost
        # that no jump of the bar shows may have fallen in the black.
        longest = PAUSE_SECONDS + 6 + sum(unused)
        stretches = black_stretches(positions)
        check(stretches, f"{movie.name} holds no black where the encoder paused")
        check(all(seconds <= longest for _, seconds in stretches),
              f"{movie.name} is black for " + ", ".join(f"{seconds:.1f} s at {at:.1f} s" for at, seconds in stretches)
              + f" where the stream sent no picture for {PAUSE_SECONDS} s (seconds told as lost: {losses})")


if __name__ == "__main__":
    Journey.main("live_stream_seams", run)
