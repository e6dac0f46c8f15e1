#!/usr/bin/env python3
"""Ctrl+W in a presentation, and the project coming back as it was.

A new project of two videos (New Project moves them into its package at its first save), a tag added
to the stack, a presentation of the stack; Ctrl+W with the pointer over the presented video closes the
video, and the track with it. After the presentation the closed track's arrow brings the video back:
from its place in the package, with the tag on the timeline and the clip in the stack pane.
"""

from pathlib import Path

from journey import Journey, JourneyFailed, check, wait_until
from zentu_ui import (ProjectWindow, closed_track_reopen_arrow, load_factory_tag_window, quit_without_saving,
                      stack_items, start_first_time)

VIDEO_SECONDS = 12


def four_panes(project):
    try:
        return len(project.panes()) == 4
    except JourneyFailed:  # the presentation still on its way out: no dividers yet
        return False



def run(j):
    first = j.make_video("First Half.mp4", seconds=VIDEO_SECONDS)
    second = j.make_video("Second Half.mp4", seconds=VIDEO_SECONDS)
    package = j.home / "Documents" / "Game.zentu"
    app = start_first_time(j)

    with j.step("New Project with both halves, in play order"):
        untitled = ProjectWindow(j, j.wait_window("^Untitled"))
        untitled.activate()
        j.key("ctrl+n")
        panel = j.wait_window("^New Project$")
        j.type_path(j.media)  # the folder first: the panel enters it
        j.settle(0.5)
        panel.activate()
        before = j.window_ids()
        j.type_path(f'"{first.name}" "{second.name}"')
        sheet = j.wait_new_window(before, "the play-order sheet")
        j.screenshot("play-order")
        j.click(*j.dialog_buttons(sheet)[-1])  # Create Project
        j.wait_window("^New Project from Videos$")
        j.type_path(package.with_suffix(""))
        project = ProjectWindow(j, j.wait_window("^Game"))
        saved = j.wait_package(package, lambda p: len(p["sources"]) == 2 and all(s["inPackage"] for s in p["sources"]),
                               what="both videos moved into the new project's package")
        check(not first.exists() and not second.exists(), "the videos were copied, not moved, into the package")
        check([source["video"] for source in saved["sources"]] == [first.name, second.name],
              f"the sources are {saved['sources']}")

    with j.step("a tag, added to the stack"):
        load_factory_tag_window(j, project)
        project.activate()
        j.key("space")
        j.settle(1.5)
        j.key("s")  # Shot
        j.key("space")
        j.wait_package(package, lambda p: len(p["tags"]) == 1, what="the Shot tag")
        j.click(*project.boxes("timeline", 0)[0].centre())
        j.key("equal")
        j.wait_package(package, lambda p: len(stack_items(p)) == 1, what="the tag's clip in the stack")
        check(project.boxes("stack", 0), "the stack pane shows no clip")
        j.screenshot("before-the-presentation")

    with j.step("Ctrl+W over the presented video closes it"):
        project.activate()
        j.click(*project.pane("stack").at(0.6, 0.9))  # nothing selected: the whole stack is presented
        panes = j.grab_screen()
        j.key("ctrl+shift+f")
        presenting = j.steady_picture("the presentation to take the screen",
                                      lambda picture: picture.difference(panes) > 0.3)
        j.screenshot("presenting", presenting)
        width, height = j.screen_size
        j.move(width // 2, height // 3)
        j.key("ctrl+w")
        closed = j.steady_picture("Ctrl+W to change the presentation",
                                  lambda picture: picture.difference(presenting) > 0.05)
        j.screenshot("video-closed-in-the-presentation", closed)
        j.key("Escape")
        wait_until(lambda: four_panes(project), 10, "the four panes after the presentation")
        wait_until(lambda: not project.rows("timeline"), 5, "the closed track")
        j.settle(0.5)
        j.screenshot("track-closed")

    with j.step("the track's arrow brings the project back as it was"):
        timeline = project.pane("timeline")
        j.click(*closed_track_reopen_arrow(j, timeline))
        project.wait_rows("timeline", 1)
        check(project.boxes("timeline", 0), "the track came back without its tag")
        check(project.wait_rows("stack", 1) and project.boxes("stack", 0), "the stack pane came back empty")
        j.settle(1.0)
        j.screenshot("track-and-stack-back")
        stored = j.dump(package)
        check(len(stack_items(stored)) == 1 and len(stored["tags"]) == 1,
              f"the project holds {len(stored['tags'])} tags and {len(stack_items(stored))} clips")
        log = app.log()
        for video in (first, second):
            check(str(video) not in log, f"the program looked for {Path(video).name} at its old place")

    with j.step("quit"):
        code = quit_without_saving(j, app)
        check(code == 0, f"the program ended with {code}")


if __name__ == "__main__":
    Journey.main("presentation_close", run)
