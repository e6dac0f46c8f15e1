#!/usr/bin/env python3
"""Live stream unreachable: one live HLS stream recorded while the way to its server goes for a spell.

The stream is the bar encoder's (one-second segments, a list of six), served by the stream tests' own
server, whose port stops answering connections for 9 s (its kernel leaves every new connection
unanswered, as a link or a host that went away does): nothing the program asks for then reaches the
server. The link badge over the live picture says so ("STREAM SERVER UNREACHABLE • …s MISSED"), not that
the server failed to send nor that the link is slow, and stands down once the segments have come again
for a while ("STREAM SERVER REACHED AGAIN"). Stopped, the capture tells the seconds that never came as the
server not being reached, never as a link that could not carry the stream nor a server that failed.
"""

import re
import urllib.request

from journey import Journey, check, wait_until
from live_capture import STREAM_SERVER, SYSTEM_PYTHON, start_capture, streams
from live_stream_seams import bar_moves, link_warning, notice_text, records_the_stream
from live_streams import start_bar_encoder, stop_capture
from zentu_ui import ProjectWindow, start_first_time

UNREACHABLE_SECONDS = 9


def reads_server_unreachable(warning):
    """Whether a link warning reads "STREAM SERVER UNREACHABLE • …s MISSED": three words, the last far
    wider than the two before it (where "STREAM SERVER FAILING" has three of about one width), then the
    seconds and one word."""
    if not warning:
        return False
    subject, detail = warning
    return len(subject) == 3 and subject[2] > 1.4 * max(subject[0], subject[1]) and len(detail) == 2


def run(j):
    games = j.home / "Games"
    games.mkdir()
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("Start Live Capture: the bar encoder's stream on the stream tests' server"):
        folder = j.root / "hls-unreachable"
        folder.mkdir()
        start_bar_encoder(j, folder)
        _, ready = j.start_service([SYSTEM_PYTHON, "-u", str(STREAM_SERVER), str(folder)], "unreachable-server",
                                   r"PORT (\d+)")
        port = ready.group(1)
        wait_until(lambda: len(list(folder.glob("*.ts"))) >= 4, 30, "the stream's first segments")
        start_capture(j, window, games / "Away", address=f"http://127.0.0.1:{port}/index.m3u8")
    movie = games / "Away.mov"
    package = games / "Away.zentu"

    def recorded():
        return (streams(j, movie) or {}).get("video", 0)

    with j.step("the stream is recorded, and the live picture moves"):
        wait_until(lambda: recorded() > 3.0, 60, f"{movie.name} to grow while it is recorded", interval=0.5)
        game = ProjectWindow(j, j.wait_window(f"^{package.stem}"))
        game.activate()
        pane = game.pane("player")
        wait_until(lambda: bar_moves(j, pane), 20, "the live picture's bar to move", interval=0.5)

    with j.step("the server's port leaves every connection unanswered: the badge says it cannot be reached"):
        since = len(app.log())
        urllib.request.urlopen(f"http://127.0.0.1:{port}/_/unreachable/{UNREACHABLE_SECONDS}", timeout=5).read()
        wait_until(lambda: reads_server_unreachable(link_warning(j, pane)), 40,
                   'the link badge to read "STREAM SERVER UNREACHABLE • …s MISSED"', interval=0.5)
        j.doc_shot("live-stream-server-unreachable", game.window)
        stood_down = wait_until(lambda: re.search(r"indicator: ([A-Z ]+) — back on the rung[^\n]*standing down",
                                                  app.log()[since:]), 60, "the link badge to stand down")
        check(stood_down.group(1) == "STREAM SERVER REACHED AGAIN",
              f"the link badge stood down as {stood_down.group(1)!r}")
        wait_until(lambda: link_warning(j, pane) is None, 20, "the link warning to leave the badge", interval=0.5)
        wait_until(lambda: records_the_stream(j, movie), 30, "the recording to take the stream's pictures again")

    with j.step("Stop Live Capture: the notice tells the seconds that never came as the server not reached"):
        before = j.window_ids()
        since = len(app.log())
        stop_capture(j, game, movie, package)
        wait_until(lambda: f"saved {movie}" in app.log()[since:], 60, f"{movie.name} to be saved")
        notice = wait_until(lambda: [w for w in j.new_dialogs(before) if w.name() == "Live Capture Saved"], 30,
                            "the notice of what the movie lacks")[-1]
        j.expect_painted(notice, "the notice")
        j.doc_shot("live-stream-unreachable-saved", notice)
        text = notice_text(j, notice)
        (j.artifacts / "notice.txt").write_text(text)
        check("The stream's server could not be reached" in text, f"the notice says {text!r}")
        check("could not carry" not in text, f"the notice blames the link: {text!r}")
        check("failed to send" not in text, f"the notice blames the server's answers: {text!r}")
        notice.activate()
        j.key("Return")
        j.wait_window_gone(notice)


if __name__ == "__main__":
    Journey.main("live_stream_unreachable", run)
