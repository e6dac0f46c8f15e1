#!/usr/bin/env python3
"""A live capture cut off by quitting, by kill -9, by a crash or by a full disk, and the next launch.

The program runs with its stand-in camera (ZENTU_CAPTURE_STAND_INS=1). A capture quit with Ctrl+Q
(Stop and Quit) leaves a readable movie. A capture from the camera, tagged with the factory tag window,
is ended mid-game by SIGKILL: the movie reads to its last fragment, and the tags saved during the
capture reach past its end. The next launch does what every launch does: it
opens an untitled window, reopens no project, and sweeps the live-review folder the killed run left,
which the recording diagnostic log tells. File › Open Recent opens the project, which shows the whole
movie and its tags at once, cut back to the movie's end, and saves them so. A second capture is ended
by a crash (SIGSEGV): the run leaves its crash report, and the next launch, with no reporting address
set, keeps the report on this machine and says where in its log. A capture whose disk fills stops by
itself, says so once, and keeps its tags within the movie that reached the disk.
"""

import os
import re
import shutil
import signal

from journey import Journey, JourneyFailed, check, wait_until
from live_capture import start_capture, streams, tags_on_timeline
from zentu_ui import FILE_MENU, ProjectWindow, load_factory_tag_window, start_first_time


def quit_during_capture(j, games):
    """The program's first launch on this home captures the stand-in camera and is quit (Ctrl+Q) during
    the capture: Stop and Quit ends it, and the movie is readable."""
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))
    with j.step("a capture cut off by quitting leaves a readable movie"):
        project = games / "Replay"
        movie = games / "Replay.mov"
        before = j.window_ids()
        start_capture(j, window, project)
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 2.0, 60,
                   f"{movie.name} to grow", interval=0.5)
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
                    if "no buttons found" in str(error):
                        # A message of one button: on a busy machine the capture may have left
                        # pictures out, which Stop tells before the program quits.
                        dialogs[-1].activate()
                        j.key("Return")
                    elif "is gone" not in str(error):
                        raise
            j.settle(1.0)
        app.wait_exit(timeout=60, what="the program to quit")
        durations = streams(j, movie)
        check(durations is not None and durations["video"] > 1.0,
              f"{movie.name} after quitting: {durations}")


def untitled_window(j):
    """The untitled window a launch opens (the Welcome window, when it shows, closed first)."""
    found = wait_until(lambda: j.windows("^(Welcome to Zentu|Untitled)"), 40, "the launch's window")
    if found[-1].name() == "Welcome to Zentu":
        found[-1].activate()
        j.key("Escape")
        j.wait_window_gone(found[-1])
    return ProjectWindow(j, j.wait_window("^Untitled"))


def saved_state(package):
    """What tells one save of package from the next: its track file's identity, time and size."""
    try:
        stat = (package / "track.zentu-track").stat()
    except FileNotFoundError:
        return None
    return stat.st_ino, stat.st_mtime_ns, stat.st_size


def tag_and_hold(j, app, package, key, count):
    """Presses key and holds the program (SIGSTOP) at the first save of package that has count tags: the
    save is watched on the file, a read of the project takes a busy machine seconds. Returns the
    project as that save left it; the program stays held."""
    before = saved_state(package)
    j.key(key)
    while True:
        wait_until(lambda: saved_state(package) != before, 60, f"the save after the key {key!r}", interval=0.05)
        os.kill(app.process.pid, signal.SIGSTOP)
        before = saved_state(package)
        saved = j.wait_package(package, what=f"the project with {count} tags")
        if len(saved["tags"]) >= count:
            return saved
        os.kill(app.process.pid, signal.SIGCONT)


