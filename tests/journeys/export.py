#!/usr/bin/env python3
"""Export: a stack of tagged clips with a stop frame and a note, written out as a movie and as a project.

A new project from a video is tagged with the factory tag window; the Shot and Goal tags go to the stack
with the "=" key, a stop frame goes in at the playhead and a clip gets a note. Stack > Export Stack >
Export... asks how to export (Single Video) and where; the stack's edit bar shows the progress in the
export button's place, and the movie that comes out is as long as the stack. Stack > Export Stack > As
Zentu Project... writes a project package that reads back with the stack's clips. A tag selected on the
timeline goes out as a movie of its own through the timeline's export button (a name that is a link
is refused over the save panel, which stays open for the next name), and its menu's Send to Stack
renders it into another stack of the project.
"""

import json

from journey import Journey, check, wait_until
from zentu_ui import (PANE_BAR_HEIGHT, ProjectWindow, load_factory_tag_window, new_project_from_video, stack_items,
                      start_first_time)

VIDEO_SECONDS = 30
STACK_MENU = ["Add to Stack", "Insert Stop Frame", "Insert Title Card", "Add New Row", "Play Mode / Edit Mode",
              "Show Clip Notes", "Start Presentation", "Export Stack", "Close Stack"]
EXPORT_STACK_MENU = ["Export…", "Single Video…", "Row-by-Row…", "Individual Clips…", "As Zentu Project…",
                     "Add Zentu Mark to Exports"]
# The stack pane's pop-up of stacks (the current one first) and a timeline tag's context menu.
STACK_POPUP = ["Default", "New Stack…", "Rename Default…", "Delete Default", "Show Clip Notes"]
TAG_MENU = ["Labels…", "Note… (N)", "Set Start to Playhead", "Set End to Playhead", "Extend Start 2.5s",
            "Extend End 2.5s", "Duplicate at Playhead (Ctrl+D)", "Add to Stack", "Send to Stack",
            "Add to Clip Playlist", "Delete"]
# The timeline's edit bar: 28-px buttons 2 px apart from 8 px in (Add Row, Send to Stack, Export,
# Analytics), centred in its 34-px height.
EDIT_BAR_PADDING = 8
EDIT_BAR_BUTTON = 28
EDIT_BAR_SPACING = 2
EXPORT_INDEX = 2
# A movie may differ from the stack by about a frame at each of its pieces.
LENGTH_TOLERANCE = 0.25


def stack_length(project):
    """How long the stack plays: its clips' trims and its stop frames' durations."""
    return sum(item["end"] - item["start"] if item["kind"] == "clip" else item["duration"]
               for item in stack_items(project))


def probe(j, movie):
    """ffprobe's streams and length of a movie."""
    out = j.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type:format=duration", "-of", "json",
                 str(movie)])
    found = json.loads(out)
    return [s["codec_type"] for s in found.get("streams", [])], float(found["format"]["duration"])


def written(path):
    """The file once it is there (an export writes a hidden file and renames it when complete)."""
    return path.is_file() and path.stat().st_size > 0


def export_stack_item(j, project, item):
    """Stack > Export Stack > item."""
    project.activate()
    menu = project.menu("Stack")
    submenu = j.hover_submenu(menu, STACK_MENU.index("Export Stack"), count=len(STACK_MENU))
    j.choose(submenu, EXPORT_STACK_MENU.index(item), count=len(EXPORT_STACK_MENU), what=item)


