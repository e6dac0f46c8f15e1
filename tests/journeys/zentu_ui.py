"""What the journeys know of zentu's project window: its menus and where its panes show things.

Nothing here asks the program: places are found on screenshots (the dividers between the four panes,
the coloured row labels of the timeline and the stack, the tag boxes in a row, the buttons of the tag
window), so a journey clicks what a user would see. Menus are opened with the mouse and their items
picked by position, in the order of the program's menu table (src/App/MainMenuModel.cpp).
"""

import time

from journey import Deadline, JourneyFailed, check, wait_until

MENUS = ["Zentu", "File", "Edit", "Video", "Track", "Stack", "Recording", "Annotations", "Tag Window",
         "Window", "Help"]
# Items in the order the menus show them; separators are left out (they show no text).
FILE_MENU = ["New Project…", "New Empty Project", "Open Project…", "Open Recent", "Open Video…",
             "Append Video(s)…", "Append Project…", "Combine into New Project…", "Close", "Save", "Save As…",
             "Export", "Import"]
EDIT_MENU = ["Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All", "Split Clip"]
TAG_WINDOW_MENU = ["Close Template", "New Template", "New From Factory", "Open Template…", "Open Recent",
                   "Save Template", "Save Template As…", "Export Template…", "Delete Template…", "New Label",
                   "Build Mode", "Tag Mode", "Reports"]
ROW_LABEL_MENU = ["Recolor Row…", "Rename Row…"]
APP_MENU = ["About Zentu", "Check for Updates…", "Privacy Settings…", "Quit Zentu"]
HELP_MENU = ["Quick Start Guide", "Keyboard Shortcuts"]
# The icons of the tag window's bar in Build mode, left to right (separators show no icon; the pause
# button shows only while capturing).
TAG_BAR_BUILD = ["Build Mode", "Tag Mode", "Start Live Capture", "Add Button", "Add Label", "Toggle Grid",
                 "Toggle Link Lines", "Pre-populate Track Rows", "Close Template"]
# The factory tag window, row by row as it lays out its buttons.
FACTORY_BUTTONS = ["Attack", "Defence", "Transition", "Shot", "Goal", "Corner", "Free Kick", "Turnover",
                   "Left", "Centre", "Right", "Cut All"]

DIVIDER = (71, 71, 71)
# Heights of the bars at the top of the timeline and stack panes: the edit bar, then the ruler.
PANE_BAR_HEIGHT = 34
RULER_HEIGHT = 30


def distance(a, b):
    return max(abs(a[i] - b[i]) for i in range(3))


def looked_at_again(look, timeout, interval):
    """What look() finds, looked for again until it finds something or a Deadline of timeout s has
    passed; what it found last (nothing) then. Unlike wait_until, finding nothing is an answer."""
    deadline = Deadline(timeout)
    while True:
        found = look()
        if found or deadline.passed():
            return found
        time.sleep(interval)


def runs(values, gap=0):
    """(first, last) of each run of true values, runs closer than gap merged."""
    found = []
    for index, value in enumerate(values):
        if not value:
            continue
        if found and index - found[-1][1] <= gap + 1:
            found[-1] = (found[-1][0], index)
        else:
            found.append((index, index))
    return found


