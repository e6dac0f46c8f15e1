#!/usr/bin/env python3
"""Recording: the project window recorded during a presentation, with the camera picture and sound.

The program runs with its stand-in camera and microphone (ZENTU_CAPTURE_STAND_INS=1: a moving test
picture and a 440 Hz tone, for machines without either). Recording › Include Camera turns the camera
picture on; Recording › Start Recording presents the video inside the window, counts down 3-2-1 and
records, with the status window "Zentu Recording" in the screen's corner. Escape stops the recording
and the presentation. The movie lands in Videos/Zentu of the home folder and plays: a picture track
and a sound track, both of some length. Closing the window while it records keeps a movie that plays,
and so does a program killed with kill -9 while it records: the movie is written in fragments and
plays up to its last second when the program opens it again. A recording that fills the disk (a
limit on the size of the files the program writes) stops by itself and says that the disk is full and
how long the kept movie is.
"""

import json
import math
import shutil
import time

from journey import Image, Journey, check, wait_until
from zentu_ui import ProjectWindow, open_video, start_first_time

# The Recording menu's items in order (separators show no text).
RECORDING_MENU = ["Start Recording", "Pause Recording", "Discard Recording", "Start Live Capture…",
                  "Pause Live Capture", "Go to Live", "Open Last Recording",
                  "Reveal Last Recording in File Manager", "Show Recordings Folder", "Include Camera", "Camera",
                  "Microphone"]
# How long the journey lets the recording run once it has begun.
RECORD_SECONDS = 4
# The countdown (three numbers of a second and a short pause), the camera's start and a busy machine.
START_TIMEOUT = 40


def last_picture_at(j, movie):
    """The time of the last picture ffprobe reads in a movie (0 when it reads none)."""
    out = j.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
                 "-of", "csv=p=0", str(movie)], check_result=False)
    times = []
    # Whole lines only: the errors ffprobe adds on a growing movie hold numbers too.
    for line in out.splitlines():
        try:
            value = float(line.strip().rstrip(","))
        except ValueError:
            continue
        if math.isfinite(value):
            times.append(value)
    return max(times, default=0.0)


def presented_picture(window):
    """The presented video's upper part, above the camera's picture in the lower left corner."""
    picture = window.window.grab()
    return picture.crop(0, 0, picture.width, picture.height // 2)


def recording_menu(j, window):
    window.activate()
    return window.menu("Recording")


def streams(j, movie):
    """The movie's streams as ffprobe reads them: {codec_type: duration in seconds}; none while the
    file cannot be read yet (its index is written when the recording is finished)."""
    out = j.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "json",
                 str(movie)], check_result=False)
    try:
        found = json.loads(out[out.index("{"):]).get("streams", [])
    except ValueError:
        return None
    durations = {}
    for stream in found:
        try:
            durations[stream.get("codec_type")] = float(stream.get("duration", 0))
        except (TypeError, ValueError):
            durations[stream.get("codec_type")] = 0.0
    return durations if {"video", "audio"} <= durations.keys() else None


def movie_frame(j, movie, seconds):
    """The movie's picture at that time, as ffmpeg decodes it."""
    return Image.from_ppm(j.run_bytes(["ffmpeg", "-hide_banner", "-loglevel", "error", "-ss", str(seconds), "-i",
                                       str(movie), "-frames:v", "1", "-f", "image2pipe", "-vcodec", "ppm", "-"],
                                      timeout=60))


