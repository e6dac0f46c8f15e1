#!/usr/bin/env python3
"""A second launch with a file while the program runs hands the file to the running program.

`zentu video.mp4` while zentu runs ends at once and the video plays in the running program; later
`zentu project.zentu` opens the project in a window of the running program, its tag window in
the Tag mode it was saved in.
"""

from journey import Journey, check, wait_until
from zentu_ui import ProjectWindow, load_factory_tag_window, start_first_time


def shows_video(j, window):
    """True when the window's player shows the test pattern (its saturated colour bars)."""
    pane = window.pane("player")
    picture = j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50)
    return picture.share_of(lambda p: max(p) - min(p) > 120, step=8) > 0.3


def run(j):
    video = j.make_video("Away Game.mp4", seconds=10)
    package = j.home / "Documents" / "Away Game.zentu"
    app = start_first_time(j)

    with j.step("the running program shows its untitled window"):
        window = ProjectWindow(j, j.wait_window("^Untitled"))
        check(not shows_video(j, window), "the untitled window already shows a video")

    with j.step("a second launch with a video ends at once"):
        second = j.launch(video, label="second-launch-video")
        code = second.wait_exit(timeout=15, what="the second launch to hand over its video and end")
        check(code == 0, f"the second launch ended with {code}")

    with j.step("the video plays in the running program"):
        def showing():
            return [w for w in (ProjectWindow(j, found) for found in j.windows("^Untitled"))
                    if shows_video(j, w)]
        window = wait_until(showing, 15, "the handed-over video in a window of the running program")[0]
        j.screenshot("video-handed-over")
        check(app.running(), "the running program ended")

    with j.step("tag and save the project, then close its window"):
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
        window.activate()
        j.key("alt+F4")  # openbox's close; Ctrl+W closes the pane under the pointer
        j.wait_window_gone(window.window)

    with j.step("a second launch with the project opens it in the running program"):
        second = j.launch(package, label="second-launch-project")
        code = second.wait_exit(timeout=15, what="the second launch to hand over its project and end")
        check(code == 0, f"the second launch ended with {code}")
        reopened = ProjectWindow(j, j.wait_window("^Away Game"))
        wait_until(lambda: len(reopened.rows("timeline")) == 1, 10, "the project's tag on the timeline")
        j.screenshot("project-handed-over")
        check(app.running(), "the running program ended")

    with j.step("the reopened project's tag window is in Tag mode, as it was saved: a hotkey tags"):
        reopened.activate()
        tags = reopened.pane("tags")
        j.screenshot("reopened-tag-mode", j.grab_screen().crop(tags.x, tags.y, tags.width, tags.height))
        j.key("space")
        j.settle(1.0)
        j.key("s")
        j.key("space")
        saved = j.wait_package(package, lambda p: len(p["tags"]) == 2, what="a second tag made by its hotkey")
        check(saved.get("tagWindowMode") == "tag", f"the project keeps the mode {saved.get('tagWindowMode')!r}")
        j.key("ctrl+q")
        check(app.wait_exit(timeout=20, what="the program to quit") == 0, "the program did not end cleanly")


if __name__ == "__main__":
    Journey.main("second_launch", run)
