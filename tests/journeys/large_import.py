#!/usr/bin/env python3
"""Large tag lists of another tool's CSV through File > Import > Tags from File…

A list of a million rows: its reading shows a progress sheet with its whole title, whose Cancel answers
at once and leaves the project without a tag; read again to its end, the alignment dialog comes with a
million moments to choose from, searchable, and its Cancel too leaves the project as it was.

A list of 300,000 rows: the reading and then the adding are work on the side: each that lasts longer
than half a second shows a progress sheet with Cancel while the program goes on (the journey
screenshots the sheets it sees; a fast machine may need none), and once the alignment dialog is
answered the tags are on the timeline, one row for each of the list's names. The saved
project holds every one of them, at the times the list gives.
"""

import contextlib
import time

from interchange import IMPORT_MENU, align, through_panel
from journey import Deadline, Journey, JourneyFailed, check, wait_until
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


# The first word of each progress sheet's title: the list is read, then its tags are added.
SHEETS = ("Reading", "Adding")
SHEET_TITLES = "^(" + "|".join(SHEETS) + ") "
# A sheet stands only over work that lasts longer than half a second, so quick work flashes none.
# Work that lasted this long without one kept the user waiting untold.
SHEET_DUE_SECONDS = 2.5


@contextlib.contextmanager
def held(app):
    """The program stopped where it is (what it shows stays as it is) for the block."""
    app.hold()
    try:
        yield
    finally:
        app.release()


def drawn_while_held(app, sheet, tries=40):
    """Leaves the program held once the sheet shows its own picture. A sheet stands on its own flat
    background at every corner; held at its first drawing it can still show what lay beneath it (the
    window manager placed it once more), and its Cancel would be looked for in that. The program is let
    go for a moment, to draw it again, and held anew."""
    for _ in range(tries):
        image = sheet.grab()
        width, height = image.width, image.height
        corners = [image.pixel(x, y) for x, y in ((3, 3), (width - 4, 3), (3, height - 4), (width - 4, height - 4))]
        if all(max(abs(a - b) for a, b in zip(corner, corners[0])) <= 6 for corner in corners):
            return
        app.release()
        time.sleep(0.05)
        app.hold()
    raise JourneyFailed("the reading sheet never showed its own picture")


def photograph_sheets(j, app, watch):
    """A picture of the screen as each kind of progress sheet is first drawn, taken with the program
    held from that moment: on a free machine a sheet stands about a second."""
    pictures = {}

    def photograph(sheet, title):
        kind = title.split(" ")[0]
        if kind not in pictures:
            with held(app):
                pictures[kind] = j.grab_screen()

    watch.on_shown(SHEET_TITLES, photograph, painted=True)
    return pictures


def timeline_rows(j, window):
    """The timeline's rows, or 0 while a sheet stands over the middle of the window, where the pane
    dividers the rows are found by cross."""
    if j.windows("^Adding"):
        return 0
    try:
        return len(window.rows("timeline"))
    except JourneyFailed:
        return 0


def work_spells(watch, rows_missing_at):
    """How long the reading and the adding lasted at least, by what the watch saw: from the file
    panel's going to the alignment dialog's coming, and from the dialog's going to the last look that
    found the rows missing."""
    panel = [s for s in watch.shown("^Import Tags$") if s.gone]
    dialog = watch.shown("^Import Track$")
    check(panel and dialog and dialog[-1].gone, "the watch did not see the file panel and the alignment dialog")
    reading = max(dialog[-1].shown - panel[-1].gone, 0.0)
    adding = max((rows_missing_at or 0.0) - dialog[-1].gone, 0.0)
    return (("Reading", reading), ("Adding", adding))


def expected_starts_ms():
    """The list's positions on the 1/600 s grid of the program's times, in milliseconds, in order."""
    return sorted(round(position_ms(i) * 0.6) / 0.6 for i in range(ROWS))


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
        # The program is held from the moment it draws its sheet while the sheet is looked at,
        # photographed and its Cancel clicked: on busy cores one look at the screen took longer than
        # the program over a million rows, whose sheet had gone. The click reaches the held program
        # before its reading can end.
        with j.watch_windows() as watch:
            watch.on_shown("^Reading", lambda sheet, title: app.hold(), painted=True)
            through_panel(j, window, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), season)
            sheet = watch.wait_shown("^Reading", 20, "the reading sheet", painted=True)
        drawn_while_held(app, sheet)
        with held(app):
            check(sheet.name() == f"Reading “{season.name}”…", f"the reading sheet is titled {sheet.name()!r}")
            j.expect_painted(sheet, "the reading sheet")
            j.doc_shot("large-import-reading", sheet, every_screen=True)
            j.click(*j.dialog_buttons(sheet, least=1)[-1])  # Cancel, the lowest and rightmost button
        try:
            j.wait_window_gone(sheet, timeout=10)
        except JourneyFailed as failure:
            raise JourneyFailed("Cancel did not answer on the reading of a million rows") from failure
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

    with j.watch_windows() as watch:
        pictures = photograph_sheets(j, app, watch)
        with j.step("the list is read under a progress sheet, then lined up"):
            through_panel(j, window, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), drills)
            wait_until(lambda: j.windows("^Import Track$"), 240, "the alignment dialog of the list")
            align(j)

        with j.step("its tags are added under a progress sheet and shown on the timeline"):
            # The last look that found the rows missing: the adding lasted at least until then.
            missing_at = [None]

            def rows_shown():
                asked = time.monotonic()
                if timeline_rows(j, window) >= NAMES:
                    return True
                missing_at[0] = asked
                return False

            wait_until(rows_shown, 240, "the list's tags on the timeline")
            for sheet in watch.shown(SHEET_TITLES):
                print(f"the sheet {sheet.title!r} stood {sheet.seconds():.1f} s")
            for kind, picture in pictures.items():
                j.screenshot(kind.lower() + "-progress", picture)
            seen = ", ".join(repr(sighting.title) for sighting in watch.shown()) or "none"
            for kind, took in work_spells(watch, missing_at[0]):
                due = took > SHEET_DUE_SECONDS
                print(f"{kind} the list took {took:.1f} s or more: a sheet was {'' if due else 'not '}due")
                check(not due or watch.shown(f"^{kind} "),
                      f"{kind.lower()} the list took {took:.1f} s and no progress sheet showed "
                      f"(the windows seen: {seen})")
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