def timeline_export_button(project):
    timeline = project.pane("timeline")
    left = timeline.x + EDIT_BAR_PADDING + EXPORT_INDEX * (EDIT_BAR_BUTTON + EDIT_BAR_SPACING)
    return (left + EDIT_BAR_BUTTON // 2, timeline.y + PANE_BAR_HEIGHT // 2)


def run(j):
    video = j.make_video("Match.mp4", seconds=VIDEO_SECONDS, size="1280x720")
    package = j.home / "Documents" / "Match.zentu"
    exports = j.home / "Documents" / "Exports"
    exports.mkdir(parents=True)
    app = start_first_time(j)

    with j.step("a new project from the video"):
        untitled = ProjectWindow(j, j.wait_window("^Untitled"))
        project = new_project_from_video(j, untitled, video, package, "^Match")

    with j.step("tag Shot and Goal while the video plays"):
        load_factory_tag_window(j, project)
        project.activate()
        shot_button = project.tag_button("Shot").centre()
        j.key("space")
        j.settle(6.0)  # past the lead-in a tag takes before its press
        j.click(*shot_button)
        j.settle(2.0)
        j.key("g")  # Goal
        j.settle(1.0)
        project.activate()
        j.key("space")
        tagged = j.wait_package(package, lambda p: len(p["tags"]) >= 2, what="two tags in the package")
        labels = [row["label"] for row in tagged["rows"]]
        project.wait_rows("timeline", 2)

    with j.step("the two tags go to the stack with their key"):
        for count, title in enumerate(("Shot", "Goal"), start=1):
            j.click(*project.box_point(project.boxes("timeline", labels.index(title))[0]))
            j.key("equal")
            j.wait_package(package, lambda p, n=count: len(stack_items(p)) == n, what=f"{count} clips in the stack")

    with j.step("a stop frame at the playhead and a note on a clip"):
        j.click(*project.boxes("stack", 0)[0].centre())
        j.key("backslash")  # the stack's edit mode
        j.key("ctrl+Right", "ctrl+Right")
        j.key("bracketright")
        j.wait_package(package, lambda p: any(i["kind"] == "stopFrame" for i in stack_items(p)),
                       what="a stop frame in the stack")
        j.click(*project.boxes("stack", 0)[0].centre())
        j.key("n")
        j.settle(1.0)
        j.type_text("Press higher")
        j.key("Return")
        stacked = j.wait_package(package, lambda p: any(i.get("note") == "Press higher" for i in stack_items(p)),
                                 what="the clip's note")
        j.screenshot("stack")

    stack_pane = project.pane("stack")
    stack_bar = (stack_pane.x, stack_pane.y, stack_pane.width, PANE_BAR_HEIGHT)
    movie = exports / "Match Stack.mp4"

    with j.step("Export... asks how to export the stack"):
        j.click(*stack_pane.at(0.6, 0.9))  # nothing selected: the whole stack is exported
        j.settle(0.5)
        quiet_bar = j.grab_screen().crop(*stack_bar)
        window_box = project.window.geometry()
        quiet_bottom = j.grab_screen().crop(window_box[0], window_box[1] + window_box[3] - 140, window_box[2], 140)
        export_stack_item(j, project, "Export…")
        dialog = j.wait_window("^Export Stack$")
        j.expect_painted(dialog, "the export mode dialog")
        j.doc_shot("openbox-export-stack-mode", dialog)
        before = j.window_ids()
        j.key("Return")  # Single Video, the default
        j.wait_window_gone(dialog)

    with j.step("the movie's place in the save panel"):
        panel = j.wait_new_window(before, "the export's save panel")
        j.expect_painted(panel, "the export's save panel")
        j.answer_panel(panel, movie, before)

    with j.step("the stack's edit bar shows the export's progress", keep_going=True):
        def progress_or_movie():
            # The ring stands in one 28-px button's place: a few dozen pixels of the bar.
            if j.grab_screen().crop(*stack_bar).difference(quiet_bar, step=1) > 0.0005:
                return "progress"
            return "movie" if written(movie) else None

        seen = wait_until(progress_or_movie, 60, "the export's progress")
        check(seen == "progress", "the movie was written before its progress could be seen")
        j.settle(0.6)  # the ring fills as the movie is written
        j.doc_shot("openbox-export-progress", box=(stack_pane.x, stack_pane.y, stack_pane.width,
                                                   stack_pane.height))

    with j.step("the stack comes out as one movie as long as the stack"):
        wait_until(lambda: written(movie), 180, "the stack's movie")
        streams, length = probe(j, movie)
        check("video" in streams, f"the movie has no video stream: {streams}")
        expected = stack_length(stacked)
        check(abs(length - expected) < LENGTH_TOLERANCE,
              f"the movie runs {length:.2f} s, the stack {expected:.2f} s")
        leftovers = [p.name for p in exports.iterdir() if p.name != movie.name]
        check(not leftovers, f"the export left {leftovers} beside the movie")
        wait_until(lambda: j.grab_screen().crop(*stack_bar).difference(quiet_bar, step=1) < 0.0005, 20,
                   "the export button back in the stack's edit bar")

    with j.step("the window says where the movie went, with a way to show it", keep_going=True):
        # The note stands at the bottom of the window, over the timeline and the stack.
        bottom = (window_box[0], window_box[1] + window_box[3] - 140, window_box[2], 140)
        wait_until(lambda: j.grab_screen().crop(*bottom).difference(quiet_bottom) > 0.01, 20,
                   "the note saying where the movie went")
        j.settle(0.5)  # the note fades in
        j.doc_shot("openbox-export-finished", box=bottom, every_screen=True)

    bundle = exports / "Match Clips.zentu"
    with j.step("As Zentu Project... writes a project package that reads back"):
        before = j.window_ids()
        export_stack_item(j, project, "As Zentu Project…")
        panel = j.wait_new_window(before, "the project export's save panel")
        j.type_path(bundle.with_suffix(""))
        clips = [i for i in stack_items(stacked) if i["kind"] == "clip"]
        exported = j.wait_package(bundle, lambda p: stack_items(p), timeout=180, what="the exported project")
        check(len(exported["sources"]) == 1 and exported["sources"][0]["found"]
              and exported["sources"][0]["inPackage"], f"the exported project's video: {exported['sources']}")
        kinds = sorted(i["kind"] for i in stack_items(exported))
        check(kinds.count("clip") == len(clips) and "stopFrame" in kinds, f"the exported stack holds {kinds}")
        check(not exported["damaged"], f"the exported project is damaged: {exported['damaged']}")

    shot = [tag for tag in stacked["tags"] if tag["title"] == "Shot"][0]
    tag_movie = exports / "Shot.mp4"
    kept = exports / "Keep.mp4"
    kept.write_bytes(b"another program's movie")
    taken = exports / "Taken.mp4"
    taken.symlink_to(kept)
    tags_before = len(j.dump(package)["tags"])

    with j.step("a tag's movie refused onto a link says so over its save panel, which stays open"):
        project.activate()
        j.click(*project.box_point(project.boxes("timeline", labels.index("Shot"))[0]))
        before = j.window_ids()
        j.click(*timeline_export_button(project))
        alert = j.wait_new_window(before, "the Export Track question")
        j.screenshot("export-track")
        before = j.window_ids()
        j.key("Return")  # Merge All, the default
        j.wait_window_gone(alert)
        panel = j.wait_new_window(before, "the tag export's save panel")
        j.type_path(taken)
        refusal = j.wait_message(before | {panel.id}, "the link the movie may not be written through")
        j.screenshot("export-refused-onto-a-link")
        refusal.activate()
        j.key("Return")  # OK
        j.wait_window_gone(refusal)
        j.settle(0.5)
        check(panel.id in j.window_ids(), "the save panel closed with the message")

    with j.step("the timeline's export button writes the selected tag as a movie"):
        # Typed straight on, as a user does after OK: the name goes into the panel, not the project.
        j.type_path(tag_movie)
        wait_until(lambda: written(tag_movie), 120, "the tag's movie")
        streams, length = probe(j, tag_movie)
        check("video" in streams, f"the tag's movie has no video stream: {streams}")
        check(abs(length - shot["duration"]) < LENGTH_TOLERANCE,
              f"the tag's movie runs {length:.2f} s, the tag {shot['duration']:.2f} s")

    with j.step("the typing made no tags, and the link's file is as it was", keep_going=True):
        j.settle(2.0)  # past the project's autosave
        tags_after = len(j.dump(package)["tags"])
        check(tags_after == tags_before, f"the project went from {tags_before} to {tags_after} tags")
        check(taken.is_symlink() and kept.read_bytes() == b"another program's movie",
              "the file behind the link was written")

    with j.step("Send to Stack renders a tag into another stack of the project"):
        before_send = j.dump(package)
        delivered = sum(len(row["items"]) for row in before_send["stacks"]["Default"]["rows"])
        project.activate()
        stack_pane = project.pane("stack")
        menu = j.open_menu(stack_pane.x + 45, stack_pane.y + PANE_BAR_HEIGHT // 2)
        j.choose(menu, STACK_POPUP.index("New Stack…"), what="New Stack…")
        j.settle(0.8)
        j.type_text("Highlights")
        j.key("Return")
        j.wait_package(package, lambda p: p["currentStack"] == "Highlights", what="the new stack Highlights")
        goal_box = project.boxes("timeline", labels.index("Goal"))[0]
        menu = j.open_menu(*project.box_point(goal_box), button=3)
        destinations = j.hover_submenu(menu, TAG_MENU.index("Send to Stack"), count=len(TAG_MENU))
        j.screenshot("send-to-stack")
        j.choose(destinations, 1, count=2, what="the Default stack")  # under the window's heading
        j.wait_package(package, lambda p: sum(len(row["items"]) for row in p["stacks"]["Default"]["rows"])
                       > delivered, timeout=120, what="the sent clip in the Default stack")

    with j.step("the program still runs"):
        check(app.running(), "the program ended")


if __name__ == "__main__":
    Journey.main("export", run)
