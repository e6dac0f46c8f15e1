#!/usr/bin/env python3
"""A live HLS stream whose playlist, in the middle of its capture, holds one absurd duration.

The program records the stream (ffmpeg's, with sound, served by the stream tests' HTTP server on
127.0.0.1, which makes its list faulty on request) from an untitled window: the capture records on
through the faulty segment and after it, the link badge tells a bad stream, not a slow link, and Stop
keeps the whole movie as the saved project's video.
"""

import shutil
import urllib.request
from pathlib import Path

from journey import Journey, check, wait_until
from live_capture import LIVE, RECORDING_MENU, SYSTEM_PYTHON, recording_menu, start_capture, streams
from zentu_ui import ProjectWindow, start_first_time

# The stream tests' HTTP server, which can make a live playlist faulty on request.
STREAM_SERVER = Path(__file__).resolve().parents[1] / "Recording" / "Stream" / "support" / "stream_test_server.py"


def record_a_faulty_stream(j, app, window, games):
    """A live HLS stream whose playlist, during the capture, gives one segment a duration of 1e308
    seconds: the program records on through it and after it, and tells a bad stream, not a slow link."""
    with j.step("Start Live Capture: an HLS stream whose list will hold an absurd duration"):
        faulty = j.root / "hls-faulty"
        faulty.mkdir()
        # A still green picture this time, with sound (so the segments themselves are recorded), in
        # one-second segments.
        encoder, _ = j.start_service(
            ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
             "color=c=0x15803d:size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
             "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f",
             "hls", "-hls_time", "1", "-hls_list_size", "6", "-hls_flags", "delete_segments",
             str(faulty / "index.m3u8")], "faulty-encoder")
        web, ready = j.start_service([SYSTEM_PYTHON, "-u", str(STREAM_SERVER), str(faulty)], "faulty-server",
                                     r"PORT (\d+)")
        port = ready.group(1)
        wait_until(lambda: len(list(faulty.glob("*.ts"))) >= 3, 30, "the faulty stream's first segments")
        start_capture(j, window, games / "Night Game", address=f"http://127.0.0.1:{port}/index.m3u8")
    movie = games / "Night Game.mov"
    package = games / "Night Game.zentu"

    with j.step("the absurd duration: recorded on, told as a bad stream, not a slow link"):
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 2.0, 60,
                   f"{movie.name} to grow while it is recorded", interval=0.5)
        night = ProjectWindow(j, j.wait_window(f"^{package.stem}"))
        night.activate()
        before = app.log()
        urllib.request.urlopen(f"http://127.0.0.1:{port}/_/absurd-now", timeout=5).read()
        marked = streams(j, movie)["video"]
        wait_until(lambda: "a fault of the stream itself, not of the link" in app.log(), 30,
                   "the program to read the faulty list")
        # The link badge under the LIVE badge, in amber: "BAD STREAM • FAULTY PLAYLIST".
        pane = night.pane("player")

        def badge_shown():
            corner = j.grab_screen().crop(pane.x + pane.width // 2, pane.y, pane.width // 2, pane.height // 3)
            return corner.share_of(lambda p: p[0] > 200 and 120 < p[1] < 215 and p[2] < 100, step=2) > 0.002
        wait_until(badge_shown, 20, "the link badge to tell the bad stream")
        j.screenshot("live-capture-bad-stream")
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > marked + 8.0, 60,
                   "the recording to go on past the faulty segment", interval=0.5)
        j.screenshot("live-capture-bad-stream-recorded-on")
        since = app.log()[len(before):]
        check("indicator: warning up" not in since, "the faulty list was told as a slow link")
        check("arrived but read as nothing" not in since, "segments after the faulty one were lost")

    with j.step("the faulty stream: Stop Live Capture keeps the whole movie"):
        before = j.window_ids()
        menu = recording_menu(night)
        j.choose(menu, LIVE, count=len(RECORDING_MENU), what="Stop Live Capture")
        question = j.wait_new_window(before, "the question before stopping")
        question.activate()
        j.key("Return")  # Stop Capture
        durations = wait_until(lambda: streams(j, movie), 60, f"{movie.name} to be finished", interval=0.5)
        check(durations["video"] > marked + 8.0, f"the recording lasts {durations}")
        saved = j.wait_package(package, lambda p: p.get("sources"), what="the recording in the project")
        check(saved["sources"][0]["video"] == movie.name, f"the project's video is {saved['sources']}")
    j.stop_service(web)
    j.stop_service(encoder)


def run(j):
    check(shutil.which("ffprobe") is not None, "ffprobe is missing (scripts/setup-deps installs ffmpeg)")
    games = j.home / "Games"
    games.mkdir()
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))
    record_a_faulty_stream(j, app, window, games)


if __name__ == "__main__":
    Journey.main("live_capture_bad_stream", run)
