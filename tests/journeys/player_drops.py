#!/usr/bin/env python3
"""Files dropped on the player while it shows a video: a video over the playing video, pictures over a
stop frame.

The files come from the window of zentu_drag_source, a stand-in for a file manager, through the
platform's drag and drop (XDND): the program gets the enter, every move and the drop of a real drag,
and answers each move. A new project of one video (a plain green pitch, so the pictures dropped on it
are told apart by their colours); a video dropped on it while it plays opens in a project window of its
own; a stop frame at the playhead takes two dropped pictures as drawings, the second one's name holding
a tab; the project, quit and opened again, holds both in its stack and shows them on the stop frame.
"""

from journey import Journey, check, wait_until
from zentu_ui import ProjectWindow, new_project_from_video, quit_without_saving, stack_items, start_first_time

VIDEO_SECONDS = 60
RED = "0xe01010"
BLUE = "0x1020e0"


def stop_frames(project):
    return [item for item in stack_items(project) if item["kind"] == "stopFrame"]


def pictures(project):
    return [drawing for item in stop_frames(project) for drawing in item["drawings"] if drawing["kind"] == "image"]


def pitch_video(j, name):
    """A still green picture with a tone: nothing in it is red or blue."""
    path = j.media / name
    j.run_ffmpeg(["-f", "lavfi", "-i", f"color=c=0x2f6b34:s=640x360:r=30:d={VIDEO_SECONDS}",
                  "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate=48000:duration={VIDEO_SECONDS}",
                  "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "30",
                  "-c:a", "aac", "-shortest", str(path)])
    return path


def picture_file(j, name, colour, size):
    path = j.media / name
    j.run_ffmpeg(["-f", "lavfi", "-i", f"color=c={colour}:s={size}", "-frames:v", "1", str(path)])
    return path


def reds_and_blues(j, player):
    """How much of the player's picture is the red and the blue of the dropped pictures."""
    image = j.grab_screen().crop(player.x, player.y, player.width, player.height - 50)
    red = image.share_of(lambda p: p[0] > 180 and p[1] < 70 and p[2] < 70, step=3)
    blue = image.share_of(lambda p: p[2] > 180 and p[0] < 70 and p[1] < 90, step=3)
    return red, blue


def run(j):
    video = pitch_video(j, "Pitch.mp4")
    other = j.make_video("Warm Up.mp4", seconds=6)
    board = picture_file(j, "board.png", RED, "480x270")
    # A tab in a file name: the program stores the picture under a name it can keep. Square, it is
    # fitted to the picture's height and leaves the red one showing on either side.
    plan = picture_file(j, "board\tplan.png", BLUE, "200x200")
    season = j.home / "Documents" / "Season"
    season.mkdir(parents=True)
    package = season / "Pitch.zentu"
    app = start_first_time(j)

    with j.step("New Project with the pitch video"):
        untitled = ProjectWindow(j, j.wait_window("^Untitled"))
        project = new_project_from_video(j, untitled, video, package, "^Pitch")

    with j.step("a video dropped on the playing video opens in a window of its own"):
        project.activate()
        player = project.pane("player")
        j.move(*player.at(0.5, 0.4))
        j.key("space")  # play
        j.settle(1.0)
        before = j.window_ids()
        answer = j.drop_files([other], player.at(0.5, 0.4))
        check(answer == "copy", f"the playing player answered the dropped video with {answer!r}")
        opened = j.wait_new_window(before, "a project window for the dropped video", dialog=False)
        j.settle(1.0)
        j.screenshot("video-dropped-on-the-playing-video")
        check(opened.id != project.window.id, "the dropped video replaced the project's own")
        project.activate()
        j.key("space")  # pause

    with j.step("a stop frame at the paused playhead"):
        project.activate()
        player = project.pane("player")
        j.move(*player.at(0.5, 0.4))
        j.key("ctrl+shift+Left")  # a second and a half back: a frame well inside the video
        j.settle(0.5)
        j.key("bracketright")
        j.wait_package(package, lambda p: len(stop_frames(p)) == 1, what="a stop frame in the stack")
        j.settle(1.0)
        check(reds_and_blues(j, player) == (0, 0), "the stop frame shows red or blue before any drop")
        j.screenshot("stop-frame")

    with j.step("a picture dragged onto the stop frame becomes one of its drawings"):
        answer = j.drop_files([board], player.at(0.45, 0.4))
        check(answer == "copy", f"the stop frame answered the dropped picture with {answer!r}")
        j.wait_package(package, lambda p: len(pictures(p)) == 1, what="the dropped picture on the stop frame")
        wait_until(lambda: reds_and_blues(j, player)[0] > 0.01, 10, "the red picture on the stop frame")

    with j.step("a picture whose name holds a tab is dropped too"):
        answer = j.drop_files([plan], player.at(0.55, 0.45))
        check(answer == "copy", f"the stop frame answered the second picture with {answer!r}")
        saved = j.wait_package(package, lambda p: len(pictures(p)) == 2, what="both pictures on the stop frame")
        wait_until(lambda: min(a - b for a, b in zip(reds_and_blues(j, player), (0.01, 0.01))) > 0, 10,
                   "the blue picture over the red one on the stop frame")
        j.screenshot("pictures-on-the-stop-frame")
        names = [drawing.get("image", "") for drawing in pictures(saved)]
        check(names[1].endswith("plan.png") and "\t" not in names[1] and "/" not in names[1],
              f"the pictures are stored as {names}")

    with j.step("quit, open the project again: the stack holds both pictures and the stop frame shows them"):
        code = quit_without_saving(j, app)
        check(code == 0, f"the program ended with {code}")
        again = j.launch(package, label="zentu-reopened")
        reopened = ProjectWindow(j, j.wait_window("^Pitch"))
        stored = j.dump(package)
        check(len(stop_frames(stored)) == 1 and len(pictures(stored)) == 2,
              f"the reopened stack holds {len(stop_frames(stored))} stop frames with {len(pictures(stored))} pictures")
        for name in (drawing["image"] for drawing in pictures(stored)):
            check((package / "frames" / name).is_file(), f"the package lacks the picture {name!r}")
        reopened.activate()
        stop_frame = reopened.boxes("stack", 0)
        check(stop_frame, "the reopened stack shows no stop frame")
        j.click(*stop_frame[0].centre())
        player = reopened.pane("player")
        wait_until(lambda: min(a - b for a, b in zip(reds_and_blues(j, player), (0.01, 0.01))) > 0, 15,
                   "both pictures on the reopened stop frame")
        j.screenshot("reopened-stop-frame")
        code = quit_without_saving(j, again)
        check(code == 0, f"the reopened program ended with {code}")


if __name__ == "__main__":
    Journey.main("player_drops", run)
