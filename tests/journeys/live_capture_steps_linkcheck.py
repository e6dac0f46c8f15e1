"""Steps of the live-source panel's stream face, for the live-capture journey.

The panel checks a stream before it can start: Return ("Check Feed") starts the check, which runs
beside the panel; once the address passed, the same button reads "Go Live" and Return hands the
stream over, closing the panel. While the check runs the button is disabled, so Return does nothing.
While the panel waits for a stream that is not up yet the button reads "Stop waiting": a Return then
ends the waiting and the next one checks again, so a stream that comes up late still passes.
"""

import time

from journey import JourneyFailed

# The check of a local RTSP server answers in a few seconds; a loaded machine gets more.
CHECK_SECONDS = 45


def choose_stream_in_panel(j, panel, address, user="", password="", timeout=CHECK_SECONDS):
    """In the open live-source panel: the Stream face (Alt+S), the address and its login typed, the
    address checked and, once it passed, Go Live. Returns when the panel has closed; fails with a
    screenshot of the panel when the check never passed."""
    panel.activate()
    j.key("alt+s")  # the Stream face; its address field takes the focus
    j.settle()
    j.key("ctrl+a")
    j.type_text(address)
    for text in (user, password):
        j.key("Tab")
        j.key("ctrl+a")
        if text:
            j.type_text(text)
        else:
            j.key("BackSpace")
    j.key("shift+Tab", "shift+Tab")  # back to the address field, so Return reaches the Start button
    j.key("Return")  # Check Feed
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(3)
        if not panel.exists():
            return
        panel.activate()
        j.key("Return")  # Go Live once the check passed; nothing while it still runs
        j.settle(1.0)
        if not panel.exists():
            return
    j.screenshot("live-source-panel-check-never-passed")
    raise JourneyFailed(f"the live-source panel never passed its check of {address}")
