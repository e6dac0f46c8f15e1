#!/usr/bin/env python3
"""Tag and file interchange: tag lists of other tools come in through the alignment dialog, and the
project's tags, track, stack and tag window go out through File > Export and come back in through
File > Import.

A CSV list in the other vendor's Name/Position/Duration layout is handed to the running program by a
second launch with the file (the road of a file opened with zentu from the desktop, which dropped files
share from the window's routing on: xdotool cannot drag a file from another program) and keeps its own
times; an instance-XML list comes through File > Import > Tags from File… and is lined up with the
playhead on a tag picked by searching the dialog's list. The project's exports are then imported into
a second project window, which ends with the same tags (three times over), the stack's clip and the
tag window.
"""

from journey import Journey, check, wait_until
from zentu_ui import (FACTORY_BUTTONS, ProjectWindow, load_factory_tag_window, open_video, stack_items,
                      start_first_time)

EXPORT_MENU = ["Track (.zentu-track)…", "Stack (.zentu-stack)…", "Tag Templates (.zentu-tags)…",
               "Tags as XML (.xml)…", "Tags as CSV (.csv)…"]
IMPORT_MENU = ["Track (.zentu-track)…", "Stack (.zentu-stack)…", "Tag Templates (.zentu-tags)…",
               "Tags from File…"]

# Times in milliseconds, as the other vendor writes them.
VENDOR_CSV = "Name,Position,Duration\nCorner,2000,3000\nCorner,9000,3000\nFree Kick,14000,2000\n"
INSTANCE_XML = """<?xml version="1.0" encoding="UTF-8"?>
<file>
  <ALL_INSTANCES>
    <instance><ID>1</ID><start>4</start><end>7</end><code>Press</code></instance>
    <instance><ID>2</ID><start>11</start><end>15</end><code>Counter</code></instance>
  </ALL_INSTANCES>
  <ROWS>
    <row><code>Press</code><R>220</R><G>60</G><B>40</B></row>
    <row><code>Counter</code><R>40</R><G>120</G><B>220</B></row>
  </ROWS>
</file>
"""
# The playhead when the XML comes in (four jumps of 1.5 s), and the tag lined up with it.
PLAYHEAD = 6.0
ANCHOR = "Press"
# What the first project holds afterwards: (title, start) of every tag.
EXPECTED = sorted([("Corner", 2.0), ("Corner", 9.0), ("Free Kick", 14.0), ("Press", 6.0), ("Counter", 13.0)])


def tag_times(project):
    return sorted((tag["title"], round(tag["start"], 1)) for tag in project["tags"])


def file_menu(j, window, submenu, items, index):
    """Chooses an item of File > Export or File > Import with the menu's keys: Up in a menu opened by a
    click chooses its last item (Import; Export stands above it), and a submenu opened with Right shows
    its first item chosen."""
    check(submenu in ("Export", "Import") and 0 <= index < len(items), f"no item {index} in {submenu}")
    window.activate()
    window.menu("File")
    j.key("Up", *(["Up"] if submenu == "Export" else []), "Right")
    j.key(*(["Down"] * index), "Return")


def through_panel(j, window, submenu, items, index, path):
    """File > Export or Import > an item, with `path` typed into the panel it shows."""
    before = j.window_ids()
    file_menu(j, window, submenu, items, index)
    panel = j.wait_new_window(before, f"the panel of File > {submenu} > {items[index]}")
    j.answer_panel(panel, path, before)


def align(j, search=None, shot=None):
    """Answers the alignment dialog: their own times, or lined up with the playhead on the first tag
    that the search finds. Returns once the dialog has gone."""
    dialog = j.wait_window("^Import Track$")
    dialog.activate()
    j.expect_painted(dialog, "the alignment dialog")
    if search:
        # The second card ("Line it up with the playhead"), then its search field.
        j.key("Tab", "space", "Tab")
        j.type_text(search)
        j.settle(0.3)
    if shot:
        j.doc_shot(shot, dialog)
    j.key("Return")
    j.wait_window_gone(dialog)


def save_as(j, window, package):
    window.activate()
    before = j.window_ids()
    j.key("ctrl+s")
    panel = j.wait_new_window(before, "a save panel after Ctrl+S")
    j.answer_panel(panel, package.with_suffix(""), before)


