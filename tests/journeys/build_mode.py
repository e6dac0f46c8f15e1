#!/usr/bin/env python3
"""Build mode: the factory tag window redesigned on its canvas, then used for tagging.

Tag Window › Build Mode shows the buttons on the build canvas; with the grid on, Add Button puts a new
button on the grid (Edit > Cut takes it away again). The tag editor of a first-row button opens whole on
the screen, at 1280 x 720 too, where the tag pane is shorter than the editor. A click opens the floating
tag editor on a button; Ctrl+C and Ctrl+V on the canvas paste a copy beside it under a new name; the copy is
dragged to an empty place and Ctrl+Z puts it back; Edit > Cut takes the copy out and Edit > Paste puts
it back; the bar's Add Button is dragged onto the canvas for a new button, and a Super-drag from it to
the copy links the two with an activate line (once the bar shows link lines); in Tag mode the new buttons tag like the others, a press
of the new button pressing the copy too. Nothing writes a factory tag window's edits, so Quit asks about them before
the project; Save As… keeps them as a personal template, the project is saved, and the project opened again shows
the redesigned tag window.
"""

from journey import Journey, check, wait_until
from zentu_ui import (FACTORY_BUTTONS, PANE_BAR_HEIGHT, TAG_WINDOW_MENU, ProjectWindow, Rect, choose_edit,
                      load_factory_tag_window, open_video, start_first_time)


GRID = 10  # the tag window's grid, in points


def choose_mode(j, window, item):
    window.activate()
    menu = window.menu("Tag Window")
    j.choose(menu, TAG_WINDOW_MENU.index(item), count=len(TAG_WINDOW_MENU), what=item)
    j.settle(1.0)


def buttons(window, count):
    return wait_until(lambda: len(window.tag_buttons()) == count and window.tag_buttons(), 10,
                      f"{count} buttons in the tag window")


def new_button(shown, factory):
    """The one button not at a place of the factory buttons."""
    new = [b for b in shown if all(abs(b.x - x) > 4 or abs(b.y - y) > 4 for x, y in factory)]
    check(len(new) == 1, f"{len(new)} new buttons in the tag window: {new}")
    return new[0]


def nearest(shown, point):
    return min(shown, key=lambda b: abs(b.centre()[0] - point[0]) + abs(b.centre()[1] - point[1]))


def link_pixels(before, after, start, end, shown):
    """Pixels between two button centres, outside every button, that turned the activate link's blue."""
    left, right = min(start[0], end[0]) - 30, max(start[0], end[0]) + 30
    top, bottom = min(start[1], end[1]) - 30, max(start[1], end[1]) + 30
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            if any(b.x - 3 <= x <= b.right + 3 and b.y - 3 <= y <= b.bottom + 3 for b in shown):
                continue
            old, new = before.pixel(x, y), after.pixel(x, y)
            if max(abs(old[i] - new[i]) for i in range(3)) > 24 and new[2] > new[0] + 60 and new[2] > new[1] + 30:
                count += 1
    return count


# The floating tag editor of a tag button is this tall or more when it shows whole (its title, the
# name field, shortcut and order, behaviour, timing, colours and links).
EDITOR_MIN_HEIGHT = 340


def changed_box(before, after, area, excluded, margin=10):
    """The screen box around every pixel of area that differs between two screen grabs, leaving out
    the excluded rectangles grown by margin (a clicked button's own look); None when nothing changed."""
    width = before.width
    top = bottom = left = right = None
    for y in range(area.y, area.bottom):
        start, end = (y * width + area.x) * 3, (y * width + area.right) * 3
        a, b = bytearray(before.pixels[start:end]), bytearray(after.pixels[start:end])
        for exclude in excluded:
            ex0, ex1 = max(exclude.x - margin, area.x), min(exclude.right + margin, area.right)
            if exclude.y - margin <= y <= exclude.bottom + margin and ex1 > ex0:
                cut = slice((ex0 - area.x) * 3, (ex1 - area.x) * 3)
                a[cut] = bytes(cut.stop - cut.start)
                b[cut] = bytes(cut.stop - cut.start)
        if a == b:
            continue
        # The first and last differing bytes of the row, from the XOR of the two rows as numbers.
        diff = int.from_bytes(a, "big") ^ int.from_bytes(b, "big")
        first = len(a) - (diff.bit_length() + 7) // 8
        last = len(a) - 1 - ((diff & -diff).bit_length() - 1) // 8
        x0, x1 = area.x + first // 3, area.x + last // 3
        top = y if top is None else top
        bottom = y
        left = x0 if left is None else min(left, x0)
        right = x1 if right is None else max(right, x1)
    if top is None:
        return None
    return Rect(left, top, right - left + 1, bottom - top + 1)


