#!/usr/bin/env python3
"""Live streams: live HLS streams recorded while they are tagged, as the live_capture journey does for
cameras.

First, Check Feed on a live stream whose segment is larger than the program reads says so at once and
does not wait for it. Then a live HLS stream (ffmpeg's, with sound, served on 127.0.0.1) is entered on
the live-source panel's Stream Link face and recorded and tagged; its server goes away for 20 s in the middle: the capture says
on the link badge that it waits for the stream, records on, takes the stream back when the server
returns; then its encoder restarts (its time and numbering start again) and the live player moves on
with the new picture; once saved the capture says how much of the game it lacks; the movie's sound is as
long as its picture. Then a stream whose list states a target of 300 s and gives one segment an absurd
duration (600 s) is recorded on and told as a bad stream, not a slow link, and its live picture moves on
past that segment, also after Go to Live. Then a stream whose server answers about every other playlist read
with the list of a few seconds before (two servers out of step): its movie holds each second once, in
order. Then a stream whose encoder restarts at number 0 under the same segment names and durations, with
no break and no clock: the capture follows the restart, and its movie holds the restarted encoder's seconds
from its first, once each and in order. Last, a stream of two rungs, 416x234 and 1920x1080, on a link too
slow for the best one: the capture starts on the low rung, and its movie has the best rung's size from
the start, so that the climb to it would be recorded whole.
"""

import re
import shutil
import urllib.request

from journey import Journey, check, wait_until
from live_capture import (LIVE, RECORDING_MENU, STREAM_SERVER, SYSTEM_PYTHON, answer_busy_machine_notice, open_panel,
                          record_hls_streams, recording_menu, start_capture, streams, switch_mode)
from zentu_ui import ProjectWindow, load_factory_tag_window, start_first_time

# The ladder's rungs: (width, height, declared bandwidth). The best rung's segments come at a few KB/s,
# far below what its bandwidth needs, so the capture starts on the low rung, whose declared rate they meet.
LOW_RUNG = (416, 234, 10000)
BEST_RUNG = (1920, 1080, 5000000)
BEST_RUNG_BYTES_PER_SECOND = 6000


# A white bar that crosses a dark blue picture at a steady pace, back at the left every 15 s: where it
# stands tells the second of the stream a picture comes from.
BAR_PIXELS_PER_SECOND = 40
BAR_CYCLE = 600
# The ground of the bar encoder's picture, and of the encoder that takes its place under its names.
BAR_GROUND = "0x1e3a8a"
RESTARTED_GROUND = "0x7f1d1d"


def frame_size(j, movie):
    """(width, height) of the movie's picture, as ffprobe reads it."""
    out = j.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                 "-of", "csv=p=0", str(movie)])
    width, height = out.strip().splitlines()[-1].split(",")[:2]
    return int(width), int(height)


def start_ladder_encoder(j, folder):
    """ffmpeg writing a live stream of two rungs into folder: low.m3u8 and best.m3u8 (a still purple
    picture and a tone, one-second segments low_N.ts and best_N.ts, the list holding the last six), and
    master.m3u8 naming them, the low rung first."""
    def declared(rung, name):
        return f"#EXT-X-STREAM-INF:BANDWIDTH={rung[2]},RESOLUTION={rung[0]}x{rung[1]}\n{name}\n"
    (folder / "master.m3u8").write_text("#EXTM3U\n" + declared(LOW_RUNG, "low.m3u8") +
                                        declared(BEST_RUNG, "best.m3u8"))
    encoder, _ = j.start_service(
        ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
         f"color=c=0x7e22ce:size={BEST_RUNG[0]}x{BEST_RUNG[1]}:rate=25", "-re", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000", "-filter_complex",
         f"[0:v]split=2[best][in];[in]scale={LOW_RUNG[0]}:{LOW_RUNG[1]}[low]",
         "-map", "[low]", "-map", "1:a", "-map", "[best]", "-map", "1:a", "-c:v", "libx264", "-preset",
         "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-f", "hls",
         "-hls_time", "1", "-hls_list_size", "6", "-hls_flags", "delete_segments", "-var_stream_map",
         "v:0,a:0,name:low v:1,a:1,name:best", "-hls_segment_filename", str(folder / "%v_%d.ts"),
         str(folder / "%v.m3u8")], "ladder-encoder")
    return encoder


