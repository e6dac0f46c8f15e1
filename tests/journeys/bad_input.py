#!/usr/bin/env python3
"""Bad input gets a clear message, and the program goes on.

A text file named .mp4, a 0-byte video and a truncated video each bring an error message and leave
the window as it was; New Project from the text file names it and makes nothing; a good video opens
afterwards. A project whose video was moved away (and
whose own copy of it is missing) says so when it opens, and after the video is located again its tags
play on it.
"""

import shutil

from journey import Journey, Window, check, wait_until
from zentu_ui import FILE_MENU, ProjectWindow, load_factory_tag_window, quit_without_saving, start_first_time


def shows_video(j, window):
    pane = window.pane("player")
    picture = j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50)
    return picture.share_of(lambda p: max(p) - min(p) > 120, step=8) > 0.3


def project_window_in_front(j):
    out = j.xdotool("getactivewindow", check_result=False).strip()
    if not out.isdigit():
        return None
    window = Window(j, int(out))
    return window if window.name().startswith("Untitled") else None


def run(j):
    good = j.make_video("Good.mp4", seconds=10)
    text = j.media / "Notes.mp4"
    text.write_text("Team sheet: 4-4-2, press high, switch play early.\n" * 20)
    empty = j.media / "Empty.mp4"
    empty.write_bytes(b"")
    whole = j.make_video("Whole.mp4", seconds=10)
    truncated = j.media / "Truncated.mp4"
    truncated.write_bytes(whole.read_bytes()[: whole.stat().st_size // 2])
    package = j.home / "Documents" / "League.zentu"
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    for index, (bad, what) in enumerate([(text, "a text file named .mp4"), (empty, "a 0-byte video"),
                                         (truncated, "a truncated video")]):
        with j.step(f"{what}: a clear message"):
            before = j.window_ids()
            window.activate()
            j.key("ctrl+l")
            panel = j.wait_new_window(before, "the Open Video panel")
            j.type_path(bad)
            alert = j.wait_message(before | {panel.id}, what)
            if index == 0:
                j.doc_shot("openbox-unreadable-video", alert)
            elif bad == empty:
                j.doc_shot("openbox-empty-video", alert)
            else:
                j.screenshot(f"message-{bad.stem}")

        with j.step(f"{what}: the program goes on"):
            alert.activate()
            j.key("Return")
            j.wait_window_gone(alert)
            check(app.running(), "the program ended")
            windows = j.windows("^Untitled")
            check(windows, "no project window is left")
            window = ProjectWindow(j, windows[-1])
            check(not shows_video(j, window), "the window shows a picture from the bad file")

    with j.step("New Project from a text file named .mp4 names it and makes nothing"):
        before = j.window_ids()
        window.activate()
        j.key("ctrl+n")
        panel = j.wait_window("^New Project$")
        j.type_path(text)
        j.wait_window_gone(panel)
        alert = j.wait_message(before | {panel.id}, "the chosen file that is not a video")
        j.screenshot("new-project-not-a-video")
        check("Notes.mp4" in alert.name(), f"the message {alert.name()!r} does not name the file")
        check(not j.windows("^New Project from Videos$"), "a new project is being made of a text file")
        check(text.exists(), "the text file was moved")
        alert.activate()
        j.key("Return")
        j.wait_window_gone(alert)
        check(not list((j.home / "Documents").glob("*.zentu")), "a project package was made")

    with j.step("a good video opens after the bad ones"):
        before = j.window_ids()
        window.activate()
        j.key("ctrl+l")
        j.wait_new_window(before, "the Open Video panel")
        j.type_path(good)
        j.settle(1.0)
        # The window the video went to comes to the front once the panel has gone.
        front = wait_until(lambda: project_window_in_front(j), 15, "a project window in front")
        window = ProjectWindow(j, front)
        wait_until(lambda: shows_video(j, window), 15, "the good video in the player")
        j.screenshot("good-video")

    with j.step("the videos that failed left no extra windows behind", keep_going=True):
        extra = len(j.windows("^Untitled")) - 1
        check(extra == 0, f"{extra} more project windows are open: a video that failed to open still counts "
                          "as its window's video, so the next one went to a new window")

    with j.step("tag and save a project of the good video, then quit"):
        window = ProjectWindow(j, j.wait_window("^Untitled"))
        load_factory_tag_window(j, window)
        window.activate()
        j.key("space")
        j.settle(1.0)
        j.key("s")
        j.key("space")
        before = j.window_ids()
        j.key("ctrl+s")
        panel = j.wait_new_window(before, "a save panel after Ctrl+S")
        j.type_path(package.with_suffix(""))
        j.wait_package(package, lambda p: len(p["tags"]) == 1, what="the saved project")
        before = j.window_ids()
        window.activate()
        # Windows left by the failed videos ask about their changes: they are not kept.
        check(quit_without_saving(j, app, before) == 0, "the program did not end cleanly")
        saved = j.dump(package)
        check(len(saved["tags"]) == 1, f"the project holds {len(saved['tags'])} tags")
        check(saved["sources"][0]["inPackage"], "the project carries no copy of its video")

    with j.step("the project's video goes away"):
        # Gone from both places the project knows: the project's own copy is left out (as when a
        # package is copied without its media) and the original is moved to another folder.
        shutil.rmtree(package / "media")
        moved = j.home / "Archive" / good.name
        moved.parent.mkdir()
        shutil.move(good, moved)
        gone = j.dump(package)
        check(not gone.get("videoFound") and not any(s["found"] for s in gone["sources"]),
              "the project still finds its video")
        app = j.launch()

    with j.step("the project whose video was moved away says so"):
        untitled = ProjectWindow(j, j.wait_window("^Untitled", timeout=40))
        before = j.window_ids()
        untitled.activate()
        menu = untitled.menu("File")
        recent = j.hover_submenu(menu, FILE_MENU.index("Open Recent"), count=len(FILE_MENU))
        j.doc_shot("openbox-menu-open-recent")
        j.choose(recent, 0, what="the recent project")
        message = j.wait_new_window(before, "a message about the moved video")
        j.expect_painted(message, "the message about the moved video")
        j.doc_shot("openbox-missing-video", message)

    with j.step("the moved video is located and its tags play on it"):
        message.activate()
        if "Locate" not in message.name():
            j.key("Return")  # the message first, then the panel that finds the video
            message = j.wait_window("^Locate")
        j.type_path(moved)
        project = ProjectWindow(j, j.wait_window("^League"))
        wait_until(lambda: shows_video(j, project), 15, "the located video in the player")
        wait_until(lambda: len(project.rows("timeline")) == 1, 10, "the project's tag on the timeline")
        located = j.wait_package(package, lambda p: p.get("videoFound"),
                                 what="the project to know where its video is now")
        check(len(located["tags"]) == 1, f"the project holds {len(located['tags'])} tags")
        check(app.running(), "the program ended")
        j.key("ctrl+q")
        check(app.wait_exit(timeout=20, what="the program to quit") == 0, "the program did not end cleanly")


if __name__ == "__main__":
    Journey.main("bad_input", run)
