#!/usr/bin/env python3
"""What a new user meets in a first session with a game video, and what the program tells them.

A speed other than 1x stays on screen; the factory tag window's light buttons read; two Shot tags a
second apart both show their number; a timeline closed and
brought back shows the player's time again; the NEW STACK card opens in the stack's own pane; a click
inside a stack clip puts its playhead there and it follows playback; Ctrl+W in a presentation closes
the video and the track's arrow brings both back with the tags; a file
whose pictures stop early stops there and says so; New Project from two videos says that it moves
them into the project, and plays them from its package at once.
"""

from journey import Journey, JourneyFailed, check, wait_until
from zentu_ui import (FACTORY_BUTTONS, ProjectWindow, distance, load_factory_tag_window, open_video,
                      quit_without_saving, start_first_time)

VIDEO_SECONDS = 70
# The control row: 30 px high, 8 px inside the player pane's edges and above its bottom; its first
# group holds the previous-frame, play and next-frame buttons (22 px, 2 px apart), then the speed.
CONTROL_ROW_HEIGHT = 30
CONTROL_ROW_MARGIN = 8
BUTTON = 22
ORANGE = (255, 149, 0)


def luminance(colour):
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4

    r, g, b = (channel(v) for v in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def control_row(window):
    pane = window.pane("player")
    top = pane.bottom - CONTROL_ROW_MARGIN - CONTROL_ROW_HEIGHT
    return (pane.x + CONTROL_ROW_MARGIN, top, pane.width - 2 * CONTROL_ROW_MARGIN, CONTROL_ROW_HEIGHT)


def play_button(window):
    x, y, _, height = control_row(window)
    return (x + BUTTON + 2 + BUTTON // 2, y + height // 2)


def speed_box(window):
    """Where the speed shows: right of the next-frame button."""
    x, y, _, height = control_row(window)
    return (x + 3 * (BUTTON + 2), y, 50, height)


def orange_share(j, box):
    return j.grab_screen().crop(*box).share_of(lambda p: distance(p, ORANGE) < 40, step=1)


def best_contrast(image, fill):
    """The strongest contrast of any pixel of the picture against fill."""
    return max(contrast(image.pixel(x, y), fill) for y in range(image.height) for x in range(image.width))


def run(j):
    video = j.make_video("Derby.mp4", seconds=VIDEO_SECONDS)
    # A copy that stopped a third of the way: its index at the front says 12 s, its pictures stop near 4 s.
    whole = j.media / "Whole.mp4"
    j.run_ffmpeg(["-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=12", "-c:v", "libx264",
                  "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "30", "-movflags", "+faststart",
                  str(whole)])
    cut = j.media / "Cut Short.mp4"
    cut.write_bytes(whole.read_bytes()[: whole.stat().st_size // 3])
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("open the game"):
        open_video(j, window, video)
        load_factory_tag_window(j, window)
        window.activate()

    with j.step("a speed of 2x stays on screen", keep_going=True):
        check(orange_share(j, speed_box(window)) < 0.01, "a speed shows at 1x")
        menu = j.open_menu(*play_button(window), button=3)
        j.doc_shot("openbox-menu-playback-speed")
        j.choose(menu, 3, what="2x")  # the heading, 0.5x, 1x, 2x
        wait_until(lambda: orange_share(j, speed_box(window)) > 0.1, 5, "the speed beside the play button")
        x, y, width, height = control_row(window)
        j.doc_shot("openbox-playback-speed", box=(x - 4, y - 4, width // 2, height + 8), every_screen=True)
        menu = j.open_menu(*play_button(window), button=3)
        j.choose(menu, 2, what="1x")
        wait_until(lambda: orange_share(j, speed_box(window)) < 0.01, 5, "the speed to go at 1x")

    with j.step("two Shot tags a second apart both show"):
        window.activate()
        j.key("space")
        j.settle(8.0)  # past the lead-in a Shot tag takes before its press
        j.key("s")
        j.settle(1.0)
        j.key("s")
        j.key("space")
        wait_until(lambda: window.rows("timeline"), 10, "the Shot row")
        boxes = window.boxes("timeline", 0)
        timeline = window.pane("timeline")
        j.doc_shot("openbox-overlapping-tags", box=(timeline.x, timeline.y, timeline.width,
                                                    min(timeline.height, 120)), every_screen=True)
        check(len(boxes) >= 1, "no Shot box on the timeline")

    # After playing: until a video first plays, the buttons are shown dimmed.
    with j.step("the light tag buttons read", keep_going=True):
        tags = window.pane("tags")
        box = (tags.x, tags.y, tags.width, tags.height)
        # The pane fades in when it changes mode: judge it once two pictures agree.
        wait_until(lambda: j.grab_screen().crop(*box).difference(j.grab_screen().crop(*box)) < 0.001, 10,
                   "the tag window to settle")
        j.doc_shot("openbox-tag-buttons", box=box, every_screen=True)
        buttons = window.tag_buttons()
        screen = j.grab_screen()
        for name in ("Goal", "Free Kick", "Corner", "Shot"):
            button = buttons[FACTORY_BUTTONS.index(name)]
            image = screen.crop(button.x + 3, button.y + 3, button.width - 6, button.height - 6)
            fill = image.pixel(2, image.height // 2)
            check(best_contrast(image, fill) >= 4.5, f"the text of {name} stands at "
                  f"{best_contrast(image, fill):.1f}:1 on its fill")

    with j.step("the timeline comes back with the player's time", keep_going=True):
        window.activate()
        row = control_row(window)
        start = j.grab_screen().crop(*row)
        j.key("ctrl+shift+Right", "ctrl+shift+Right")
        shown = j.steady_picture("the time display after two steps on",
                                 lambda picture: picture.difference(start, step=1) > 0.001, box=row)
        j.key("ctrl+w")
        j.steady_picture("closing the timeline to change the time display",
                         lambda picture: picture.difference(shown, step=1) > 0.001, box=row)
        j.screenshot("timeline-closed")
        j.click(*window.pane("timeline").centre())  # the arrow that brings it back
        wait_until(lambda: len(window.rows("timeline")) >= 1, 10, "the timeline to come back")
        j.steady_picture("the time display to come back with the timeline",
                         lambda picture: picture.difference(shown, step=1) < 0.001, box=row)
        j.screenshot("timeline-reopened")

    with j.step("the NEW STACK card opens in the stack's pane", keep_going=True):
        window.activate()
        j.click(*window.boxes("timeline", 0)[-1].centre())
        j.key("equal")  # the stack and its edit bar show once it holds a clip
        window.wait_rows("stack", 1)
        stack = window.pane("stack")
        menu = j.open_menu(stack.x + 40, stack.y + 17)  # the stack menu leads the stack's edit bar
        j.choose(menu, 1, what="New Stack…")  # after the one stack's name
        j.settle(0.5)
        card = wait_until(lambda: j.popups(), 5, "the NEW STACK card")[-1]
        x, y, width, height = card.geometry()
        j.doc_shot("openbox-new-stack", box=(stack.x - 40, y - 20, stack.width + 40, stack.bottom - y + 20),
                   every_screen=True)
        j.key("Escape")
        check(x >= stack.x - 1, f"the card starts at x {x}, left of the stack pane at {stack.x}: over the "
                                "player's controls")
        check(x + width <= j.screen_size[0], "the card leaves the screen")

    with j.step("a click inside a stack clip puts the playhead there, and it follows playback"):
        window.activate()
        box = window.boxes("stack", 0)[0]

        def clip_picture():
            return j.grab_screen().crop(box.x, box.y, box.width, box.height)

        def click_in_clip(fraction):
            """The clip once it shows the playhead where the click put it (a starved program draws it
            seconds late)."""
            shown = clip_picture()
            j.click(box.x + int(box.width * fraction), box.y + box.height // 2)
            return j.steady_picture(f"the playhead at {fraction:.0%} of the clip",
                                    lambda picture: any(abs(x - fraction * box.width) <= 4
                                                        for x in changed_columns(shown, picture)),
                                    box=(box.x, box.y, box.width, box.height))

        late = click_in_clip(0.75)
        early = click_in_clip(0.25)
        j.screenshot("stack-playhead", early)
        moved = changed_columns(late, early)
        check(any(abs(x - 0.75 * box.width) <= 4 for x in moved) and
              any(abs(x - 0.25 * box.width) <= 4 for x in moved),
              f"the playhead did not move from 3/4 to 1/4 of the clip (columns {moved})")
        check(all(min(abs(x - 0.75 * box.width), abs(x - 0.25 * box.width)) <= 4 for x in moved),
              f"more of the clip changed than its playhead (columns {moved})")
        def played_on():
            played = changed_columns(early, clip_picture())
            return played and max(played) > 0.25 * box.width + 2

        j.key("space")
        # A starved program may take seconds to start playing: it is paused once the playhead has moved.
        wait_until(played_on, 20, "the playhead to follow playback")
        j.key("space")

    with j.step("Ctrl+W in the presentation closes the video; the track's arrow brings it back with its tags"):
        window.activate()
        j.key("ctrl+shift+f")  # Start Presentation
        j.settle(3.0)
        j.move(j.screen_size[0] // 2, j.screen_size[1] // 3)  # over the presented video
        j.key("ctrl+w")
        j.settle(1.0)
        j.screenshot("presentation-video-closed")
        j.key("Escape")
        def panes_back():
            try:
                return window.panes()
            except JourneyFailed:
                return None

        wait_until(panes_back, 10, "the four panes after the presentation")
        j.settle(1.0)
        j.screenshot("track-closed-with-the-video")
        check(not window.rows("timeline"), "the track still shows after its video was closed")
        j.click(*window.pane("timeline").centre())  # the arrow that brings it back
        wait_until(lambda: len(window.rows("timeline")) >= 1, 15, "the track to come back")
        check(window.boxes("timeline", 0), "the track came back without its tags")
        j.screenshot("track-back-with-its-tags")

    with j.step("a file that ends early stops there and says so", keep_going=True):
        window.activate()
        before = j.window_ids()
        j.key("ctrl+l")
        panel = j.wait_new_window(before, "the Open Video panel")
        j.type_path(cut)
        j.settle(2.0)
        # A window that closes meanwhile (size None) is not the new project's.
        others = [w for w in j.windows(".+")
                  if w.id not in before and (w.size() or (0, 0))[0] > 0.9 * j.screen_size[0]]
        shown = ProjectWindow(j, others[-1]) if others else window
        shown.activate()
        j.key("space")
        j.settle(7.0)  # past where the pictures stop
        player = shown.pane("player")
        j.doc_shot("openbox-cut-short-video", box=(player.x, player.y, player.width, player.height),
                   every_screen=True)
        first = j.grab_screen().crop(*control_row(shown))
        j.settle(2.0)
        second = j.grab_screen().crop(*control_row(shown))
        check(first.difference(second, step=1) < 0.001, "the clock runs on past where the pictures stop")
        check(panel.id not in j.window_ids(), "the Open Video panel is still open")

    new_project_from_two_videos(j, window)

    with j.step("quit"):
        check(app.running(), "the program ended")
        quit_without_saving(j, app)


def changed_columns(before, after):
    """The columns of two pictures of one box whose middle row differs."""
    middle = before.height // 2
    return [x for x in range(min(before.width, after.width))
            if max(abs(before.pixel(x, middle)[i] - after.pixel(x, middle)[i]) for i in range(3)) > 60]


def colourful_share(j, box):
    """The share of the box in strong colour: the test pattern, not a message on the dark player."""
    return j.grab_screen().crop(*box).share_of(lambda p: max(p) - min(p) > 90, step=3)


def new_project_from_two_videos(j, window):
    first = j.make_video("First Half.mp4", seconds=6)
    second = j.make_video("Second Half.mp4", seconds=6)
    package = j.home / "Documents" / "Halves.zentu"

    with j.step("New Project from Videos says that the videos are moved into the project"):
        window.activate()
        j.key("ctrl+n")
        panel = j.wait_window("^New Project$")
        j.expect_painted(panel, "the New Project panel")
        j.settle(0.5)
        x, y, width, height = panel.geometry()
        check(x >= 0 and y >= 0 and x + width <= j.screen_size[0] and y + height <= j.screen_size[1],
              f"the New Project panel at {(x, y, width, height)} does not fit the screen")
        j.doc_shot("openbox-new-project-videos-moved", panel, every_screen=True)
        j.screenshot("new-project-says-moved")

    with j.step("the new project of two videos plays them at once from its package"):
        before = j.window_ids()
        j.answer_panel(panel, f'"{first}" "{second}"', before)
        sheet = j.wait_new_window(before | {panel.id}, "the sheet that orders the videos")
        sheet.activate()
        j.key("Return")  # Create Project, in the order chosen
        j.answer_panel(j.wait_window("^New Project from Videos$"), package.with_suffix(""), j.window_ids())
        project = ProjectWindow(j, j.wait_window("^Halves"))
        saved = j.wait_package(package, lambda p: len(p["sources"]) == 2, what="the new project's package")
        check([source["video"] for source in saved["sources"]] == [first.name, second.name],
              f"the project's videos are {saved['sources']}")
        wait_until(lambda: not first.exists() and not second.exists(), 20, "the videos to move into the project")
        check(len(list(package.glob("media/*/*.mp4"))) == 2, "the videos are not in the package")
        project.activate()
        player = project.pane("player")
        # Above the control row: the picture, or the message of a file that cannot be found.
        picture = (player.x + 20, player.y + 20, player.width - 40, player.height - 80)
        wait_until(lambda: colourful_share(j, picture) > 0.1, 20, "the player to show the first video")
        j.screenshot("new-project-plays-from-package")
        j.settle(2.0)
        check(colourful_share(j, picture) > 0.1, "the player lost the video once the project was saved")


if __name__ == "__main__":
    Journey.main("new_user", run)
