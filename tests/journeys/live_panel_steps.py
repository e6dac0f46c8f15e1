"""Steps of the live-source panel for the live-capture journey: the mode toggle under the pointer, the
camera face's quality menu, Delete on the Saved Feeds face (asked first, Cancel keeps the feed) and a
double click on a saved feed, which starts its check as the panel's button does.

Each step takes the journey and the project window whose Recording menu opens the panel; the Saved
Feeds steps need a feed saved before (live_capture.saved_feed_with_login saves "Gate camera").
"""

import re

from journey import check, wait_until

# The panel's helpers live in live_capture, which calls these steps: imported where used, so that either
# module can be loaded first.


def toggle_and_quality_menu(j, window):
    """The camera face: the toggle's picture changes under the pointer (the title of the segment under it
    brightens), and the quality menu lists what the camera delivers, each with its size per hour. The
    panel is closed with Escape, choosing nothing."""
    from live_capture import open_panel, panel_toggle, switch_mode
    with j.step("Live-source panel: the toggle under the pointer, and the camera's qualities"):
        panel = open_panel(j, window)
        switch_mode(j, panel, "camera")
        _, _, _, centres = panel_toggle(j, panel)
        x, y, _, _ = panel.geometry()
        resting = panel.grab()
        j.move(*centres["stream"])
        wait_until(lambda: panel.grab().difference(resting) > 0, 5, "the hovered segment to brighten")
        j.doc_shot("openbox-live-source-toggle-hover", panel)
        j.move(x + 5, y + 5)  # off the toggle: its titles rest again
        panel.activate()
        j.key("Tab", "Tab")  # the camera menu has the focus; Audio, then Quality
        before = {popup.id for popup in j.popups()}
        j.key("alt+Down")
        menu = wait_until(lambda: ([p for p in j.popups() if p.id not in before] or [None])[-1], 5,
                          "the quality menu to open")
        items = j.menu_items(menu)
        check(len(items) >= 2, f"the quality menu lists {len(items)} items")
        j.doc_shot("openbox-live-source-quality-menu")
        j.key("Escape")  # closes the menu
        j.settle(0.3)
        panel.activate()
        j.key("Escape")  # closes the panel without a capture
        j.wait_window_gone(panel)


def delete_asks_first(j, window):
    """Saved Feeds › Delete asks "Delete “<name>”?" with Delete and Cancel; Cancel (Escape) keeps the feed
    and its password. Needs a saved feed."""
    from live_capture import feed_links, open_panel, saved_feeds, switch_mode
    with j.step("Saved Feeds: Delete asks first, and Cancel keeps the feed"):
        feeds = saved_feeds(j)
        check(feeds, "no feed is saved for Delete to ask about")
        panel = open_panel(j, window)
        switch_mode(j, panel, "feeds")
        before = j.window_ids()
        j.click(*feed_links(j, panel)["delete"])
        question = j.wait_message(before, "deleting the saved feed")
        name = feeds[0]["name"]
        check(re.fullmatch(re.escape(f"Delete \u201c{name}\u201d?"), question.name()),
              f"Delete asked {question.name()!r}")
        check(len(j.dialog_buttons(question)) == 2, "the question does not offer Delete and Cancel")
        j.doc_shot("openbox-live-source-delete-feed", question)
        question.activate()
        j.key("Escape")  # Cancel
        j.wait_window_gone(question)
        j.settle(0.5)
        check(saved_feeds(j) == feeds, f"Cancel changed the saved feeds to {saved_feeds(j)}")
        panel.activate()
        j.key("Escape")
        j.wait_window_gone(panel)


def double_click_feed(j, panel, row=0):
    """Double-clicks the row-th saved feed of the panel's Saved Feeds face, which starts its check (the
    face shows its status line under the list, so the panel grows). The panel shows the Saved Feeds
    face."""
    from live_capture import FEED_LIST_HEIGHT, TOGGLE_HEIGHT, panel_toggle
    _, chosen, top, _ = panel_toggle(j, panel)
    check(chosen == "feeds", f"the panel shows the {chosen} face, not the Saved Feeds")
    x, y, width, _ = panel.geometry()
    # The list starts 16 under the toggle, inside a 2-point frame and 6 points of margin; rows are 48 high.
    first_row = top + TOGGLE_HEIGHT + 16 + 2 + 6 + 24
    check(first_row + 48 * row < top + TOGGLE_HEIGHT + 16 + FEED_LIST_HEIGHT, f"row {row} is not in sight")
    listed = panel.grab()
    j.click(x + width // 2, y + first_row + 48 * row, double=True)
    wait_until(lambda: panel.grab().height != listed.height, 10, "the double-clicked feed's check to start")
    j.doc_shot("openbox-live-source-feed-double-click", panel)
