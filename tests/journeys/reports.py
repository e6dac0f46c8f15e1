#!/usr/bin/env python3
"""Reports: tags made with the factory tag window's buttons, then counted on the tag window's report screen.

The Analytics button of the timeline's edit bar turns the tag window into its report screen: a strip of
coloured pills (one per button) above the builder grid, where the tag buttons stood. A pill dropped on a
free slot of the grid makes a table of that button's tags, headed in the button's colour, with a count
beside it. Edit > Copy and Edit > Paste copy a selected table to a free slot, Edit > Cut takes the copy
out again. A click on a count selects the tags it counts on the timeline and moves the player to them. The
report bar's pull-down exports the report as a PNG (at twice its size on screen) or a one-page PDF. The
Analytics button brings the tag buttons back.
"""

import colorsys
import struct
import subprocess
import zlib
from journey import Journey, check, helper_timeout, wait_until
from zentu_ui import (FACTORY_BUTTONS, TAG_WINDOW_MENU, ProjectWindow, Rect, choose_edit, distance,
                      load_factory_tag_window, looked_at_again, open_video, start_first_time)

# The timeline's edit bar: 28-px buttons 2 px apart from 8 px in (Add Row, Send to Stack, Export,
# Analytics), centred in its 34-px height.
EDIT_BAR_PADDING = 8
EDIT_BAR_BUTTON = 28
EDIT_BAR_SPACING = 2
ANALYTICS_INDEX = 3
# The report screen under its 34-px edit bar: the pills (18 px high) 10 px down, the grid 10 px below
# their 20-px strip, both 12 px in from the sides.
REPORT_BAR_HEIGHT = 34
PILL_TOP = 10
PILL_HEIGHT = 18
GRID_TOP = 40
REPORT_MARGIN = 12
PILL_ARROW_WIDTH = 20
# The grid's free slots, a pixel apart.
SLOT_WIDTH = 80
SLOT_HEIGHT = 28
# Buttons pressed, in order; the tables of the report count them.
PRESSES = ["Shot", "Goal", "Shot", "Corner"]
# Where a pill is dropped for a table of that button: (row, column) of the grid's slot.
TABLES = {"Shot": (1, 1), "Goal": (1, 4), "Corner": (5, 1)}
# Where Edit > Paste puts a copy of the Goal table: a free slot right of the Corner table.
PASTE_AT = (5, 4)


