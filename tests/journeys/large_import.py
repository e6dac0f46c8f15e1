#!/usr/bin/env python3
"""Large tag lists of another tool's CSV through File > Import > Tags from File…

A list of a million rows: its reading shows a progress sheet with its whole title, whose Cancel answers
at once and leaves the project without a tag; read again to its end, the alignment dialog comes with a
million moments to choose from, searchable, and its Cancel too leaves the project as it was.

A list of 300,000 rows: the reading and then the adding are long work: each shows a progress sheet with
Cancel while the program goes on (the journey screenshots the sheets it sees), and once the alignment
dialog is answered the tags are on the timeline, one row for each of the list's names. The saved
project holds every one of them, at the times the list gives.
"""

import os
import signal
import subprocess
import threading
import time

from interchange import IMPORT_MENU, align, through_panel
from journey import Deadline, Journey, JourneyFailed, Window, check, wait_until
from zentu_ui import ProjectWindow, open_video, start_first_time

ROWS = 300_000
MILLION = 1_000_000
NAMES = 8
# Positions in milliseconds, 0.4 ms apart (3.2 ms between two tags of one name): 120 s in all.
VIDEO_SECONDS = 125


def position_ms(index):
    return index * 2 // 5


def write_list(path, rows=ROWS):
    lines = ["Name,Position,Duration"]
    lines += [f"Drill {i % NAMES},{position_ms(i)},400" for i in range(rows)]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


class SheetWatch:
    """Looks for the import's progress sheets from a thread of its own while the import runs, and
    keeps a picture of the screen from when each was first seen.

    A sheet shows once its part has run for half a second and, on a free machine, stands about a
    second. The step's own waits ask xdotool for every window's name in turn, and on a starved machine
    one such look took longer than a sheet stood: both sheets came and went between two looks. Here one
    question for the sheets' titles is asked again at once."""

    KINDS = ("Reading", "Adding")  # the first word of each sheet's title
    TITLES = "^(" + "|".join(KINDS) + ") "

    def __init__(self, j):
        self.j = j
        self.seen = {}  # one of KINDS: [first seen, last seen] in the journey's seconds
        self.pictures = {}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._look, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *failure):
        self.stop()

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=60)

    def _look(self):
        while not self._stop.is_set():
            try:
                ids = self.j.visible_ids("--name", self.TITLES)
                for wid in ids:
                    kind = Window(self.j, wid).name().split(" ")[0]
                    if kind not in self.KINDS:
                        continue  # closed and its id taken again between the two questions
                    now = time.monotonic()
                    self.seen.setdefault(kind, [now, now])[1] = now
                    if kind not in self.pictures:
                        self.pictures[kind] = self.j.grab_screen()
            except (JourneyFailed, subprocess.SubprocessError):
                pass  # a window gone while it was asked about; the next look goes on
            self._stop.wait(0.05)

    def save(self):
        """Keeps the pictures among the artifacts and tells how long each sheet was seen."""
        for kind, (first, last) in self.seen.items():
            if kind in self.pictures:
                self.j.screenshot(kind.lower() + "-progress", self.pictures[kind])
            print(f"the {kind.lower()} sheet was seen for {last - first:.1f} s")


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


def cancel_sheet(j, sheet, what, at=None):
    """Clicks the sheet's Cancel (its lowest push button, the rightmost, unless at gives where it is)
    and checks that the sheet goes at once, as the answer to the click."""
    x, y = at or j.dialog_buttons(sheet, least=1)[-1]
    j.click(x, y)
    try:
        j.wait_window_gone(sheet, timeout=10)
    except JourneyFailed as failure:
        raise JourneyFailed(f"Cancel did not answer on {what}") from failure


