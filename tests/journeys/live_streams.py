#!/usr/bin/env python3
"""Live streams: live HLS streams recorded while they are tagged, as the live_capture journey does for
cameras.

A live HLS stream (ffmpeg's, with sound, served on 127.0.0.1) is entered on the live-source panel's
Stream Link face and recorded and tagged; its server goes away for 20 s in the middle: the capture says
on the link badge that it waits for the stream, records on, takes the stream back when the server
returns, and once saved says how much of the game it lacks; the movie's sound is as long as its
picture. Then a stream whose list gives one segment an absurd duration is recorded on and told as a bad
stream, not a slow link.
"""

import shutil

from journey import Journey, check
from live_capture import record_hls_streams
from zentu_ui import ProjectWindow, load_factory_tag_window, start_first_time


def run(j):
    check(shutil.which("ffprobe") is not None, "ffprobe is missing (scripts/setup-deps installs ffmpeg)")
    games = j.home / "Games"
    games.mkdir()
    j.program_env["ZENTU_CAPTURE_STAND_INS"] = "1"  # the panel as a camera user sees it
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("the factory tag window in the untitled window"):
        load_factory_tag_window(j, window)

    record_hls_streams(j, app, window, games)


if __name__ == "__main__":
    Journey.main("live_streams", run)
