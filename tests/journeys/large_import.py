#!/usr/bin/env python3
"""A large tag list: 300,000 rows of another tool's CSV come in through File > Import > Tags from File…

The reading and then the adding are long work: each shows a progress sheet with Cancel while the
program goes on (the journey screenshots the sheets it sees), and once the alignment dialog is answered
the tags are on the timeline, one row for each of the list's names. The saved project holds every one
of them, at the times the list gives.
"""

import time

from interchange import IMPORT_MENU, align, through_panel
from journey import Deadline, Journey, JourneyFailed, check
from zentu_ui import ProjectWindow, open_video, start_first_time

ROWS = 300_000
NAMES = 8
# Positions in milliseconds, 0.4 ms apart (3.2 ms between two tags of one name): 120 s in all.
VIDEO_SECONDS = 125


def position_ms(index):
    return index * 2 // 5


def write_list(path):
    lines = ["Name,Position,Duration"]
    lines += [f"Drill {i % NAMES},{position_ms(i)},400" for i in range(ROWS)]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


def watch_sheet(j, title, until, timeout):
    """Screenshots the progress sheet whose title starts with title when it is seen, until until()
    holds; returns whether it was seen."""
    seen = False
    deadline = Deadline(timeout)
    while not until():
        if not seen and j.windows("^" + title):
            seen = True
            j.screenshot(title.lower() + "-progress")
        check(not deadline.passed(), f"the import did not end its {title.lower()} part")
        time.sleep(0.1)
    return seen


def timeline_rows(j, window):
    """The timeline's rows, or 0 while a sheet stands over the middle of the window, where the pane
    dividers the rows are found by cross."""
    if j.windows("^Adding"):
        return 0
    try:
        return len(window.rows("timeline"))
    except JourneyFailed:
        return 0


def expected_starts_ms():
    """The list's positions on the 1/600 s grid of the program's times, in milliseconds, in order."""
    return sorted(round(position_ms(i) * 0.6) / 0.6 for i in range(ROWS))


def run(j):
    video = j.make_video("Drills.mp4", seconds=VIDEO_SECONDS, size="320x180", rate=25)
    drills = j.media / "Drills.csv"
    write_list(drills)
    package = j.home / "Documents" / "Drills.zentu"
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("open the training video"):
        open_video(j, window, video)

    with j.step("the list is read under a progress sheet, then lined up"):
        through_panel(j, window, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), drills)
        reading = watch_sheet(j, "Reading", lambda: j.windows("^Import Track$"), 240)
        align(j)

    with j.step("its tags are added under a progress sheet and shown on the timeline"):
        adding = watch_sheet(j, "Adding", lambda: timeline_rows(j, window) >= NAMES, 240)
        check(reading or adding, "no progress sheet showed while the list was read or its tags were added")
        j.settle(1.0)
        timeline = window.pane("timeline")
        j.doc_shot("large-import-timeline", box=(timeline.x, timeline.y, timeline.width, timeline.height),
                   every_screen=True)

    with j.step("the saved project holds every tag at the list's times"):
        window.activate()
        before = j.window_ids()
        j.key("ctrl+s")
        panel = j.wait_new_window(before, "a save panel after Ctrl+S")
        j.answer_panel(panel, package.with_suffix(""), before)
        project = j.wait_package(package, lambda p: len(p["tags"]) == ROWS, timeout=120,
                                 what=f"the saved project with {ROWS:,} tags")
        starts = sorted(tag["start"] * 1000 for tag in project["tags"])
        check(all(abs(a - b) < 0.5 for a, b in zip(starts, expected_starts_ms())),
              "the tags do not stand at the list's times")
        check({tag["title"] for tag in project["tags"]} == {f"Drill {n}" for n in range(NAMES)},
              "the tags do not carry the list's names")
        check(app.running(), "the program ended")


if __name__ == "__main__":
    Journey.main("large_import", run)