def analytics_button(window):
    timeline = window.pane("timeline")
    left = timeline.x + EDIT_BAR_PADDING + ANALYTICS_INDEX * (EDIT_BAR_BUTTON + EDIT_BAR_SPACING)
    return (left + EDIT_BAR_BUTTON // 2, timeline.y + REPORT_BAR_HEIGHT // 2)


def button_fill(j, button):
    """The fill of a tag button, left of its title."""
    return j.grab_screen().pixel(button.x + 5, button.y + button.height // 2)


def settled(j, box):
    """The picture of a screen box once two grabs in a row agree (the pane fades between modes)."""
    def still():
        first = j.grab_screen().crop(*box)
        j.settle(0.2)
        second = j.grab_screen().crop(*box)
        return second if first.difference(second) < 0.001 else None

    return wait_until(still, 10, "the tag pane to settle")


def pills(j, pane):
    """The report screen's pills as (left, right, fill), left to right."""
    image = j.grab_screen().crop(pane.x, pane.y + REPORT_BAR_HEIGHT, pane.width, GRID_TOP)
    line = PILL_TOP + 3  # above the pill's title
    background = image.pixel(2, line)
    found = []
    start = None
    for x in range(image.width + 1):
        inside = x < image.width and distance(image.pixel(x, line), background) > 30
        if inside and start is None:
            start = x
        elif not inside and start is not None:
            if x - start >= 12:
                found.append((pane.x + start, pane.x + x - 1, image.pixel(start + 4, line)))
            start = None
    return found


def slot_runs(values):
    """The lengths of the runs between the one-pixel gaps of the grid along a line of pixels."""
    gap = values[-1] if values else None
    lengths, length = [], 0
    for value in values:
        if distance(value, gap) > 4:
            length += 1
        elif length:
            lengths.append(length)
            length = 0
    return lengths


def grid_slots(image):
    """How many whole slots of the builder grid show across and down from its top-left corner."""
    across = slot_runs([image.pixel(x, SLOT_HEIGHT // 2) for x in range(image.width)])
    down = slot_runs([image.pixel(SLOT_WIDTH // 2, y) for y in range(image.height)])
    return (sum(1 for n in across if n == SLOT_WIDTH), sum(1 for n in down if n == SLOT_HEIGHT))


def slot(grid, row, column):
    """A slot of the builder grid on the screen."""
    return Rect(grid[0] + column * (SLOT_WIDTH + 1), grid[1] + row * (SLOT_HEIGHT + 1), SLOT_WIDTH,
                SLOT_HEIGHT)


def tint_off(colour, fill):
    """How far a colour's hue stands from that of a button's fill, as a share of the colour circle: a
    fill laid thinly over the dark grey background (a pill, a header) keeps its hue, whatever the
    button's own brightness. A colour with hardly any hue matches nothing."""
    def hue_and_saturation(value):
        h, s, _ = colorsys.rgb_to_hsv(*(v / 255 for v in value))
        return h, s

    hue, saturation = hue_and_saturation(colour)
    fill_hue, _ = hue_and_saturation(fill)
    if saturation < 0.15:
        return 1.0
    apart = abs(hue - fill_hue)
    return min(apart, 1 - apart)


def pill_of(shown, fill):
    """The pill whose tint is nearest the button's fill, and how near it is."""
    best = min(shown, key=lambda pill: tint_off(pill[2], fill))
    return best, tint_off(best[2], fill)


def row_of(window, pane_name, fill):
    """The index of the row whose label is tinted like a button's fill."""
    rows = window.rows(pane_name)
    screen = window.j.grab_screen()
    tints = [screen.pixel(label.x + 3, label.centre()[1]) for label, _ in rows]
    best = min(range(len(rows)), key=lambda index: tint_off(tints[index], fill))
    check(tint_off(tints[best], fill) < 0.05, f"no {pane_name} row is labelled like {fill}: {tints}")
    return best


def whitish(pixel):
    return min(pixel) > 215


def report_menu(j, pane):
    """Opens the report bar's pull-down: the first button of the bar, which names the report."""
    return j.open_menu(pane.x + EDIT_BAR_PADDING + 20, pane.y + REPORT_BAR_HEIGHT // 2)


def export_report(j, window, pane, item, path):
    """The report bar's Export as PDF… or Export as PNG… (the menu's last two items), answered with path."""
    window.activate()
    menu = report_menu(j, pane)
    j.settle(0.3)

    def drawn():
        # New Report…, Save, Save As… (Duplicate, Rename and Delete greyed for an unsaved report), then
        # the two exports; a starved program may show the menu before it has drawn them all.
        items = j.menu_items(menu)
        return items if len(items) >= 5 else None

    items = looked_at_again(drawn, 5, 0.2) or j.menu_items(menu)
    check(len(items) >= 5, f"the report bar's menu shows {len(items)} items")
    before = j.window_ids()
    j.click(*items[{"PDF": -2, "PNG": -1}[item]])
    panel = j.wait_window(f"^Export as {item}$")
    j.expect_painted(panel, f"the Export as {item} panel")
    j.answer_panel(panel, path, before)
    return wait_until(lambda: path.exists() and path.stat().st_size > 0 and path, 20, f"the report's {item}")


def png_size(path):
    """The width and height of a PNG, once its whole picture inflates to what its header promises."""
    data = path.read_bytes()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path.name} is not a PNG")
    position, header, picture = 8, None, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        crc = struct.unpack(">I", data[position + 8 + length:position + 12 + length])[0]
        check(zlib.crc32(kind + body) & 0xFFFFFFFF == crc, f"{path.name}: the {kind} chunk is damaged")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            picture += body
        position += 12 + length
    check(header is not None, f"{path.name} has no header")
    width, height, depth, colour_type = header[:4]
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour_type)
    check(depth == 8 and channels, f"{path.name} is a PNG of depth {depth}, colour type {colour_type}")
    rows = zlib.decompress(picture)
    check(len(rows) == height * (1 + width * channels), f"{path.name}'s picture does not fill {width}x{height}")
    return width, height


def pdf_page(j, path):
    """The page size of a PDF in points, and its page count, as pdfinfo reads them."""
    result = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True, timeout=helper_timeout(30))
    check(result.returncode == 0, f"pdfinfo cannot read {path.name}: {result.stderr.strip()}")
    (j.artifacts / "report-pdfinfo.txt").write_text(result.stdout)
    fields = dict(line.split(":", 1) for line in result.stdout.splitlines() if ":" in line)
    size = fields.get("Page size", "").split()
    check(len(size) >= 3 and size[1] == "x", f"pdfinfo shows no page size for {path.name}: {result.stdout}")
    return (float(size[0]), float(size[2])), int(fields.get("Pages", "0").strip())


def run(j):
    video = j.make_video("Report.mp4", seconds=30)
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("open a video and the factory tag window"):
        open_video(j, window, video)
        load_factory_tag_window(j, window)

    with j.step("tag with the factory buttons"):
        buttons = window.tag_buttons()
        fills = {name: button_fill(j, buttons[FACTORY_BUTTONS.index(name)]) for name in set(PRESSES)}
        window.activate()
        j.key("space")
        j.settle(8.0)  # past the lead-in a tag takes before its press
        for name in PRESSES:
            j.click(*buttons[FACTORY_BUTTONS.index(name)].centre())
            j.settle(1.0)
        window.activate()
        j.key("space")
        window.wait_rows("timeline", len(set(PRESSES)))
        tags = window.pane("tags")
        box = (tags.x, tags.y, tags.width, tags.height)
        tag_mode = settled(j, box)
        j.screenshot("tagged")

    with j.step("the Analytics button shows the report screen"):
        j.click(*analytics_button(window))
        wait_until(lambda: j.grab_screen().crop(*box).difference(tag_mode) > 0.05, 10,
                   "the tag pane to change")
        j.screenshot("report-screen", settled(j, box))
        places = [(b.x, b.y, b.width, b.height) for b in window.tag_buttons()]
        check(places != [(b.x, b.y, b.width, b.height) for b in buttons], "the tag buttons still show")
        shown = pills(j, tags)
        check(len(shown) >= 8, f"the report screen shows {len(shown)} pills: {shown}")
        found = {}
        for name, fill in fills.items():
            pill, off = pill_of(shown, fill)
            check(off < 0.05, f"no pill tinted like {name} {fill}: {shown}")
            found[name] = pill
        check(len({pill[0] for pill in found.values()}) == len(found), f"a pill for two buttons: {found}")
        grid = (tags.x + REPORT_MARGIN, tags.y + REPORT_BAR_HEIGHT + GRID_TOP,
                tags.width - 2 * REPORT_MARGIN, tags.height - REPORT_BAR_HEIGHT - GRID_TOP - REPORT_MARGIN)
        empty_grid = j.grab_screen().crop(*grid)
        across, down = grid_slots(empty_grid)
        check(across >= 4 and down >= 4, f"the builder grid shows {across} x {down} slots")

    with j.step("arrows at the pill strip's ends bring every pill into view by mouse", keep_going=True):
        strip = (tags.x, tags.y + REPORT_BAR_HEIGHT, tags.width, GRID_TOP)
        first = j.grab_screen().crop(*strip)
        # A strip too long for the pane shows an arrow at each end (a small screen); one that fits, none.
        overflows = shown[-1][1] >= tags.right - REPORT_MARGIN - PILL_ARROW_WIDTH - 2
        if overflows:
            forward = (tags.right - REPORT_MARGIN - PILL_ARROW_WIDTH // 2, tags.y + REPORT_BAR_HEIGHT + PILL_TOP + 10)
            back = (tags.x + REPORT_MARGIN + PILL_ARROW_WIDTH // 2, forward[1])
            j.click(*forward)
            wait_until(lambda: j.grab_screen().crop(*strip).difference(first) > 0.01, 5,
                       "the pills to move along after a click on the strip's right arrow")
            for _ in range(8):  # to the strip's end
                j.click(*forward)
            j.settle(0.3)
            j.doc_shot("openbox-report-pill-arrows", box=strip, every_screen=True)
            for _ in range(12):
                j.click(*back)
            wait_until(lambda: j.grab_screen().crop(*strip).difference(first) < 0.002, 5,
                       "the strip back at its start after the left arrow")
        else:
            j.doc_shot("openbox-report-pill-arrows", box=strip, every_screen=True)

    with j.step("a pill dropped on the grid makes a table counting its tags"):
        for name, (row, column) in TABLES.items():
            pill = found[name]
            start = ((pill[0] + pill[1]) // 2, tags.y + REPORT_BAR_HEIGHT + PILL_TOP + PILL_HEIGHT // 2)
            target = slot(grid, row, column).centre()
            before = j.grab_screen().crop(*grid)
            j.drag(start, target)
            wait_until(lambda: j.grab_screen().crop(*grid).difference(before) > 0.005, 10,
                       f"a table of {name} on the grid")
            j.settle(0.5)
        j.doc_shot("openbox-report-screen", box=box, every_screen=True)
        # Each table is a header line (the button, Total) over the button's line with its count.
        screen = j.grab_screen()
        counts = {}
        for name, (row, column) in TABLES.items():
            header = slot(grid, row + 1, column)
            cell = slot(grid, row + 1, column + 1)
            tinted = screen.pixel(header.x + 6, header.y + 4)
            # A header wears the deeper shade of its button's colour: a little round the circle.
            check(tint_off(tinted, fills[name]) < 0.08,
                  f"the {name} line's header {tinted} is not tinted like its button {fills[name]}")
            counts[name] = screen.crop(cell.x + 4, cell.y + 4, cell.width - 8, cell.height - 8)
            check(len(counts[name].colours(step=1)) > 2, f"the {name} table shows no count")
        # Goal and Corner were pressed once, Shot twice: equal counts read alike, others differ.
        alike = counts["Goal"].difference(counts["Corner"], step=1)
        apart = counts["Shot"].difference(counts["Goal"], step=1)
        check(alike == 0, f"two counts of 1 read differently ({alike:.3f})")
        check(apart > 0.005, f"a count of 2 reads like a count of 1 ({apart:.3f})")

    with j.step("Edit > Copy and Paste copy a table, Edit > Cut takes it out again"):
        # A click on a table's corner selects the table; a click on a free slot picks where the copy goes.
        row, column = TABLES["Goal"]
        j.click(*slot(grid, row, column).centre())
        j.settle(0.3)
        choose_edit(j, window, "Copy")
        target = PASTE_AT
        j.click(*slot(grid, *target).centre())
        j.settle(0.3)
        before = j.grab_screen().crop(*grid)
        choose_edit(j, window, "Paste")
        wait_until(lambda: j.grab_screen().crop(*grid).difference(before) > 0.005, 10,
                   "the pasted table on the grid")
        j.settle(0.5)
        j.doc_shot("openbox-report-paste", box=box)
        # The pasted table comes selected; a second click on its corner lets its colours show plainly.
        j.click(*slot(grid, *target).centre())
        j.settle(0.5)
        screen = j.grab_screen()
        header = slot(grid, target[0] + 1, target[1])
        tinted = screen.pixel(header.x + 6, header.y + 4)
        check(tint_off(tinted, fills["Goal"]) < 0.05,
              f"the pasted table's line {tinted} is not tinted like Goal {fills['Goal']}")
        cell = slot(grid, target[0] + 1, target[1] + 1)
        pasted = screen.crop(cell.x + 4, cell.y + 4, cell.width - 8, cell.height - 8)
        check(pasted.difference(counts["Goal"], step=1) == 0, "the pasted table does not count like Goal")
        # Selected again, Edit > Cut takes it off the grid.
        j.click(*slot(grid, *target).centre())
        j.settle(0.3)
        choose_edit(j, window, "Cut")
        wait_until(lambda: tint_off(j.grab_screen().pixel(header.x + 6, header.y + 4), fills["Goal"]) > 0.05,
                   10, "the pasted table gone after Edit > Cut")
        j.screenshot("report-cut")

    with j.step("a click on a count selects its tags on the timeline and moves the player to them"):
        player = window.pane("player")
        timeline = window.pane("timeline")
        shot_row = row_of(window, "timeline", fills["Shot"])
        other_row = row_of(window, "timeline", fills["Corner"])
        _, shot_track = window.rows("timeline")[shot_row]
        _, quiet = window.rows("timeline")[other_row]
        shot_boxes = window.boxes("timeline", shot_row)
        check(shot_boxes, "the Shot row shows no tag boxes")
        span = Rect(shot_boxes[0].x, shot_track.y, shot_boxes[-1].right - shot_boxes[0].x, shot_track.height)
        before = j.grab_screen()
        shot_before = before.crop(span.x, span.y, span.width, span.height)
        corner_before = before.crop(quiet.x, quiet.y, quiet.width, quiet.height)
        video_before = before.crop(player.x, player.y, player.width, player.height * 2 // 3)
        row, column = TABLES["Shot"]
        j.click(*slot(grid, row + 1, column + 1).centre())
        # A selected box wears a deeper fill inside a white frame.
        wait_until(lambda: j.grab_screen().crop(span.x, span.y, span.width, span.height)
                   .share_of(whitish, step=1) > shot_before.share_of(whitish, step=1) + 0.02, 10,
                   "the Shot tags framed in white on the timeline")
        # The player shows the first Shot tag's picture once its seek lands, later on a busy machine.
        def moved():
            shown = j.grab_screen()
            picture = shown.crop(player.x, player.y, player.width, player.height * 2 // 3)
            return shown if picture.difference(video_before) > 0.05 else None

        screen = wait_until(moved, 15, "the player moved to the Shot tags")
        shot_after = screen.crop(span.x, span.y, span.width, span.height)
        check(shot_after.difference(shot_before, step=1) > 0.05, "the Shot boxes keep their look")
        corner_after = screen.crop(quiet.x, quiet.y, quiet.width, quiet.height)
        check(corner_after.share_of(whitish, step=1) <= corner_before.share_of(whitish, step=1) + 0.005,
              "the Corner tag looks selected too")
        # Below the rows only the playhead crosses the timeline: it stands where the first Shot tag starts.
        line = max(r.bottom for _, r in window.rows("timeline")) + 20
        check(line < timeline.bottom, "no free timeline below the rows")
        background = screen.pixel(timeline.right - 5, line)
        marks = [x for x in range(shot_track.x, timeline.right - 5)
                 if distance(screen.pixel(x, line), background) > 60]
        check(marks and abs(marks[0] - shot_boxes[0].x) <= 3 and marks[-1] - marks[0] <= 4,
              f"the playhead stands at {marks}, the first Shot tag at {shot_boxes[0].x}")
        j.doc_shot("openbox-report-cell-selects-tags", window=window.window)

    with j.step("the report bar exports the report as PNG and PDF"):
        folder = j.home / "Documents"
        picture = export_report(j, window, tags, "PNG", folder / "Counts.png")
        document = export_report(j, window, tags, "PDF", folder / "Counts.pdf")
        width, height = png_size(picture)
        (page_width, page_height), pages = pdf_page(j, document)
        check(pages == 1, f"the PDF has {pages} pages")
        # The picture is the page at twice its size: the tables (three of two lines by two columns, on a
        # sheet of 28-px lines and 80- to 110-px columns) inside a 16-px margin.
        check((width, height) == (int(2 * page_width), int(2 * page_height)),
              f"the PNG is {width}x{height}, the PDF page {page_width}x{page_height} pt")
        check(4 * 80 + 32 <= page_width <= 12 * 111 + 32 and 4 * 28 + 32 <= page_height <= 12 * 29 + 32,
              f"the report's page is {page_width}x{page_height} pt")
        described = j.run(["file", "-b", str(picture)])
        check(described.startswith("PNG image data"), f"file reads the PNG as {described!r}")

    with j.step("the Analytics button brings the tag buttons back"):
        j.click(*analytics_button(window))
        wait_until(lambda: [(b.x, b.y, b.width, b.height) for b in window.tag_buttons()] ==
                   [(b.x, b.y, b.width, b.height) for b in buttons], 10, "the tag buttons where they stood")

    with j.step("Tag Window > Reports opens the report screen from the menu bar"):
        window.activate()
        menu = window.menu("Tag Window")
        j.choose(menu, TAG_WINDOW_MENU.index("Reports"), count=len(TAG_WINDOW_MENU), what="Reports")
        wait_until(lambda: j.grab_screen().crop(*box).difference(tag_mode) > 0.05, 10,
                   "the report screen in the tag pane")
        check(len(pills(j, tags)) >= 3, "the menu's report screen shows no pills")
        j.click(*analytics_button(window))
        wait_until(lambda: [(b.x, b.y, b.width, b.height) for b in window.tag_buttons()] ==
                   [(b.x, b.y, b.width, b.height) for b in buttons], 10, "the tag buttons back again")

    with j.step("the program still runs"):
        check(app.running(), "the program ended")


if __name__ == "__main__":
    Journey.main("reports", run)