def cut_off_capture(j, games, name, signum, what):
    """A launch that captures the game into games/name from the stand-in camera, tags it and is ended
    by signum mid-capture (what: how it ended, for the steps). The movie reads to its last fragment,
    and the tags saved during the capture reach past its end (their lag times run into the future).
    Returns the package, the movie, the movie's lengths and the project as the run left it."""
    package = games / f"{name}.zentu"
    movie = games / f"{name}.mov"
    with j.step(f"{what} during a capture: the movie reads to its last fragment"):
        app = j.launch(label=f"zentu-{name.lower().replace(' ', '-')}")
        window = untitled_window(j)
        load_factory_tag_window(j, window)
        start_capture(j, window, games / name)
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 3.0, 60, f"{movie.name} to grow",
                   interval=0.5)
        window = ProjectWindow(j, j.wait_window(f"^{name}"))
        window.activate()
        # A tag's lag runs into the future: each key tags the game in its own row until one saved
        # tag ends well past what is recorded. The program is held (SIGSTOP) as soon as it has saved,
        # while the project is read and the movie measured, and then ended from there, so that the
        # movie cannot grow between the save and the end however long a busy machine takes to read
        # and measure. The keys are instant tags, the longest lag first (a held tag is saved once it
        # is let go).
        for pressed, key in enumerate("gcfso", start=1):  # Goal, Corner, Free Kick, Shot, Turnover
            saved = tag_and_hold(j, app, package, key, pressed)
            recorded = (streams(j, movie) or {}).get("video", 0)
            if len(saved["tags"]) >= 2 and any(tag.get("end", 0) > recorded + 1.5 for tag in saved["tags"]):
                break
            os.kill(app.process.pid, signal.SIGCONT)
            window.activate()
        else:
            check(False, f"no saved tag ended past the recording at any key: {saved['tags']}")
        os.kill(app.process.pid, signum)
        os.kill(app.process.pid, signal.SIGCONT)  # a held program takes any signal but SIGKILL once going
        app.process.wait(timeout=30)
        durations = streams(j, movie)
        check(durations is not None and durations["video"] > 3.0, f"{movie.name} after {what}: {durations}")
        left = j.dump(package)
        check(any(tag.get("end", 0) > durations["video"] + 0.5 for tag in left["tags"]),
              f"the run ended by {what} left no tag past the movie's end: {left['tags']}")
    return package, movie, durations, left


def next_launch(j, what, shot):
    """The next launch after a run cut off mid-capture does what every launch does: an untitled window
    (no project reopened), and the sweep of the live-review folders earlier runs left, which the
    recording diagnostic log tells. Returns the App and its untitled window."""
    review_root = j.home / "Videos" / "Zentu" / ".live-review"
    diagnostics = j.home / "Videos" / "Zentu" / ".last-recording.log"
    with j.step(f"the next launch after {what}: an untitled window, the cut-off run's review swept"):
        left = [path for path in review_root.glob("*-*-*-*-*") if path.is_dir()]
        check(left, f"the run ended by {what} left no live-review folder for the next launch to sweep")
        logged = len(diagnostics.read_text(errors="replace")) if diagnostics.exists() else 0
        app = j.launch(label=f"zentu-after-{shot}")
        window = untitled_window(j)
        check(not j.windows(r"^(Killed|Crashed) Game"), f"the next launch after {what} reopened the project")
        wait_until(lambda: not any(path.exists() for path in left), 20, "the cut-off run's review folder to go")
        swept = wait_until(lambda: re.search(r"swept (\d+) orphaned live-review director(y|ies) \(\d+ MB\)",
                                             diagnostics.read_text(errors="replace")[logged:]), 20,
                           "the sweep's line in the recording diagnostic log")
        check(int(swept.group(1)) >= len(left), f"the sweep's line: {swept.group(0)}")
        j.screenshot(f"live-capture-next-launch-after-{shot}")
    return app, window


def killed_run(j, games):
    """A capture cut off by kill -9, and the next launch; File › Open Recent then opens the project,
    which shows the recording with its tags at once, cut back to the movie's end."""
    package, movie, durations, killed = cut_off_capture(j, games, "Killed Game", signal.SIGKILL, "kill -9")
    again, window = next_launch(j, "kill -9", "kill")

    with j.step("the next launch after kill -9: Open Recent shows the recording and its tags at once"):
        window.activate()
        menu = window.menu("File")
        recent = j.hover_submenu(menu, FILE_MENU.index("Open Recent"), count=len(FILE_MENU))
        j.choose(recent, 0, what="the killed capture's project in Open Recent")
        reopened = ProjectWindow(j, j.wait_window("^Killed Game", timeout=40))
        reopened.activate()
        pane = reopened.pane("player")
        wait_until(lambda: j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50).painted(), 30,
                   "the reopened project to show its recording")
        saved = j.wait_package(package, lambda p: p["tags"] and all(
            tag["end"] <= durations["video"] + 0.05 for tag in p["tags"]),
            what="the tags cut back to the movie's end and saved")
        check(len(saved["tags"]) == len(killed["tags"]), f"tags lost: {saved['tags']}")
        check(saved["sources"] and saved["sources"][0]["video"] == movie.name,
              f"the reopened project's video is {saved.get('sources')}")
        check("was cut off: its movie reads to" in again.log(), "the cut of the tags was not logged")
        tags_on_timeline(j, reopened, package, movie, "killed")
        j.screenshot("live-capture-reopened-after-kill")
        again.stop()