def run(j):
    check(shutil.which("ffprobe") is not None, "ffprobe is missing (scripts/setup-deps installs ffmpeg)")
    video = j.make_video("Match.mp4", seconds=30)
    recordings = j.home / "Videos" / "Zentu"
    j.program_env["ZENTU_CAPTURE_STAND_INS"] = "1"
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("open a video"):
        open_video(j, window, video)
        j.settle(1.0)

    with j.step("the Camera submenu lists the stand-in camera"):
        menu = recording_menu(j, window)
        cameras = j.hover_submenu(menu, RECORDING_MENU.index("Camera"), count=len(RECORDING_MENU))
        # "System Default", then the one camera this machine has: the stand-in.
        j.drawn_menu_items(cameras, 2, "the Camera submenu")
        j.doc_shot("openbox-recording-menu")
        j.close_menus()

    with j.step("Include Camera"):
        menu = recording_menu(j, window)
        j.choose(menu, RECORDING_MENU.index("Include Camera"), count=len(RECORDING_MENU), what="Include Camera")
        j.settle(0.5)

    with j.step("Start Recording presents in the window and records after the countdown"):
        before = window.window.grab()
        box = window.window.geometry()
        bottom = (box[0], box[1] + box[3] - 140, box[2], 140)  # where a finished job's note shows
        quiet_bottom = j.grab_screen().crop(*bottom)
        menu = recording_menu(j, window)
        j.choose(menu, RECORDING_MENU.index("Start Recording"), count=len(RECORDING_MENU),
                 what="Start Recording")
        status = j.wait_window("^Zentu Recording$", timeout=START_TIMEOUT)
        check(window.window.grab().difference(before) > 0.05, "the window did not change to the presentation")
        movies = wait_until(lambda: sorted(recordings.glob("*.mp4")), 10, f"a movie in {recordings}")
        check(len(movies) == 1, f"{len(movies)} movies in {recordings}: {movies}")
        movie = movies[0]

    with j.step("the window while it is recorded"):
        # The status window shows without taking the keys from the recorded window.
        check(j.active_window().id == window.window.id, f"{j.active_window()} has the focus")
        paused = presented_picture(window)
        j.key("space")  # the presentation plays
        # A starved program may take seconds to start playing: the recording runs on from then on.
        wait_until(lambda: presented_picture(window).difference(paused) > 0.01, 20,
                   "the presentation to play")
        started = time.monotonic()
        j.settle(1.5)
        j.doc_shot("openbox-recording", window=window.window)
        j.settle(max(0.0, RECORD_SECONDS - (time.monotonic() - started)))

    with j.step("Escape stops the recording and the presentation"):
        j.key("Escape")
        j.wait_window_gone(status)
        durations = wait_until(lambda: streams(j, movie), 30, f"{movie.name} to be readable", interval=0.5)
        check(durations["video"] > 1.0, f"the picture track lasts {durations['video']} s")
        check(durations["audio"] > 1.0, f"the sound track lasts {durations['audio']} s")
        check(len(list(recordings.glob("*.mp4"))) == 1, "the recording left more than one movie")

    with j.step("the window says where the recorded movie went, with a way to show it", keep_going=True):
        wait_until(lambda: j.grab_screen().crop(*bottom).difference(quiet_bottom) > 0.01, 20,
                   "the note saying where the recorded movie went")
        j.settle(0.5)
        j.doc_shot("openbox-recording-finished", box=bottom, every_screen=True)

    with j.step("the recorded movie shows the window and the presentation playing"):
        frame = movie_frame(j, movie, 1)
        check(frame.width >= 320 and frame.height >= 240, f"the movie is {frame.width} x {frame.height}")
        check(frame.painted(), "the recorded frame is black or one flat colour")
        j.screenshot("recorded-frame", frame)
        if j.docs and j.screen == "1920x1080":
            (j.docs / "recording-frame.png").write_bytes(frame.png(level=9))
        # The presentation plays while it is recorded; on a busy machine its video may stall for a
        # second or two (and then skip ahead), so any later picture of the movie may show the change.
        later = [1.5 + 0.5 * step for step in range(int((durations["video"] - 1.75) / 0.5) + 1)]
        check(any(movie_frame(j, movie, seconds).difference(frame) > 0.01 for seconds in later),
              f"the movie stands still from its first second to its end ({durations['video']:.1f} s)")

    with j.step("closing the window while it records keeps a readable movie"):
        earlier = set(recordings.glob("*.mp4"))
        menu = recording_menu(j, window)
        j.choose(menu, RECORDING_MENU.index("Start Recording"), count=len(RECORDING_MENU),
                 what="Start Recording")
        status = j.wait_window("^Zentu Recording$", timeout=START_TIMEOUT)
        second = wait_until(lambda: sorted(set(recordings.glob("*.mp4")) - earlier), 10, "a second movie")[0]
        j.settle(2.0)
        before = j.window_ids()
        j.key("alt+F4")  # openbox closes the focused window
        # The project has unsaved changes: the window asks first; Don't Save lets it go.
        question = j.wait_new_window(before, "the question about unsaved changes")
        j.click(*j.dialog_buttons(question)[1])
        j.wait_window_gone(status)
        durations = wait_until(lambda: streams(j, second), 30, f"{second.name} to be readable", interval=0.5)
        check(min(durations.values()) > 0.5, f"the movie of the closed window lasts {durations}")

    with j.step("the program still runs"):
        check(app.running(), "the program ended")

    with j.step("a recording cut off by kill -9 plays up to its last second"):
        handed = j.launch(video, label="zentu-hand-over")
        check(handed.wait_exit(timeout=15, what="the second launch to hand over its video") == 0,
              "the second launch failed")
        window = ProjectWindow(j, j.wait_window("^Untitled"))
        j.settle(1.0)
        earlier = set(recordings.glob("*.mp4"))
        menu = recording_menu(j, window)
        j.choose(menu, RECORDING_MENU.index("Start Recording"), count=len(RECORDING_MENU),
                 what="Start Recording")
        j.wait_window("^Zentu Recording$", timeout=START_TIMEOUT)
        killed = wait_until(lambda: sorted(set(recordings.glob("*.mp4")) - earlier), 10, "a third movie")[0]
        # Readable while it is recorded: what a crash leaves behind. Its own pictures are waited for:
        # the length ffprobe states for a growing movie's picture track can run past its pictures (over
        # 2 s for a track of two pictures on a starved machine).
        wait_until(lambda: last_picture_at(j, killed) > 2.0, 30,
                   f"{killed.name} to hold two seconds of pictures while it is recorded", interval=0.5)
        # The encoder runs behind the capture on a busy machine: give it time to write fragments.
        j.settle(3.0)
        app.process.kill()
        app.wait_exit(timeout=10, what="the killed program to end")
        durations = streams(j, killed)
        if durations is None or durations["video"] <= 1.0:
            shutil.copy(killed, j.artifacts / killed.name)  # kept for a look at what the kill left
        check(durations is not None, f"{killed.name} cannot be read after the program was killed")
        check(durations["video"] > 1.0, f"the killed recording's picture lasts {durations['video']} s")
        check(not list(recordings.glob(".*.finishing")), f"a copy left behind in {recordings}")
        # Opened in the program again, it plays.
        reopened = j.launch(killed, label="zentu-after-kill")
        window = ProjectWindow(j, j.wait_window(f"^{killed.stem}|^Untitled", timeout=40))
        window.activate()
        pane = wait_until(window.panes_now, 20, "the reopened window's panes")["player"]
        wait_until(lambda: j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50).painted(), 20,
                   "the killed recording's picture in the player")
        j.screenshot("killed-recording-reopened")
        check(reopened.running(), "the program ended after opening the killed recording")
        reopened.stop()

    with j.step("a recording that fills the disk stops and says so, with how long the movie is"):
        # The program runs with a limit on the size of the files it writes: the movie's writes past it
        # fail as on a full disk (SIGXFSZ ignored, so the write fails instead of ending the program).
        limit = max(400_000, movie.stat().st_size // 2)
        limited = j.work / "zentu-small-disk"
        limited.write_text(f"#!/bin/sh\ntrap '' XFSZ\nulimit -f {limit // 512}\nexec '{j.zentu}' \"$@\"\n")
        limited.chmod(0o755)
        program, j.zentu = j.zentu, limited
        try:
            full = j.launch(video, label="zentu-full-disk")
        finally:
            j.zentu = program
        window = ProjectWindow(j, j.wait_window(f"^{video.stem}|^Untitled", timeout=40))
        j.settle(1.0)
        earlier = set(recordings.glob("*.mp4"))
        box = window.window.geometry()
        bottom = (box[0], box[1] + box[3] - 140, box[2], 140)
        # The windows before the recording starts: on starved cores the recording filled the disk and
        # its message showed before a look at the screen, made once the recording had begun, ended.
        before = j.window_ids()
        menu = recording_menu(j, window)
        j.choose(menu, RECORDING_MENU.index("Start Recording"), count=len(RECORDING_MENU),
                 what="Start Recording")
        status = j.wait_window("^Zentu Recording$", timeout=START_TIMEOUT)
        cut = wait_until(lambda: sorted(set(recordings.glob("*.mp4")) - earlier), 10, "a fourth movie")[0]
        j.wait_window_gone(status, timeout=60)  # it stops by itself
        alert = j.wait_message(before | {status.id}, "the full disk")
        j.screenshot("recording-stopped-disk-full")
        check("writer failed" in full.log(), "the log does not say that the movie's writer failed")
        durations = wait_until(lambda: streams(j, cut), 30, f"{cut.name} to be readable", interval=0.5)
        check(durations["video"] > 0.5, f"the movie cut off by the full disk lasts {durations}")
        alert.activate()
        j.key("Return")  # its one button, OK
        j.wait_window_gone(alert)
        j.settle(0.5)
        j.screenshot("recording-stopped-disk-full-note", j.grab_screen().crop(*bottom))
        check(full.running(), "the program ended after the disk filled")
        full.stop()


if __name__ == "__main__":
    Journey.main("recording", run)