def nothing_came_in(j, window, shot):
    """No alignment dialog or other dialog is left and the timeline has no row: the import ended
    without a tag. The window is screenshot as Cancel left it."""
    j.settle(1.0)
    check(not j.windows("^Import Track$"), "the alignment dialog showed after Cancel")
    check(not j.new_dialogs(), "a dialog is left after Cancel")
    check(timeline_rows(j, window) == 0, "tags came in after Cancel")
    j.doc_shot(shot, window.window, every_screen=True)


def run(j):
    video = j.make_video("Drills.mp4", seconds=VIDEO_SECONDS, size="320x180", rate=25)
    drills = j.media / "Drills.csv"
    write_list(drills)
    season = j.media / "Season drills.csv"
    write_list(season, MILLION)
    package = j.home / "Documents" / "Drills.zentu"
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("open the training video"):
        open_video(j, window, video)

    with j.step("a million rows are read under a sheet with its whole title, whose Cancel answers"):
        through_panel(j, window, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), season)
        # The program is held from the moment its sheet is seen while the sheet is looked at,
        # photographed and its Cancel found: on busy cores the journey took longer over them than the
        # program over a million rows, whose sheet had gone. A sheet not painted yet is let paint, a
        # moment at a time.
        sheet = wait_until(lambda: j.windows("^Reading"), 20, "the reading sheet")[-1]
        os.kill(app.process.pid, signal.SIGSTOP)
        try:
            for _ in range(40):
                if sheet.grab().painted():
                    break
                os.kill(app.process.pid, signal.SIGCONT)
                time.sleep(0.05)
                os.kill(app.process.pid, signal.SIGSTOP)
            check(sheet.name() == f"Reading “{season.name}”…", f"the reading sheet is titled {sheet.name()!r}")
            j.expect_painted(sheet, "the reading sheet")
            j.doc_shot("large-import-reading", sheet, every_screen=True)
            cancel = j.dialog_buttons(sheet, least=1)[-1]
        finally:
            os.kill(app.process.pid, signal.SIGCONT)
        cancel_sheet(j, sheet, "the reading of a million rows", at=cancel)
        nothing_came_in(j, window, "large-import-reading-cancelled")

    with j.step("read to its end, the million rows come to the alignment dialog, whose Cancel answers"):
        through_panel(j, window, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), season)
        # The reading's sheet (Cancel stays there to the end of the work), then the dialog at once.
        wait_until(lambda: j.windows("^Reading|^Import Track$"), 60, "the reading sheet of a million rows")
        wait_until(lambda: not j.windows("^Reading"), 600, "the end of the reading of a million rows")
        came = Deadline(10)
        wait_until(lambda: j.windows("^Import Track$"), 10, "the alignment dialog of a million rows",
                   deadline=came)
        print(f"the alignment dialog of a million rows came {came.elapsed():.1f} s after the reading sheet went")
        dialog = j.wait_window("^Import Track$")
        dialog.activate()
        j.expect_painted(dialog, "the alignment dialog of a million rows")
        # The second card ("Line it up with the playhead"), then its search field, as align() does.
        j.key("Tab", "space", "Tab")
        j.type_text("drill 3")
        j.settle(1.0)
        j.doc_shot("large-import-alignment", dialog, every_screen=True)
        j.key("Escape")
        try:
            j.wait_window_gone(dialog, timeout=10)
        except JourneyFailed as failure:
            raise JourneyFailed("Escape did not cancel the alignment dialog of a million rows") from failure
        nothing_came_in(j, window, "large-import-alignment-cancelled")

    with SheetWatch(j) as sheets:
        with j.step("the list is read under a progress sheet, then lined up"):
            through_panel(j, window, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), drills)
            wait_until(lambda: j.windows("^Import Track$"), 240, "the alignment dialog of the list")
            align(j)

        with j.step("its tags are added under a progress sheet and shown on the timeline"):
            wait_until(lambda: timeline_rows(j, window) >= NAMES, 240, "the list's tags on the timeline")
            sheets.stop()
            sheets.save()
            check(sheets.seen, "no progress sheet showed while the list was read or its tags were added")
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