def crashed_run(j, games):
    """A capture cut off by a crash (SIGSEGV): the run leaves its crash report, and the next launch,
    with no reporting address set, keeps the report on this machine and says where in its log."""
    reports = j.home / ".local" / "share" / "Zentu" / "CrashReports"
    cut_off_capture(j, games, "Crashed Game", signal.SIGSEGV, "a crash")
    written = list(reports.glob("run-*.crash"))
    check(written, f"the crashed run left no crash report in {reports}")
    again, _ = next_launch(j, "a crash", "crash")
    with j.step("the next launch after a crash: the crash report is kept, and the log says where"):
        wait_until(lambda: "ended with SIGSEGV; its crash report is kept at" in again.log(), 20,
                   "the log to tell the kept crash report")
        kept = [reports / f"kept-{path.name}" for path in written]
        check(all(path.exists() for path in kept), f"the crash report was not kept: {list(reports.iterdir())}")
        again.stop()

def full_disk_run(j, games):
    """A capture whose disk fills. The program runs with a limit on the size of the files it writes, a
    few seconds of the camera's movie as the first capture's movie measures them: the movie's writes
    past it fail as on a full disk (SIGXFSZ ignored, so the write fails instead of ending the program),
    while the project's small files still save. Tagged until then, the capture stops by itself and says
    so in one message, once the recording is handed over and the project saved. The saved tags end where
    the movie does, none past it, though the capture had reached further than its movie holds."""
    name = "Full Disk Game"
    package = games / f"{name}.zentu"
    movie = games / f"{name}.mov"
    first = games / "Replay.mov"
    per_second = first.stat().st_size / max(1.0, streams(j, first)["video"])
    limit = max(400_000, int(per_second * 8))
    limited = j.work / "zentu-small-disk"
    limited.write_text(f"#!/bin/sh\ntrap '' XFSZ\nulimit -f {limit // 512}\nexec '{j.zentu}' \"$@\"\n")
    limited.chmod(0o755)
    with j.step("a capture whose disk fills stops by itself and says so once, where its movie is kept"):
        program, j.zentu = j.zentu, limited
        try:
            app = j.launch(label="zentu-full-disk")
        finally:
            j.zentu = program
        window = untitled_window(j)
        load_factory_tag_window(j, window)
        start_capture(j, window, games / name)
        window = ProjectWindow(j, j.wait_window(f"^{name}"))
        # A first Goal as soon as the window records: the disk fills a few seconds on, and a starved
        # journey can take as long to look at the movie and the windows once.
        wait_until(lambda: "live session wired for" in app.log(), 60, "the live session to begin")
        window.activate()
        j.key("g")
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 1.0, 60, f"{movie.name} to grow",
                   interval=0.5)

        # Goal (its lag runs into the future) every second and a half while the capture runs (its
        # recording window shows).
        def stopped():
            if not j.windows("^Zentu Recording$"):
                return True
            window.activate()
            j.key("g")
            return False
        wait_until(stopped, 90, "the capture to stop when the disk fills", interval=1.5)
        told = wait_until(lambda: j.windows("^Live Capture (Stopped|Error)$"), 60, "the message about the full disk")
        check(len(told) == 1 and told[0].name() == "Live Capture Stopped",
              f"the full disk is told as {[w.name() for w in told]}")
        alert = told[0]
        j.expect_painted(alert, "the message about the full disk")
        j.screenshot("live-capture-disk-full-message")
        alert.activate()
        j.key("Return")  # its one button, OK
        j.wait_window_gone(alert)
        j.let_program_act(1.0)  # a second message would follow at once
        again = j.windows("^Live Capture (Stopped|Error)$")
        check(not again, f"the full disk is told a second time: {[w.name() for w in again]}")

    with j.step("a capture whose disk filled: its saved tags end where its movie ends"):
        durations = wait_until(lambda: streams(j, movie), 30, f"{movie.name} to be readable", interval=0.5)
        length = durations["video"]
        check(length > 1.0, f"the movie cut off by the full disk lasts {durations}")
        saved = j.wait_package(package, lambda p: p.get("sources") and p["tags"] and all(
            tag["end"] <= length + 0.05 for tag in p["tags"]),
            what=f"the tags cut back to the movie's end ({length:.3f} s) and saved")
        check(saved["sources"][0]["video"] == movie.name, f"the project's video is {saved['sources']}")
        check(any(tag["end"] >= length - 0.2 for tag in saved["tags"]),
              f"no tag reaches the end of the {length:.3f} s movie: {saved['tags']}")
        tags_on_timeline(j, window, package, movie, "full disk")
        j.screenshot("live-capture-disk-full-tags")
        app.stop()


def run(j):
    check(shutil.which("ffprobe") is not None, "ffprobe is missing (scripts/setup-deps installs ffmpeg)")
    games = j.home / "Games"
    games.mkdir()
    j.program_env["ZENTU_CAPTURE_STAND_INS"] = "1"
    quit_during_capture(j, games)
    full_disk_run(j, games)
    killed_run(j, games)
    crashed_run(j, games)


if __name__ == "__main__":
    Journey.main("live_capture_interrupted", run)
