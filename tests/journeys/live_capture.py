#!/usr/bin/env python3
"""Live capture: a game recorded from the stand-in camera while it is tagged, next to its project.

The program runs with its stand-in camera and microphone (ZENTU_CAPTURE_STAND_INS=1). The factory tag
window is loaded in an untitled window; Recording › Start Live Capture… opens the live-source panel,
whose Start takes the stand-in camera (and its microphone); the save panel names the project, and the
recording grows next to it as "<project>.mov". The player goes live on the camera's picture, the tag
window tags the game, a step back in the recording leaves the live edge and Recording › Go to Live
returns to it. Stopping the capture keeps the movie, which becomes the saved project's video with its
tags. A second capture, carried into a new window because the first shows a video, is cut off by
quitting the program: its movie is still readable.
"""

import json
import shutil

from journey import Journey, JourneyFailed, check, wait_until
from zentu_ui import ProjectWindow, load_factory_tag_window, start_first_time

RECORDING_MENU = ["Start Recording", "Pause Recording", "Discard Recording", "Start Live Capture…",
                  "Pause Live Capture", "Go to Live", "Open Last Recording",
                  "Reveal Last Recording in File Manager", "Show Recordings Folder", "Include Camera", "Camera",
                  "Microphone"]
LIVE = RECORDING_MENU.index("Start Live Capture…")
GO_TO_LIVE = RECORDING_MENU.index("Go to Live")
CAPTURE_SECONDS = 6


def recording_menu(window):
    window.activate()
    return window.menu("Recording")


def streams(j, movie):
    """{codec_type: duration} of a movie ffprobe can read, else None."""
    if not movie.exists():
        return None
    out = j.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration:format=duration",
                 "-of", "json", str(movie)], check_result=False)
    try:
        found = json.loads(out[out.index("{"):])
    except ValueError:
        return None
    whole = float(found.get("format", {}).get("duration", 0) or 0)
    durations = {}
    for stream in found.get("streams", []):
        try:
            durations[stream.get("codec_type")] = float(stream.get("duration") or whole)
        except (TypeError, ValueError):
            durations[stream.get("codec_type")] = whole
    return durations if "video" in durations else None


def start_capture(j, window, project):
    """Recording › Start Live Capture…, Start in the panel, the project named in the save panel."""
    before = j.window_ids()
    menu = recording_menu(window)
    j.choose(menu, LIVE, count=len(RECORDING_MENU), what="Start Live Capture…")
    panel = j.wait_window("^Start Live Capture$")
    j.expect_painted(panel, "the live-source panel")
    j.doc_shot("openbox-live-source-panel", panel)
    panel.activate()
    j.key("Return")
    j.wait_window_gone(panel)
    save = j.wait_window("^Save Project$")
    j.answer_panel(save, project, before)


def run(j):
    check(shutil.which("ffprobe") is not None, "ffprobe is missing (scripts/setup-deps installs ffmpeg)")
    games = j.home / "Games"
    games.mkdir()
    package = games / "Cup Final.zentu"
    movie = games / "Cup Final.mov"
    j.program_env["ZENTU_CAPTURE_STAND_INS"] = "1"
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("the factory tag window in the untitled window"):
        load_factory_tag_window(j, window)

    with j.step("Start Live Capture: the stand-in camera, the project named, the movie beside it"):
        start_capture(j, window, games / "Cup Final")
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 1.0, 60,
                   f"{movie.name} to grow while it is recorded", interval=0.5)
        window = ProjectWindow(j, j.wait_window("^Cup Final"))

    with j.step("the player is live and the game is tagged as it is recorded"):
        window.activate()
        j.settle(2.0)
        pane = window.pane("player")
        picture = j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50)
        check(picture.painted(), "the live player shows no picture")
        j.doc_shot("openbox-live-capture", window.window)
        j.key("g")  # Goal
        j.settle(1.0)
        j.key("s")  # Shot
        j.settle(1.0)

    with j.step("a step back leaves the live edge; Go to Live returns to it"):
        j.key("ctrl+shift+Left")
        j.settle(1.0)
        menu = recording_menu(window)
        j.choose(menu, GO_TO_LIVE, count=len(RECORDING_MENU), what="Go to Live")
        j.settle(CAPTURE_SECONDS / 2)

    with j.step("Stop Live Capture keeps the movie as the saved project's video"):
        before = j.window_ids()
        menu = recording_menu(window)
        j.choose(menu, LIVE, count=len(RECORDING_MENU), what="Stop Live Capture")
        question = j.wait_new_window(before, "the question before stopping")
        question.activate()
        j.key("Return")  # Stop Capture
        durations = wait_until(lambda: streams(j, movie), 60, f"{movie.name} to be finished", interval=0.5)
        check(durations["video"] > 3.0, f"the recording lasts {durations}")
        saved = j.wait_package(package, lambda p: p.get("sources") and len(p.get("tags", [])) >= 2,
                               what="the recording and its tags in the project")
        check(saved["sources"][0]["video"] == movie.name, f"the project's video is {saved['sources']}")
        for tag in saved["tags"]:
            check(0 <= tag["start"] <= durations["video"] + 0.5,
                  f"the tag {tag['title']} starts at {tag['start']} in a recording of {durations['video']} s")
        j.screenshot("live-capture-saved")

    with j.step("a capture cut off by quitting leaves a readable movie"):
        second_package = games / "Replay"
        second_movie = games / "Replay.mov"
        before = j.window_ids()
        menu = recording_menu(window)
        j.choose(menu, LIVE, count=len(RECORDING_MENU), what="Start Live Capture…")
        # The window shows a video: the capture starts in a new project window.
        panel = j.wait_window("^Start Live Capture$")
        panel.activate()
        j.key("Return")
        j.wait_window_gone(panel)
        save = j.wait_window("^Save Project$")
        j.answer_panel(save, second_package, before)
        wait_until(lambda: (streams(j, second_movie) or {}).get("video", 0) > 2.0, 60,
                   f"{second_movie.name} to grow", interval=0.5)
        before_quit = j.window_ids()
        j.key("ctrl+q")
        question = j.wait_new_window(before_quit, "the question before quitting during a capture")
        j.screenshot("quit-while-capturing")
        question.activate()
        j.key("Return")  # Stop and Quit
        for _ in range(3):  # any question about unsaved changes: Don't Save
            if not app.running():
                break
            dialogs = j.new_dialogs(before)
            if dialogs:
                try:
                    j.click(*j.dialog_buttons(dialogs[-1])[1])
                except JourneyFailed as error:  # quitting closes its windows one after another
                    if "is gone" not in str(error):
                        raise
            j.settle(1.0)
        app.wait_exit(timeout=60, what="the program to quit")
        durations = streams(j, second_movie)
        check(durations is not None and durations["video"] > 1.0,
              f"{second_movie.name} after quitting: {durations}")


if __name__ == "__main__":
    Journey.main("live_capture", run)