class Rect:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    def __repr__(self):
        return f"Rect({self.x}, {self.y}, {self.width}, {self.height})"

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    def centre(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    def at(self, fx, fy):
        return (self.x + int(self.width * fx), self.y + int(self.height * fy))


class ProjectWindow:
    """A project window on screen; positions are screen coordinates."""

    def __init__(self, journey, window):
        self.j = journey
        self.window = window

    def activate(self):
        self.window.activate()

    def title(self):
        return self.window.name()

    def image(self):
        x, y, width, height = self.window.geometry()
        return self.j.grab_screen().crop(x, y, width, height), Rect(x, y, width, height)

    # --- the menu bar ------------------------------------------------------------------------------

    def menu(self, title):
        """Opens the menu bar's menu of that title and returns the menu."""
        image, frame = self.image()
        strip = image.crop(0, 0, min(frame.width, 900), 20)
        background = strip.pixel(strip.width - 1, 10)
        columns = [any(distance(strip.pixel(x, y), background) > 80 for y in range(2, 18))
                   for x in range(strip.width)]
        titles = runs(columns, gap=6)
        check(len(titles) == len(MENUS), f"the menu bar shows {len(titles)} titles instead of {len(MENUS)}")
        first, last = titles[MENUS.index(title)]
        return self.j.open_menu(frame.x + (first + last) // 2, frame.y + 9)

    # --- the panes ----------------------------------------------------------------------------------

    def panes(self):
        """The four panes {player, tags, timeline, stack} found by the dividers between them.

        A menu on its way out (a starved program closes it a while after the click) covers part of a
        divider, so the window is looked at again for a few seconds before the panes count as gone."""
        found = looked_at_again(self.panes_now, 5, interval=0.3)
        if not found:
            self.j.screenshot("no-panes")
            raise JourneyFailed("the project window shows no four panes (no dividers found)")
        return found

    def panes_now(self):
        """The panes as the window shows them now, or None where no dividers are found."""
        image, frame = self.image()
        top = 20  # below the menu bar
        # Nearly every sample along a divider: where a sample meets the other divider, the two blend,
        # and a notice at the foot of the window (a finished export) may cover a few.
        def divider(samples):
            samples = list(samples)
            return sum(1 for pixel in samples if pixel == DIVIDER) >= len(samples) * 0.85

        column = [divider(image.pixel(x, y) for y in range(top + 10, image.height - 10, 37))
                  for x in range(image.width)]
        row = [divider(image.pixel(x, y) for x in range(10, image.width - 10, 37)) for y in range(image.height)]
        verticals, horizontals = runs(column), runs(row)
        if not verticals or not horizontals:
            return None
        (vx0, vx1), (hy0, hy1) = verticals[0], horizontals[0]
        fx, fy = frame.x, frame.y
        return {
            "player": Rect(fx, fy + top, vx0, hy0 - top),
            "tags": Rect(fx + vx1 + 1, fy + top, image.width - vx1 - 1, hy0 - top),
            "timeline": Rect(fx, fy + hy1 + 1, vx0, image.height - hy1 - 1),
            "stack": Rect(fx + vx1 + 1, fy + hy1 + 1, image.width - vx1 - 1, image.height - hy1 - 1),
        }

    def pane(self, name):
        return self.panes()[name]

    # --- the tag window -----------------------------------------------------------------------------

    def tag_buttons(self):
        """The tag window's buttons, row by row, as rectangles."""
        pane = self.pane("tags")
        image = self.j.grab_screen().crop(pane.x, pane.y + 40, pane.width, pane.height - 40)
        background = image.pixel(image.width - 5, image.height - 5)
        lines = runs([any(distance(image.pixel(x, y), background) > 30 for x in range(0, image.width, 4))
                      for y in range(image.height)])
        buttons = []
        for top, bottom in lines:
            if bottom - top < 15:
                continue
            # Above the title, whose dark text on a light button would cut the button in two.
            line = top + 4
            spans = runs([distance(image.pixel(x, line), background) > 30 for x in range(image.width)],
                         gap=3)
            for left, right in spans:
                if right - left >= 30:
                    buttons.append(Rect(pane.x + left, pane.y + 40 + top, right - left + 1, bottom - top + 1))
        return buttons

    def tag_bar_icons(self):
        """The screen centres of the icons in the bar at the top of the tag pane, left to right."""
        pane = self.pane("tags")
        image = self.j.grab_screen().crop(pane.x, pane.y, pane.width, PANE_BAR_HEIGHT)
        # The middle of the bar shows no icon: the mode and action icons stand left, close right.
        background = image.pixel(image.width // 2, PANE_BAR_HEIGHT // 2)
        columns = [any(distance(image.pixel(x, y), background) > 40 for y in range(6, 28))
                   for x in range(image.width)]
        return [(pane.x + (left + right) // 2, pane.y + PANE_BAR_HEIGHT // 2)
                for left, right in runs(columns, gap=4) if right - left >= 8]

    def tag_bar_icon(self, name, names=TAG_BAR_BUILD):
        icons = self.tag_bar_icons()
        check(len(icons) == len(names), f"the tag window's bar shows {len(icons)} icons instead of {len(names)}")
        return icons[names.index(name)]

    def tag_button(self, name, names=FACTORY_BUTTONS):
        buttons = self.tag_buttons()
        check(len(buttons) == len(names),
              f"the tag window shows {len(buttons)} buttons instead of {len(names)}")
        return buttons[names.index(name)]

    # --- the timeline and the stack -----------------------------------------------------------------

    def rows(self, pane_name):
        """The rows of the timeline or the stack: [(label rectangle, row rectangle)], top to bottom."""
        pane = self.pane(pane_name)
        first = pane.y + PANE_BAR_HEIGHT + RULER_HEIGHT
        image = self.j.grab_screen().crop(pane.x, first, pane.width, pane.bottom - first)
        background = image.pixel(3, image.height - 3)
        bands = runs([distance(image.pixel(3, y), background) > 12 and image.pixel(3, y) != DIVIDER
                      and distance(image.pixel(3, y), (63, 63, 63)) > 3 for y in range(image.height)])
        found = []
        for top, bottom in bands:
            if bottom - top < 12:
                continue
            middle = (top + bottom) // 2
            colour = image.pixel(3, middle)
            # The label column ends at its divider line.
            label_right = next((x for x in range(20, image.width) if image.pixel(x, middle) == DIVIDER), 120)
            found.append((Rect(pane.x, first + top, label_right, bottom - top + 1),
                          Rect(pane.x + label_right + 1, first + top, pane.width - label_right - 1,
                               bottom - top + 1), colour))
        return [(label, row) for label, row, _ in found]

    def playhead_x(self, pane_name="timeline"):
        """The screen x of the playhead's red line across the pane's empty lower part, or None."""
        pane = self.pane(pane_name)
        line = self.j.grab_screen().crop(pane.x, pane.bottom - 8, pane.width, 1)
        reds = [x for x in range(line.width) if line.pixel(x, 0)[0] > 200 and max(line.pixel(x, 0)[1:]) < 60]
        return pane.x + reds[0] if reds else None

    def box_point(self, box, pane_name="timeline"):
        """A point inside box away from the playhead: a click on the playhead's line takes the playhead,
        not the box under it."""
        playhead = self.playhead_x(pane_name)
        points = [box.at(0.25, 0.5), box.at(0.75, 0.5)]
        return max(points, key=lambda point: abs(point[0] - playhead)) if playhead is not None else box.centre()

    def boxes(self, pane_name, row_index, timeout=10):
        """The boxes (tags or clips) in one row, left to right, as rectangles. A row is looked at again
        until it shows a box (a busy program may draw a change a few seconds late); [] after timeout."""
        return looked_at_again(lambda: self.boxes_now(pane_name, row_index), timeout, interval=0.2)

    def boxes_now(self, pane_name, row_index):
        rows = self.rows(pane_name)
        check(row_index < len(rows), f"the {pane_name} has {len(rows)} rows, not {row_index + 1}")
        _, row = rows[row_index]
        image = self.j.grab_screen().crop(row.x, row.y, row.width, row.height)
        line = 4
        # The row's own colour where the row ends, unless a box runs to that end (a tag up to the end of
        # the video does). A tag's box is a deeper shade of its timeline row, so there the lighter of
        # the row's two ends is the row.
        colour = image.pixel(image.width - 2, line)
        if pane_name == "timeline":
            colour = max(colour, image.pixel(6, line), key=sum)
        spans = runs([distance(image.pixel(x, line), colour) > 30 for x in range(image.width - 1)], gap=1)
        return [Rect(row.x + left, row.y, right - left + 1, row.height) for left, right in spans
                if right - left >= 3]

    def wait_rows(self, pane_name, count, timeout=10):
        return wait_until(lambda: len(self.rows(pane_name)) >= count and self.rows(pane_name), timeout,
                          f"{count} rows in the {pane_name}")


def active_stack(project):
    """The active stack of a saved project (an empty one when none is active)."""
    stacks = [stack for stack in project["stacks"].values() if stack.get("active")]
    return stacks[0] if stacks else {"rows": []}


def stack_items(project):
    """The items of a saved project's active stack, row by row."""
    return [item for row in active_stack(project)["rows"] for item in row["items"]]


def choose_edit(j, window, item):
    """Edit > item, with the mouse."""
    window.activate()
    menu = window.menu("Edit")
    j.choose(menu, EDIT_MENU.index(item), count=len(EDIT_MENU), what=f"Edit > {item}")
    j.settle(0.5)


def quit_without_saving(j, app, before=()):
    """Ctrl+Q, answering Don't Save to every new window that asks about its changes; returns the
    program's exit code."""
    j.key("ctrl+q")
    for _ in range(4):
        if not app.running():
            break
        question = wait_until(lambda: j.new_dialogs(before) or not app.running(), 20, "the program to quit")
        if question is True:
            break
        j.settle(0.5)
        j.click(*j.dialog_buttons(question[-1])[1])  # Don't Save
        j.settle(1.0)
    return app.wait_exit(timeout=20, what="the program to quit")


def start_first_time(j, *arguments):
    """Launches the program on a new home, accepts the agreement and closes the Welcome window.

    Returns the run and its untitled project window."""
    app = j.launch(*arguments)
    with j.step("accept the agreement"):
        agreement = j.wait_window("^Zentu$", timeout=40)
        agreement.activate()
        j.key("space", "Return")
        j.wait_window_gone(agreement)
    with j.step("close the Welcome window"):
        welcome = j.wait_window("^Welcome to Zentu$")
        welcome.activate()
        j.key("Escape")
        j.wait_window_gone(welcome)
    return app


def open_video(j, window, video, title="^Open Video", doc_shot=None):
    """File > Open Video… (Ctrl+L) with the video's path typed into the panel.

    Returns the panel and its picture."""
    window.activate()
    j.key("ctrl+l")
    panel = j.wait_window(title)
    picture = j.expect_painted(panel, "the Open Video panel")
    if doc_shot:
        j.doc_shot(doc_shot, panel, every_screen=True)
    j.type_path(video)
    j.wait_window_gone(panel)
    return panel, picture


def new_project_from_video(j, window, video, package, title):
    """Ctrl+N in `window` with one video: the panel answered with its path, the project saved as `package`.

    Returns the project's window once its package names the video."""
    window.activate()
    j.key("ctrl+n")
    j.wait_window("^New Project$")
    j.type_path(video)
    j.wait_window("^New Project from Videos$")
    j.type_path(package.with_suffix(""))
    project = ProjectWindow(j, j.wait_window(title))
    j.wait_package(package, lambda p: p["sources"], what="the new project's package")
    return project


def closed_track_reopen_arrow(j, timeline):
    """Where to click a closed track's reopen arrow: the top of its block, down the pane's middle."""
    image = j.grab_screen().crop(timeline.x, timeline.y, timeline.width, timeline.height)
    background = image.pixel(4, image.height // 2)
    middle = image.width // 2
    top = next((y for y in range(6, image.height) if any(
        distance(image.pixel(x, y), background) > 40 for x in range(middle - 12, middle + 12))), None)
    check(top is not None, "the closed track shows no reopen arrow")
    return timeline.x + middle, timeline.y + top + 20


def load_factory_tag_window(j, window):
    """Tag Window > New From Factory > the factory tag window, in Tag mode."""
    window.activate()
    menu = window.menu("Tag Window")
    factory = j.hover_submenu(menu, TAG_WINDOW_MENU.index("New From Factory"), count=len(TAG_WINDOW_MENU))
    j.choose(factory, 0, count=1, what="the factory tag windows")
    # The panes are looked at once the menus are gone: a busy program may take a while to see the
    # pointer reach the submenu and the click, and an open menu covers the panes' dividers.
    wait_until(lambda: factory.id not in [popup.id for popup in j.popups()], 30,
               "the menu to close after the factory tag window is chosen")
    wait_until(lambda: len(window.tag_buttons()) == len(FACTORY_BUTTONS), 10,
               "the factory tag window's buttons")