def start_bar_encoder(j, folder, ground=BAR_GROUND, name="bar-encoder", event=False):
    """ffmpeg writing a live stream into folder: the crossing bar on dark blue (640x360; or on ground) and
    a tone, in one-second segments index0.ts, index1.ts, ..., the list holding the last six. A segment
    stays on the server for ten seconds after it left the list, as long as an out-of-date list may name
    it. With event, the list is an EVENT list that holds every segment."""
    picture = (f"color=c={ground}:size=640x360:rate=25[ground];color=c=white:size=40x360:rate=25[bar];"
               f"[ground][bar]overlay=x='mod(t*{BAR_PIXELS_PER_SECOND},{BAR_CYCLE})':y=0:shortest=1")
    listing = (["-hls_playlist_type", "event"] if event else
               ["-hls_list_size", "6", "-hls_delete_threshold", "10", "-hls_flags", "delete_segments"])
    encoder, _ = j.start_service(
        ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", picture,
         "-re", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-c:v", "libx264", "-preset",
         "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-f", "hls", "-hls_time",
         "1", *listing, str(folder / "index.m3u8")],
        name)
    return encoder


def bar_positions(j, movie, start=0.0):
    """Where the bar stands (its left edge, in the stream's pixels) in the movie's pictures from start (in
    seconds) on, two a second; None where no bar shows."""
    row = 160  # the picture squeezed to one row of 160 points, each four of the stream's pixels
    data = j.run_bytes(["ffmpeg", "-hide_banner", "-loglevel", "error", "-ss", f"{start:.2f}", "-i", str(movie),
                        "-an", "-vf", f"fps=2,scale={row}:1", "-f", "rawvideo", "-pix_fmt", "gray", "-"], timeout=60)
    positions = []
    for at in range(0, len(data) - row + 1, row):
        lit = [x for x in range(row) if data[at + x] > 160]
        positions.append(min(lit) * 640 // row if lit else None)
    return positions


def bar_pictures(j, movie):
    """For the movie's pictures, two a second: where the bar stands (as bar_positions tells, None where no
    bar shows) and the ground it crosses: "blue" (the bar encoder's), "red" (the restarted encoder's) or
    None (black, or neither)."""
    row = 160
    data = j.run_bytes(["ffmpeg", "-hide_banner", "-loglevel", "error", "-i", str(movie), "-an", "-vf",
                        f"fps=2,scale={row}:1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], timeout=60)
    pictures = []
    for at in range(0, len(data) - 3 * row + 1, 3 * row):
        points = [data[at + 3 * x:at + 3 * x + 3] for x in range(row)]
        lit = [x for x, (r, g, b) in enumerate(points) if min(r, g, b) > 160]
        ground = [(r, b) for x, (r, g, b) in enumerate(points) if x not in lit]
        red = sum(r for r, _ in ground) / max(1, len(ground))
        blue = sum(b for _, b in ground) / max(1, len(ground))
        kind = "blue" if blue > red + 40 else "red" if red > blue + 40 else None
        pictures.append((min(lit) * 640 // row if lit else None, kind))
    return pictures


def steady(positions, expired_seconds=0):
    """Whether the bar moves on by the same step from each picture to the next (two a second, 20 pixels
    apart), never back (a second taken twice) and never twice as far (a second skipped); a picture that
    came late to the writer stands a moment and the next catches up. Seconds the capture told as expired
    before it could fetch them (a starved program) may be skipped, no more than those in all."""
    steps = [(later - earlier) % BAR_CYCLE for earlier, later in zip(positions, positions[1:])]
    step = BAR_PIXELS_PER_SECOND // 2
    slack = BAR_PIXELS_PER_SECOND * 3 // 4
    skipped = expired_seconds * BAR_PIXELS_PER_SECOND
    beyond = sum(steps) - step * len(steps)
    return (all(0 <= moved <= step + slack + skipped for moved in steps) and
            -slack <= beyond <= slack + skipped), steps


# The capture's log lines of lost footage: segments that left the list before they were fetched (their
# count), and those passed over after an outage for a margin from the list's start (their seconds).
EXPIRED_LINE = r"(\d+) segment\(s\) expired before they could be fetched"
PASSED_OVER_LINE = r"passed over after the outage \(([0-9.]+) s\)"


def expired_seconds(log):
    """The seconds of one-second segments the capture's log tells as expired before they could be fetched,
    and as passed over after them for a margin from the list's start."""
    expired = sum(int(count) for count in re.findall(EXPIRED_LINE, log))
    return expired + sum(float(seconds) for seconds in re.findall(PASSED_OVER_LINE, log))


def stop_and_wait_for_the_movie(j, app, game, movie, package, before, what):
    """Stop Live Capture on the game's window, once the movie is saved into the project. A busy machine may
    leave pictures out, which the capture tells as it is saved: told, the notice is shown (screenshot
    `what`-busy-machine-notice) and put away; what the movie holds is looked at by the caller. A free
    machine keeps every picture: the late ones catch up at a pace the writer takes."""
    before_stop = j.window_ids()
    stop_capture(j, game, movie, package)
    answer_busy_machine_notice(j, before_stop, movie, what, since=len(before))


def stop_capture(j, game, movie, package):
    """Stop Live Capture from the game window's menu, answer its question, and wait for the movie to be
    finished and in the project."""
    before = j.window_ids()
    menu = recording_menu(game)
    j.choose(menu, LIVE, count=len(RECORDING_MENU), what="Stop Live Capture")
    question = j.wait_new_window(before, "the question before stopping")
    question.activate()
    j.key("Return")  # Stop Capture
    wait_until(lambda: streams(j, movie), 60, f"{movie.name} to be finished", interval=0.5)
    j.wait_package(package, lambda p: p.get("sources"), what="the recording in the project")


def record_a_stream_answered_out_of_step(j, app, window, games):
    """A stream whose server answers about every other playlist read with the list of 3 s before: the capture
    passes the older lists over, and its movie holds each second once, in order: the bar moves on by
    the same step from each picture to the next, never back (a second taken twice) and never twice as
    far (a second skipped)."""
    with j.step("Start Live Capture: a stream whose playlist reads are every other one or so 3 s out of date"):
        folder = j.root / "hls-out-of-step"
        folder.mkdir()
        encoder = start_bar_encoder(j, folder)
        web, ready = j.start_service([SYSTEM_PYTHON, "-u", str(STREAM_SERVER), str(folder)],
                                     "out-of-step-server", r"PORT (\d+)")
        port = ready.group(1)
        wait_until(lambda: len(list(folder.glob("*.ts"))) >= 4, 30, "the stream's first segments")
        urllib.request.urlopen(f"http://127.0.0.1:{port}/_/stale-every-other/3", timeout=5).read()
        before = app.log()
        start_capture(j, window, games / "Relay Game", address=f"http://127.0.0.1:{port}/index.m3u8")
    movie = games / "Relay Game.mov"
    package = games / "Relay Game.zentu"

    with j.step("the out-of-step lists: recorded on, each second once and in order"):
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 20.0, 90,
                   f"{movie.name} to record 20 s", interval=1.0)
        game = ProjectWindow(j, j.wait_window(f"^{package.stem}"))
        game.activate()
        j.screenshot("live-capture-out-of-step-lists")
        stop_and_wait_for_the_movie(j, app, game, movie, package, before, "out-of-step")
        since = app.log()[len(before):]
        check("such answers are passed over" in since, "no older list reached the capture's segment reader")
        check("numbering went back" not in since, "an older list was taken for a restarted stream")
        positions = bar_positions(j, movie)
        check(len(positions) >= 40 and None not in positions,
              f"{movie.name}: pictures without the bar: {positions}")
        expired = expired_seconds(since)
        moves_steadily, steps = steady(positions, expired)
        check(moves_steadily, f"{movie.name}: the bar moved by {steps} (positions {positions}; "
                              f"{expired} s told as expired)")
        j.screenshot("live-capture-out-of-step-saved")
    j.stop_service(web)
    j.stop_service(encoder)


def record_a_stream_restarted_under_the_same_names(j, app, window, games):
    """A stream whose encoder restarts at number 0 under the same segment names and durations, with no
    break and no clock (an EVENT list, which still lists the numbers the first encoder used): the new
    encoder's picture is red where the first one's is blue, its bar starting at the left again. The capture
    takes its list for the restart it is, not for an older list, and its movie holds the first encoder's
    seconds and then the restarted encoder's from its first, once each and in order."""
    with j.step("Start Live Capture: a stream whose encoder will restart under the same segment names"):
        folder = j.root / "hls-restart"
        folder.mkdir()
        encoder = start_bar_encoder(j, folder, event=True)
        web, ready = j.start_service([SYSTEM_PYTHON, "-u", str(STREAM_SERVER), str(folder)], "restart-server",
                                     r"PORT (\d+)")
        port = ready.group(1)
        wait_until(lambda: len(list(folder.glob("*.ts"))) >= 3, 30, "the stream's first segments")
        before = app.log()
        start_capture(j, window, games / "Rematch Game", address=f"http://127.0.0.1:{port}/index.m3u8")
    movie = games / "Rematch Game.mov"
    package = games / "Rematch Game.zentu"

    with j.step("the encoder restarts under the same segment names: the capture follows it"):
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 6.0, 60,
                   f"{movie.name} to record 6 s of the first encoder", interval=1.0)
        game = ProjectWindow(j, j.wait_window(f"^{package.stem}"))
        game.activate()
        j.stop_service(encoder)
        encoder = start_bar_encoder(j, folder, RESTARTED_GROUND, "bar-encoder-restarted", event=True)
        recorded = streams(j, movie)["video"]
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > recorded + 12.0, 90,
                   f"{movie.name} to record on for 12 s after the restart", interval=1.0)
        j.screenshot("live-capture-restarted-under-the-same-names")

    with j.step("the restarted stream: its movie holds the restarted encoder's seconds from its first"):
        stop_and_wait_for_the_movie(j, app, game, movie, package, before, "restarted")
        pictures = bar_pictures(j, movie)
        grounds = [ground for _, ground in pictures]
        check("blue" in grounds and "red" in grounds, f"{movie.name}: grounds {grounds}")
        first_red = grounds.index("red")
        check("blue" not in grounds[first_red:],
              f"{movie.name}: the first encoder's picture after the restart: {grounds}")
        restarted = [position for position, _ in pictures[first_red:]]
        # The restarted encoder's bar starts at the left: its first second is in the movie.
        check(None not in restarted and restarted[0] <= BAR_PIXELS_PER_SECOND,
              f"{movie.name}: the restarted encoder's bar stands at {restarted}")
        moves, steps = steady(restarted)
        check(moves and len(restarted) >= 2 * 8, f"{movie.name}: after the restart the bar moved by {steps} "
              f"(positions {restarted})")
        since = app.log()[len(before):]
        check("the stream was restarted under the same segment names" in since,
              "the capture did not tell the restarted encoder by its segments")
        check("such answers are passed over" not in since,
              "the restarted encoder's list was passed over as an older one")
        # Played, the saved movie moves on from the first encoder's picture to the restarted encoder's.
        pane = game.pane("player")

        def red_shown():
            picture = j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50)
            return picture.share_of(lambda p: p[0] > 90 and p[0] > p[2] + 50 and p[1] < 60, step=6) > 0.2
        game.activate()
        j.key("space")
        wait_until(red_shown, 60, "the saved movie to play on into the restarted encoder's picture", interval=0.5)
        j.key("space")
        j.screenshot("live-capture-restarted-under-the-same-names-saved")
    j.stop_service(web)
    j.stop_service(encoder)


def check_a_stream_whose_segment_is_too_large(j, window):
    """Check Feed on a live list whose one segment is larger than the program reads: the panel says so at
    once, in the colour of a failure, and does not wait for the stream to come up (that never mends)."""
    with j.step("Check Feed: a live stream whose segment is too large says so at once, and is not waited for"):
        folder = j.root / "hls-too-large"
        folder.mkdir()
        (folder / "index.m3u8").write_text("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n"
                                           "/_/biglen/70000000/seg.ts\n")
        web, ready = j.start_service([SYSTEM_PYTHON, "-u", str(STREAM_SERVER), str(folder)], "too-large-server",
                                     r"PORT (\d+)")
        panel = open_panel(j, window)
        switch_mode(j, panel, "stream")
        j.key("ctrl+a")  # the address field has the focus
        j.type_text(f"http://127.0.0.1:{ready.group(1)}/index.m3u8")
        j.key("Return")  # Check Feed

        def failure_shown():
            # The failure's text is in the panel's red (#e57370); a check waited on is told in grey.
            return panel.grab().share_of(lambda p: p[0] > 190 and 85 < p[1] < 145 and 80 < p[2] < 140) > 0.002
        wait_until(failure_shown, 30, "the panel to tell why the stream cannot be recorded")
        j.screenshot("check-feed-segment-too-large")

        def lists_read():
            return (j.artifacts / "too-large-server.log").read_text(errors="replace").count("GET /index.m3u8")
        # Waited on, the check would be tried again 3 s later, reading the list again.
        read = lists_read()
        j.let_program_act(5.0)
        check(lists_read() == read and failure_shown(), "the check of a segment too large was tried again")
        panel.activate()
        j.key("Escape")  # closed without a capture
        j.wait_window_gone(panel, timeout=30)
    j.stop_service(web)


def record_a_ladder_stream(j, app, window, games):
    """A stream of two rungs whose link is too slow for the best one: the capture starts on the low rung
    into a movie of the best rung's size."""
    with j.step("Start Live Capture: a stream of two rungs, on a link too slow for the best"):
        ladder = j.root / "hls-ladder"
        ladder.mkdir()
        encoder = start_ladder_encoder(j, ladder)
        web, ready = j.start_service([SYSTEM_PYTHON, "-u", str(STREAM_SERVER), str(ladder)], "ladder-server",
                                     r"PORT (\d+)")
        port = ready.group(1)
        urllib.request.urlopen(f"http://127.0.0.1:{port}/_/throttle/{BEST_RUNG_BYTES_PER_SECOND}/3600/best_",
                               timeout=5).read()
        wait_until(lambda: len(list(ladder.glob("best_*.ts"))) >= 3, 30, "the ladder's first segments")
        before = app.log()
        start_capture(j, window, games / "Ladder Game", address=f"http://127.0.0.1:{port}/master.m3u8")
    movie = games / "Ladder Game.mov"
    package = games / "Ladder Game.zentu"

    with j.step("the ladder: the capture starts on the low rung and records at the best rung's size"):
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 2.0, 60,
                   f"{movie.name} to grow while it is recorded", interval=0.5)
        game = ProjectWindow(j, j.wait_window(f"^{package.stem}"))
        game.activate()
        pane = game.pane("player")

        def purple(picture):
            return picture.share_of(lambda p: p[0] > 90 and p[2] > 160 and p[1] < 80, step=6) > 0.2
        wait_until(lambda: purple(j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50)), 30,
                   "the live player to show the low rung's picture")
        j.screenshot("live-capture-ladder-low-rung")
        since = app.log()[len(before):]
        check(f"starting on {LOW_RUNG[0]}\u00d7{LOW_RUNG[1]}" in since, "the capture did not start on the low rung")
        check(f"recording into a {BEST_RUNG[0]}x{BEST_RUNG[1]} file" in since,
              "the movie was not sized for the best rung")
        check(frame_size(j, movie) == BEST_RUNG[:2], f"{movie.name} is {frame_size(j, movie)}")

    with j.step("the ladder: Stop Live Capture keeps a movie of the best rung's size"):
        before = j.window_ids()
        menu = recording_menu(game)
        j.choose(menu, LIVE, count=len(RECORDING_MENU), what="Stop Live Capture")
        question = j.wait_new_window(before, "the question before stopping")
        question.activate()
        j.key("Return")  # Stop Capture
        wait_until(lambda: streams(j, movie), 60, f"{movie.name} to be finished", interval=0.5)
        check(frame_size(j, movie) == BEST_RUNG[:2], f"the saved {movie.name} is {frame_size(j, movie)}")
        j.wait_package(package, lambda p: p.get("sources"), what="the recording in the project")
        answer_busy_machine_notice(j, before, movie, "ladder")
        j.screenshot("live-capture-ladder-saved")
    j.stop_service(web)
    j.stop_service(encoder)


def run(j):
    check(shutil.which("ffprobe") is not None, "ffprobe is missing (scripts/setup-deps installs ffmpeg)")
    games = j.home / "Games"
    games.mkdir()
    j.program_env["ZENTU_CAPTURE_STAND_INS"] = "1"  # the panel as a camera user sees it
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("the factory tag window in the untitled window"):
        load_factory_tag_window(j, window)

    check_a_stream_whose_segment_is_too_large(j, window)
    record_hls_streams(j, app, window, games)
    record_a_stream_answered_out_of_step(j, app, window, games)
    record_a_stream_restarted_under_the_same_names(j, app, window, games)
    record_a_ladder_stream(j, app, window, games)


if __name__ == "__main__":
    Journey.main("live_streams", run)
