#!/usr/bin/env python3
"""The untitled window: a video opened and tagged without a project, then kept.

Ctrl+S on the untitled window asks for a name and place and saves there; Save As writes a second
project elsewhere and the window goes on with it; a new untitled window tagged and left unsaved asks
at Quit, and its Save names the project, saves it and quits.
"""

from journey import Journey, check, wait_until
from zentu_ui import (APP_MENU, HELP_MENU, ProjectWindow, load_factory_tag_window, open_video,
                      start_first_time)


def titles(project):
    return sorted(tag["title"] for tag in project["tags"])


def tag(j, window, *keys):
    """Plays the video and presses the hotkeys a second apart, then pauses."""
    window.activate()
    j.key("space")
    for key in keys:
        j.settle(1.0)
        j.key(key)
    j.key("space")


def run(j):
    video = j.make_video("Training.mp4", seconds=12)
    documents = j.home / "Documents"
    (documents / "Copies").mkdir()
    first = documents / "Training.zentu"
    second = documents / "Copies" / "Training Copy.zentu"
    third = documents / "Scouting.zentu"
    app = start_first_time(j)

    with j.step("open a video in the untitled window"):
        window = ProjectWindow(j, j.wait_window("^Untitled"))
        panel, picture = open_video(j, window, video, doc_shot="openbox-open-video")
        j.screenshot("video-open")
        check(window.title().startswith("Untitled"), f"the window is titled {window.title()!r}")

    with j.step("tag with the factory tag window"):
        load_factory_tag_window(j, window)
        tag(j, window, "s", "g")
        wait_until(lambda: len(window.rows("timeline")) == 2, 10, "two rows on the timeline")

    for menu_title, items, item, title, shot in [
            ("Help", HELP_MENU, "Keyboard Shortcuts", "^Keyboard Shortcuts$", "openbox-keyboard-shortcuts"),
            ("Zentu", APP_MENU, "Privacy Settings…", "^Privacy Settings$", "openbox-privacy-settings"),
            ("Zentu", APP_MENU, "About Zentu", "^About Zentu$", "openbox-about")]:
        with j.step(f"{item} opens a painted window", keep_going=True):
            menu = window.menu(menu_title)
            j.choose(menu, items.index(item), count=len(items), what=item)
            shown = j.wait_window(title)
            j.expect_painted(shown, f"the {item} window")
            j.doc_shot(shot, shown)
            shown.activate()
            j.key("alt+F4")  # openbox's close
            j.wait_window_gone(shown)

    with j.step("Ctrl+S asks for a name and a place"):
        before = j.window_ids()
        window.activate()
        j.key("ctrl+s")
        panel = j.wait_new_window(before, "a save panel after Ctrl+S")
        j.expect_painted(panel, "the save panel")
        j.doc_shot("openbox-save-untitled", panel)
        j.type_path(first.with_suffix(""))

    with j.step("the project is saved where it was named"):
        saved = j.wait_package(first, lambda p: len(p["tags"]) == 2, what="the saved project")
        check(titles(saved) == ["Goal", "Shot"], f"the saved tags are {titles(saved)}")
        check(saved["sources"] and saved["sources"][0]["video"] == video.name,
              "the video is not in the project")
        wait_until(lambda: window.title().startswith("Training"), 10, "the window to take the project's name")

    with j.step("Save As writes a second project"):
        before = j.window_ids()
        window.activate()
        j.key("ctrl+shift+s")
        panel = j.wait_new_window(before, "the Save As panel")
        j.expect_painted(panel, "the Save As panel")
        j.doc_shot("openbox-save-as", panel)
        j.type_path(second.with_suffix(""))
        copy = j.wait_package(second, lambda p: len(p["tags"]) == 2, what="the project saved as a copy")
        check(titles(copy) == titles(saved), f"the copy holds {titles(copy)}")
        wait_until(lambda: window.title().startswith("Training Copy"), 10, "the window to take the new name")

    with j.step("edits after Save As go to the second project only"):
        tag(j, window, "c")
        j.wait_package(second, lambda p: len(p["tags"]) == 3, what="the new tag in the second project")
        check(len(j.dump(first)["tags"]) == 2, "the first project changed after Save As")

    with j.step("a new untitled window with a tagged video"):
        before = j.window_ids()
        window.activate()
        j.key("ctrl+alt+n")  # New Empty Project
        scouting = ProjectWindow(j, j.wait_new_window(before, "a new untitled window", dialog=False))
        open_video(j, scouting, video)
        load_factory_tag_window(j, scouting)
        tag(j, scouting, "o")

    with j.step("Quit asks about the unsaved window"):
        before = j.window_ids()
        scouting.activate()
        j.key("ctrl+q")
        question = j.wait_new_window(before, "the question about unsaved changes")
        j.expect_painted(question, "the quit question")
        j.doc_shot("openbox-quit-question", question)

    with j.step("its Save names the project, saves it and quits"):
        before = j.window_ids()
        question.activate()
        j.key("Return")  # Save, the default button
        panel = j.wait_new_window(before, "a save panel for the untitled project")
        j.type_path(third.with_suffix(""))
        code = app.wait_exit(timeout=20, what="the program to quit after saving")
        check(code == 0, f"the program ended with {code}")
        scouted = j.dump(third)
        check(titles(scouted) == ["Turnover"], f"the saved project holds {titles(scouted)}")
        check(len(j.dump(second)["tags"]) == 3, "the second project lost its tags at quit")


if __name__ == "__main__":
    Journey.main("untitled_window", run)