def run(j):
    video = j.make_video("Build.mp4", seconds=12)
    documents = j.home / "Documents"
    template = documents / "Build Plan.zentu-tags"
    package = documents / "Build.zentu"
    app = start_first_time(j)

    with j.step("open a video and the factory tag window"):
        window = ProjectWindow(j, j.wait_window("^Untitled"))
        open_video(j, window, video)
        load_factory_tag_window(j, window)

    with j.step("Build Mode shows the buttons on the canvas"):
        choose_mode(j, window, "Build Mode")
        shown = buttons(window, len(FACTORY_BUTTONS))
        factory = [(b.x, b.y) for b in shown]
        j.screenshot("build-mode")

    with j.step("with the grid on, Add Button puts the new button on the grid"):
        j.click(*window.tag_bar_icon("Toggle Grid"))
        j.settle(0.5)
        j.click(*window.tag_bar_icon("Add Button"))
        shown = buttons(window, len(FACTORY_BUTTONS) + 1)
        added = new_button(shown, factory)
        attack = next(b for b in shown if (b.x, b.y) == factory[0])
        # The canvas draws a point as a pixel: Attack stands on the 10-point grid, so does the new button.
        off = [(added.x - attack.x) % GRID, (added.y - attack.y) % GRID]
        check(all(o <= 1 or o >= GRID - 1 for o in off),
              f"the new button {added} is off the grid of {GRID} that Attack {attack} stands on")
        j.screenshot("grid-new-button")
        j.click(*added.centre())
        j.settle(0.5)
        choose_edit(j, window, "Cut")
        tags = window.pane("tags")
        j.click(tags.x + tags.width - 30, tags.bottom - 30)  # empty canvas: the editor closes
        j.click(*window.tag_bar_icon("Toggle Grid"))
        shown = buttons(window, len(FACTORY_BUTTONS))

    with j.step("the tag editor of a first-row button opens whole on the screen"):
        # At 1280 x 720 the tag pane is shorter than the editor: it opens beside the button over the
        # rest of the window, not cut off under the pane's bar.
        attack = shown[FACTORY_BUTTONS.index("Attack")]
        _, frame = window.image()
        tags = window.pane("tags")
        # The pane's bar is left out: an editor cut off under it would show from the bar's foot down.
        bar = Rect(tags.x, tags.y, tags.width, PANE_BAR_HEIGHT)
        j.move(*attack.centre())
        j.settle(0.5)
        before = j.grab_screen()
        j.click(*attack.centre())
        after = j.steady_picture("the tag editor to open for the clicked first-row button",
                                 lambda picture: changed_box(before, picture, frame, [attack, bar]) is not None)
        j.screenshot("tag-editor-of-a-first-row-button", after)
        editor = changed_box(before, after, frame, [attack, bar])
        check(editor.height >= EDITOR_MIN_HEIGHT,
              f"only {editor.height} px of the tag editor show ({editor}): it is cut off")
        check(editor.x >= frame.x and editor.right <= frame.right and editor.y >= frame.y + 20
              and editor.bottom <= frame.bottom,
              f"the tag editor {editor} is not whole in the window {frame}")
        check(editor.right <= attack.x or editor.x >= attack.right or editor.bottom <= attack.y
              or editor.y >= attack.bottom, f"the tag editor {editor} covers the button {attack}")
        j.doc_shot("openbox-tag-editor-first-row", box=(editor.x - 20, editor.y - 20, editor.width + 40,
                                                        editor.height + 40), every_screen=True)
        j.click(tags.x + tags.width - 30, tags.bottom - 30)  # empty canvas: the editor closes
        j.settle(0.5)

    with j.step("a click opens the tag editor beside the button"):
        # The pane is found before the click: at 1280 x 720 the editor opens over its border.
        pane = window.pane("tags")
        before = j.grab_screen()
        shot = shown[FACTORY_BUTTONS.index("Shot")]
        j.click(*shot.centre())
        j.settle(0.8)
        after = j.grab_screen()
        # The editor is a light-edged panel of 144 points beside the button, inside the tag pane.
        changed = after.crop(pane.x, pane.y, pane.width, pane.height).difference(
            before.crop(pane.x, pane.y, pane.width, pane.height))
        check(changed > 0.03, f"the tag pane hardly changed after the click ({changed:.3f})")
        j.doc_shot("openbox-build-mode", box=(pane.x, pane.y, pane.width, pane.height))

    with j.step("Ctrl+C and Ctrl+V paste a copy of the button"):
        j.key("ctrl+c")
        # A click on empty canvas closes the editor; the clipboard stays.
        empty = (pane.x + pane.width - 30, pane.bottom - 30)
        j.click(*empty)
        j.key("ctrl+v")
        shown = buttons(window, len(FACTORY_BUTTONS) + 1)
        j.screenshot("pasted")

    with j.step("the copy is dragged to an empty place and Ctrl+Z puts it back"):
        copy = new_button(shown, factory)
        target = (pane.x + 60, pane.bottom - 80)
        j.drag(copy.centre(), target)
        moved = buttons(window, len(FACTORY_BUTTONS) + 1)
        check(any(abs(b.centre()[1] - target[1]) < 25 for b in moved),
              f"no button near {target} after the drag: {moved}")
        j.screenshot("moved")
        j.click(*empty)
        j.key("ctrl+z")
        wait_until(lambda: not any(abs(b.centre()[1] - target[1]) < 25 for b in window.tag_buttons()), 10,
                   "the moved copy back where it was pasted")

    with j.step("Edit > Cut takes the copy out and Edit > Paste puts it back"):
        copy = new_button(buttons(window, len(FACTORY_BUTTONS) + 1), factory)
        j.click(*copy.centre())
        j.settle(0.5)
        choose_edit(j, window, "Cut")
        j.click(*empty)
        buttons(window, len(FACTORY_BUTTONS))
        choose_edit(j, window, "Paste")
        shown = buttons(window, len(FACTORY_BUTTONS) + 1)
        copy = new_button(shown, factory)
        j.screenshot("edit-menu-paste")

    with j.step("the bar's Add Button dragged onto the canvas makes a new button there"):
        j.click(*empty)
        placed = [(b.x, b.y) for b in shown]
        drop = (pane.x + int(pane.width * 0.55), pane.bottom - 60)
        j.drag(window.tag_bar_icon("Add Button"), drop, steps=20)
        shown = buttons(window, len(FACTORY_BUTTONS) + 2)
        added = new_button(shown, placed)
        check(abs(added.centre()[0] - drop[0]) < 60 and abs(added.centre()[1] - drop[1]) < 40,
              f"the new button {added} is not where it was dropped ({drop})")
        j.screenshot("added")

    with j.step("with link lines shown, a Super-drag from the new button to the copy draws an activate link"):
        # A tag window starts with its link lines hidden.
        j.click(*window.tag_bar_icon("Toggle Link Lines"))
        j.click(*empty)
        j.settle(0.5)
        before = j.grab_screen()
        j.drag(added.centre(), copy.centre(), hold="super")
        wait_until(lambda: link_pixels(before, j.grab_screen(), added.centre(), copy.centre(), shown) >= 40, 5,
                   "a blue link line between the new button and the copy")
        j.doc_shot("openbox-build-mode-link", box=(pane.x, pane.y, pane.width, pane.height))
        # Hidden again, the lines leave the buttons apart for the search of the buttons on the screen.
        j.click(*window.tag_bar_icon("Toggle Link Lines"))
        j.click(*empty)
        j.settle(0.5)
        # Still every button where it was: a link drag moves nothing.
        shown = buttons(window, len(FACTORY_BUTTONS) + 2)
        check(new_button(shown, placed).centre() == added.centre(), "the link drag moved the new button")

    with j.step("in Tag mode the new buttons tag, and the link presses the copy"):
        choose_mode(j, window, "Tag Mode")
        shown = buttons(window, len(FACTORY_BUTTONS) + 2)
        j.screenshot("tag-mode")
        window.activate()
        j.key("space")
        j.settle(1.0)
        j.key("s")
        j.settle(0.5)
        # Tag mode lays the buttons out where they stand on the canvas. The new button's press also
        # presses the copy it activates: a row for Shot, one for the new button and one for the copy.
        j.click(*nearest(shown, added.centre()).centre())
        j.settle(1.0)
        j.click(*nearest(shown, added.centre()).centre())
        j.settle(0.5)
        window.activate()
        j.key("space")
        window.wait_rows("timeline", 3)
        j.screenshot("tagged")

    with j.step("Quit asks about the factory tag window's edits first"):
        before = j.window_ids()
        window.activate()
        j.key("ctrl+q")
        question = j.wait_message(before, "the factory tag window's edits")
        check(question.name() == "Save factory preset edits as a personal template?",
              f"the first question at Quit is {question.name()!r}")
        j.screenshot("quit-asks-about-the-tag-window")
        j.doc_shot("openbox-quit-tag-window-question", question)

    with j.step("Save As… keeps the edits as a personal template, then the project is saved"):
        seen = j.window_ids()
        question.activate()
        j.key("Return")  # Save As…, the default button
        panel = j.wait_new_window(seen, "the Save Template As panel")
        j.answer_panel(panel, template, seen)
        wait_until(template.exists, 10, "the template file")
        asked = j.wait_message(seen, "the project's unsaved changes")
        j.screenshot("quit-asks-about-the-project")
        seen = j.window_ids()
        asked.activate()
        j.key("Return")  # Save
        panel = j.wait_new_window(seen, "a save panel for the untitled project")
        j.type_path(package.with_suffix(""))
        check(app.wait_exit(timeout=30, what="the program to quit after saving") == 0,
              "the program did not end cleanly")
        named = j.dump(package).get("template")
        check(named == "Build Plan", f"the project names the template {named!r}")

    with j.step("the project opened again shows the redesigned tag window"):
        again = j.launch(package)
        reopened = ProjectWindow(j, j.wait_window("^Build", timeout=40))
        buttons(reopened, len(FACTORY_BUTTONS) + 2)
        j.screenshot("reopened-with-the-edits")
        reopened.activate()
        j.key("ctrl+q")
        check(again.wait_exit(timeout=20, what="the program to quit") == 0, "the program did not end cleanly")


if __name__ == "__main__":
    Journey.main("build_mode", run)
