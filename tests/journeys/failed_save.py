#!/usr/bin/env python3
"""A save that cannot be written: an error is shown, and the window and its edits stay.

Ctrl+S into a read-only folder, then an autosave whose folder turned read-only: each shows an error;
the window stays open with its tags, and a later save to a writable place keeps every edit.
"""

import os

from journey import Journey, check, wait_until
from zentu_ui import ProjectWindow, load_factory_tag_window, open_video, start_first_time


def tag(j, window, *keys):
    window.activate()
    j.key("space")
    for key in keys:
        j.settle(1.0)
        j.key(key)
    j.key("space")


def expect_error(j, before, what, shot):
    """The error alert that the failed save shows; returns it after checking it is painted."""
    alert = j.wait_message(before, f"an error about {what}")
    j.doc_shot(shot, alert)
    return alert


def run(j):
    video = j.make_video("Derby.mp4", seconds=12)
    documents = j.home / "Documents"
    locked = documents / "Locked"
    locked.mkdir()
    os.chmod(locked, 0o555)
    check(not j.can_write(locked), "the read-only folder is writable for the program's user")
    kept = documents / "Derby.zentu"
    app = start_first_time(j)

    with j.step("a tagged video in the untitled window"):
        window = ProjectWindow(j, j.wait_window("^Untitled"))
        open_video(j, window, video)
        load_factory_tag_window(j, window)
        tag(j, window, "s", "g")
        wait_until(lambda: len(window.rows("timeline")) == 2, 10, "two rows on the timeline")

    with j.step("save into a read-only folder: an error is shown"):
        before = j.window_ids()
        window.activate()
        j.key("ctrl+s")
        panel = j.wait_new_window(before, "a save panel after Ctrl+S")
        j.type_path(locked / "Derby")
        alert = expect_error(j, before | {panel.id}, "the failed save", "openbox-save-failed")

    with j.step("the window and its edits stay after the failed save"):
        alert.activate()
        j.key("Return")
        j.wait_window_gone(alert)
        check(window.window.exists(), "the project window closed")
        check(window.title().startswith("Untitled"), f"the window is titled {window.title()!r}")
        check(len(window.rows("timeline")) == 2, "the tags are gone from the timeline")
        check(not any(locked.iterdir()), "something was written into the read-only folder")

    with j.step("a save to a writable place keeps the edits"):
        before = j.window_ids()
        window.activate()
        j.key("ctrl+s")
        panel = j.wait_new_window(before, "a save panel after the failed save")
        j.type_path(kept.with_suffix(""))
        saved = j.wait_package(kept, lambda p: len(p["tags"]) == 2, what="the saved project")
        titles = sorted(t["title"] for t in saved["tags"])
        check(titles == ["Goal", "Shot"], f"the saved tags are {titles}")
        # The saves that follow a first save (the video moved into the package) are done.
        wait_until(lambda: window.title() == "Derby", 15, "the window's title without the unsaved mark")
        j.settle(2.0)

    with j.step("an autosave that cannot be written: an error is shown"):
        os.chmod(documents, 0o555)
        before = j.window_ids()
        window.activate()
        j.key("c")  # a tag at the paused frame: no key follows that could answer the message unseen
        alert = expect_error(j, before, "the failed autosave", "openbox-autosave-failed")

    with j.step("the window and the new tag stay after the failed autosave"):
        alert.activate()
        j.key("Return")
        j.wait_window_gone(alert)
        j.settle(2.0)
        check(window.window.exists(), "the project window closed after the failed autosave")
        check(len(window.rows("timeline")) == 3, "the new tag is gone from the timeline")

    with j.step("once the folder is writable again the next save keeps everything"):
        os.chmod(documents, 0o755)
        window.activate()
        j.key("ctrl+s")
        j.wait_package(kept, lambda p: len(p["tags"]) == 3, what="the three tags in the project")
        j.key("ctrl+q")
        check(app.wait_exit(timeout=20, what="the program to quit") == 0, "the program did not end cleanly")


if __name__ == "__main__":
    Journey.main("failed_save", run)