def run(j):
    video = j.make_video("Derby.mp4", seconds=20)
    vendor = j.media / "Derby vendor.csv"
    vendor.write_text(VENDOR_CSV, encoding="utf-8")
    scouting = j.media / "Scouting.xml"
    scouting.write_text(INSTANCE_XML, encoding="utf-8")
    exports = j.home / "Documents" / "Exports"
    exports.mkdir(parents=True, exist_ok=True)
    first_package = j.home / "Documents" / "Derby.zentu"
    second_package = j.home / "Documents" / "Derby again.zentu"
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("open the match video"):
        open_video(j, window, video)

    with j.step("a CSV handed over by a second launch comes in at its own times"):
        second = j.launch(vendor, label="second-launch-csv")
        check(second.wait_exit(timeout=15, what="the second launch to hand over the CSV") == 0,
              "the second launch did not end cleanly")
        align(j)
        window.wait_rows("timeline", 2)

    with j.step("File > Import > Tags from File… lines an instance-XML list up with the playhead"):
        window.activate()
        for _ in range(4):
            j.key("ctrl+shift+Right")
        j.settle(0.5)
        through_panel(j, window, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), scouting)
        align(j, search=ANCHOR, shot="openbox-import-alignment")
        window.wait_rows("timeline", 4)
        j.settle(0.5)
        timeline = window.pane("timeline")
        j.doc_shot("openbox-imported-timeline", box=(timeline.x, timeline.y, timeline.width, timeline.height),
                   every_screen=True)

    with j.step("the saved project holds both lists where they were put"):
        save_as(j, window, first_package)
        project = j.wait_package(first_package, lambda p: len(p["tags"]) == len(EXPECTED),
                                 what="the saved project with the imported tags")
        check(tag_times(project) == EXPECTED, f"the tags stand at {tag_times(project)}")
        check({tag["video"] for tag in project["tags"]} == {video.name},
              f"the tags are on {sorted({tag['video'] for tag in project['tags']})}")
        labels = {row["label"] for row in project["rows"]}
        check({"Corner", "Free Kick", "Press", "Counter"} <= labels, f"the timeline's rows are {labels}")

    with j.step("a tag goes to the stack and the factory tag window opens"):
        window.activate()
        j.click(*window.boxes("timeline", 0)[0].centre())
        j.key("equal")
        j.wait_package(first_package, lambda p: len(stack_items(p)) == 1, what="one clip in the stack")
        load_factory_tag_window(j, window)
        template = j.wait_package(first_package, lambda p: p.get("template"),
                                  what="the tag window in the project")["template"]

    files = {
        "Track (.zentu-track)…": exports / "Derby.zentu-track",
        "Stack (.zentu-stack)…": exports / "Derby.zentu-stack",
        "Tag Templates (.zentu-tags)…": exports / "Derby.zentu-tags",
        "Tags as XML (.xml)…": exports / "Derby.xml",
        "Tags as CSV (.csv)…": exports / "Derby.csv",
    }
    with j.step("File > Export writes the track, the stack, the tag window and both tag lists"):
        for index, item in enumerate(EXPORT_MENU):
            before = j.window_ids()
            through_panel(j, window, "Export", EXPORT_MENU, index, files[item])
            wait_until(lambda: files[item].exists() and files[item].stat().st_size > 0, 10,
                       f"the file of {item}")
            if item.startswith("Tag Templates"):
                # The tag window says that its template was exported.
                done = j.wait_new_window(before, "the template export's message")
                done.activate()
                j.key("Return")
                j.wait_window_gone(done)
        check(files["Tags as CSV (.csv)…"].read_bytes().startswith(b"\xef\xbb\xbf"),
              "the CSV does not start with its byte-order mark")
        check(files["Tags as XML (.xml)…"].read_bytes().lstrip().startswith(b"<"), "the XML is not XML")

    with j.step("a second project with the same video"):
        before = j.window_ids()
        window.activate()
        j.key("ctrl+alt+n")  # File > New Empty Project
        other = ProjectWindow(j, j.wait_new_window(before, "the new project window", dialog=False))
        open_video(j, other, video)

    with j.step("File > Import brings the exports into the second project"):
        # The track at its own times; each list lined up on its first Corner with the playhead a jump
        # further on, so that no import repeats the tags of another (those would be left out).
        through_panel(j, other, "Import", IMPORT_MENU, IMPORT_MENU.index("Track (.zentu-track)…"),
                      files["Track (.zentu-track)…"])
        align(j)
        for item in ("Tags as CSV (.csv)…", "Tags as XML (.xml)…"):
            other.activate()
            j.key("ctrl+shift+Right")
            j.settle(0.5)
            through_panel(j, other, "Import", IMPORT_MENU, IMPORT_MENU.index("Tags from File…"), files[item])
            align(j, search="Corner")
        through_panel(j, other, "Import", IMPORT_MENU, IMPORT_MENU.index("Stack (.zentu-stack)…"),
                      files["Stack (.zentu-stack)…"])
        through_panel(j, other, "Import", IMPORT_MENU, IMPORT_MENU.index("Tag Templates (.zentu-tags)…"),
                      files["Tag Templates (.zentu-tags)…"])
        wait_until(lambda: len(other.tag_buttons()) == len(FACTORY_BUTTONS), 10, "the imported tag window")
        j.screenshot("second-project")

    with j.step("the second project holds what the first one exported"):
        save_as(j, other, second_package)
        again = j.wait_package(second_package, lambda p: len(p["tags"]) == 3 * len(EXPECTED) and stack_items(p),
                               what="the second project with the imported files")
        # The first Corner (2.0 s) met the playhead at 1.5 s, then at 3.0 s.
        shifted = sorted((title, round(start + shift, 1)) for title, start in EXPECTED for shift in (0, -0.5, 1.0))
        check(tag_times(again) == shifted, f"the imported tags stand at {tag_times(again)}")
        check(len(stack_items(again)) == 1 and stack_items(again)[0]["video"] == video.name,
              f"the imported stack holds {stack_items(again)}")
        check(again.get("template") == template, f"the tag window is {again.get('template')!r}, not {template!r}")
        check(app.running(), "the program ended")


if __name__ == "__main__":
    Journey.main("interchange", run)
