#!/usr/bin/env python3
"""A CSV tag list of a project of two videos, out of one project and into another of the same videos.

A new project of two halves is tagged with the factory tag window while it plays through both (one
tag runs on across the join, one lies on the second half), and its tags leave through File >
Export > Tags as CSV. A second project of the same two halves first takes a hand-written list whose
rows repeat a tag (it says that the list repeats it, not that the project held it), then the CSV at
its own times: it ends with the first project's tags, each on its own half at its own time. The same
CSV once more adds nothing: that project holds them all. The Edit menu names one press "Add Tag" for
its Undo and, once undone, for its Redo.
"""

from journey import Journey, check, wait_until
from interchange import IMPORT_MENU, EXPORT_MENU, align, through_panel
from zentu_ui import ProjectWindow, load_factory_tag_window, start_first_time

HALF_SECONDS = 8
# Rows 1 ms apart land on one 1/600 s step: one tag, given twice.
REPEATING_CSV = "Name,Position,Duration\nCorner,2001,0\nCorner,2002,0\n"


def new_project_of_halves(j, window, first, second, package, title):
    """Ctrl+N with both halves in play order, the project saved as package; returns its window."""
    window.activate()
    j.key("ctrl+n")
    panel = j.wait_window("^New Project$")
    j.type_path(j.media)  # the folder first: the panel enters it
    j.settle(0.5)
    panel.activate()
    before = j.window_ids()
    j.type_path(f'"{first.name}" "{second.name}"')
    sheet = j.wait_new_window(before, "the play-order sheet")
    sheet.activate()
    j.key("Return")  # Create Project, in the order chosen
    j.wait_window("^New Project from Videos$")
    j.type_path(package.with_suffix(""))
    project = ProjectWindow(j, j.wait_window(title))
    j.wait_package(package, lambda p: len(p["sources"]) == 2, what="the new project of two halves")
    return project


def tags_of(project):
    """(title, video, start, length) of every tag the project holds, to the millisecond."""
    return sorted((tag["title"], tag["video"], tag["start"], tag.get("duration")) for tag in project["tags"])


def message(j, before, shot):
    """The informational alert that an import shows: kept as a picture, then closed."""
    alert = j.wait_new_window(before, "the import's message")
    alert.activate()
    j.expect_painted(alert, "the import's message")
    j.doc_shot(shot, alert, every_screen=True)
    j.key("Return")
    j.wait_window_gone(alert)


def run(j):
    first = j.make_video("First Half.mp4", seconds=HALF_SECONDS)
    second = j.make_video("Second Half.mp4", seconds=HALF_SECONDS)
    repeating = j.home / "Documents" / "Repeats.csv"
    repeating.parent.mkdir(parents=True, exist_ok=True)
    repeating.write_text(REPEATING_CSV, encoding="utf-8")
    exported = j.home / "Documents" / "Derby tags.csv"
    package = j.home / "Documents" / "Derby.zentu"
    again_package = j.home / "Documents" / "Derby again.zentu"
    app = start_first_time(j)
    untitled = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("a new project of both halves"):
        project = new_project_of_halves(j, untitled, first, second, package, "^Derby")

    with j.step("one press is one step, named Add Tag for its Undo and its Redo"):
        load_factory_tag_window(j, project)
        project.activate()
        j.key("s")  # Shot, at the start of the first half
        j.wait_package(package, lambda p: len(p["tags"]) == 1, what="the first Shot tag")
        project.menu("Edit")
        j.doc_shot("edit-menu-undo-add-tag")
        j.key("Escape")
        project.activate()
        j.key("ctrl+z")
        j.wait_package(package, lambda p: not p["tags"], what="the press undone")
        project.menu("Edit")
        j.doc_shot("edit-menu-redo-add-tag")
        j.key("Escape")
        project.activate()
        j.key("ctrl+shift+z")
        j.wait_package(package, lambda p: len(p["tags"]) == 1, what="the press redone")

    with j.step("presses while both halves play: a tag across the join and one on the second half"):
        project.activate()
        # A Shot starts 5 s before its press and ends 3 s after it.
        j.key("space")
        j.settle(HALF_SECONDS - 1.5)
        j.key("s")  # near the first half's end: the tag runs on across the join
        j.settle(HALF_SECONDS)
        j.key("s")  # well into the second half: the tag starts there
        j.key("space")
        saved = j.wait_package(package, lambda p: len(p["tags"]) == 3, what="the three Shot tags")
        check(any(tag["video"] == second.name for tag in saved["tags"]), f"no tag on the second half: {saved['tags']}")
        check(any(tag["video"] == first.name and tag["end"] > HALF_SECONDS for tag in saved["tags"]),
              f"no tag runs on across the join: {saved['tags']}")
        j.screenshot("tagged-both-halves")

    with j.step("File > Export > Tags as CSV"):
        through_panel(j, project, "Export", EXPORT_MENU, EXPORT_MENU.index("Tags as CSV (.csv)…"), exported)
        wait_until(lambda: exported.exists() and exported.stat().st_size > 0, 10, "the CSV")
        rows = exported.read_text(encoding="utf-8-sig").splitlines()
        check(len(rows) == 1 + 3, f"the CSV has {len(rows) - 1} rows for 3 tags: {rows}")

    with j.step("a second project of the same two halves"):
        # The first project moved its halves into its package: the same videos, made again.
        j.make_video(first.name, seconds=HALF_SECONDS)
        j.make_video(second.name, seconds=HALF_SECONDS)
        other = new_project_of_halves(j, project, first, second, again_package, "^Derby again")

    with j.step("a list that repeats a tag says so"):
        before = j.window_ids()
        through_panel(j, other, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), repeating)
        align(j)
        message(j, before, "import-list-repeats-a-tag")

    with j.step("the CSV at its own times: the first project's tags on their own halves"):
        through_panel(j, other, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), exported)
        align(j)
        other.activate()
        j.key("ctrl+s")
        back = j.wait_package(again_package, lambda p: len(p["tags"]) == 1 + 3, what="the imported tags")
        original = j.dump(package)
        shots = [tag for tag in tags_of(back) if tag[0] == "Shot"]
        check(shots == tags_of(original), f"the tags came back as {shots}, not as {tags_of(original)}")
        j.settle(0.5)
        timeline = other.pane("timeline")
        j.doc_shot("csv-two-halves-imported", box=(timeline.x, timeline.y, timeline.width, timeline.height),
                   every_screen=True)

    with j.step("the same CSV again adds nothing: the project holds those tags"):
        before = j.window_ids()
        through_panel(j, other, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), exported)
        align(j)
        message(j, before, "import-project-holds-the-tags")
        other.activate()
        j.key("ctrl+s")
        j.settle(1.0)
        check(len(j.dump(again_package)["tags"]) == 1 + 3, "the second import added tags")
        check(app.running(), "the program ended")


if __name__ == "__main__":
    Journey.main("tag_lists_two_videos", run)
