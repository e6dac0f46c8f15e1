#!/usr/bin/env python3
"""Live capture: a game recorded from the stand-in camera while it is tagged, next to its project.

The program runs with its stand-in camera and microphone (ZENTU_CAPTURE_STAND_INS=1). The factory tag
window is loaded in an untitled window; Recording › Start Live Capture… opens the live-source panel,
whose Start takes the stand-in camera (and its microphone); the save panel names the project, and the
recording grows next to it as "<project>.mov". The player goes live on the camera's picture, the tag
window tags the game, a step back in the recording leaves the live edge and Recording › Go to Live
returns to it. Paused in review (a click on the timeline's ruler), a seek shows the recording's own
picture at that time, compared with the pictures ffmpeg reads from the growing movie. Stopping the
capture keeps the movie, which becomes the saved project's video with its tags, drawn on the timeline
at once. A capture asked for from that window, which now shows a video, asks in a new project window
carrying its tag window, which stays when the panel is cancelled. The same game is then recorded from a
network camera (the tests' local RTSP server), entered on the panel's Stream Link face: the capture goes
to a new project window, because the first window shows a video. A network camera that asks for a login is kept in the Saved Feeds face's editor (the password
in the Secret Service, which a private gnome-keyring provides) and recorded from the saved feed. Live
HLS streams are the journey live_streams, which uses this journey's steps; a capture cut off by
quitting, by kill -9 or by a crash, and the next launch, is the journey live_capture_interrupted.
"""

import base64
import json
import operator
import re
import shutil
import socket
import subprocess
import time
import urllib.request
from pathlib import Path

import live_panel_steps
from journey import Journey, JourneyFailed, busy_factor, check, helper_timeout, wait_until
from zentu_ui import (FACTORY_BUTTONS, PANE_BAR_HEIGHT, RULER_HEIGHT, ProjectWindow, Rect, distance,
                      load_factory_tag_window, runs, start_first_time)

RECORDING_MENU = ["Start Recording", "Pause Recording", "Discard Recording", "Start Live Capture…",
                  "Pause Live Capture", "Go to Live", "Open Last Recording",
                  "Reveal Last Recording in File Manager", "Show Recordings Folder", "Include Camera", "Camera",
                  "Microphone"]
LIVE = RECORDING_MENU.index("Start Live Capture…")
GO_TO_LIVE = RECORDING_MENU.index("Go to Live")
CAPTURE_SECONDS = 6
# The player's control band below the picture, and the stand-in camera's pictures.
CONTROL_BAND = 48
CAMERA_SIZE = (640, 480)
CAMERA_ASPECT = CAMERA_SIZE[0] / CAMERA_SIZE[1]
CAMERA_RATE = 30
# Pictures are told apart by the stamp the stand-in camera (ffmpeg's testsrc2) writes in the top left
# corner of each of its pictures: its time and frame number, on a dark box.
STAMP = (106, 40)
STAMP_SLACK = 2
# A grab shows one of the movie's pictures when its stamp is this much nearer to the nearest of theirs than
# to their typical one; a picture that is none of the movie's stays about as far from all of them.
STAMP_MATCH = 0.6
# The tests' RTSP server runs on the system's Python, which has GStreamer's bindings.
RTSP_SERVER = Path(__file__).resolve().parents[1] / "support" / "rtsp_test_server.py"
# The stream tests' HTTP server, which can make a live playlist faulty on request.
STREAM_SERVER = Path(__file__).resolve().parents[1] / "Recording" / "Stream" / "support" / "stream_test_server.py"
SYSTEM_PYTHON = "/usr/bin/python3"


def recording_menu(window):
    window.activate()
    return window.menu("Recording")


def streams(j, movie):
    """{codec_type: where its track ends, in seconds} of a movie ffprobe can read, else None. A track may
    start late (a busy machine's first pictures reach the writer after its first sound): its end is its
    start, counted from the movie's, and its duration, as the program measures a movie's length."""
    if not movie.exists():
        return None
    out = j.run(["ffprobe", "-v", "error",
                 "-show_entries", "stream=codec_type,start_time,duration:format=start_time,duration",
                 "-of", "json", str(movie)], check_result=False)
    try:
        found = json.loads(out[out.index("{"):])
    except ValueError:
        return None

    def seconds(entries, key):
        try:
            return float(entries.get(key) or 0)
        except (TypeError, ValueError):
            return 0.0
    whole = seconds(found.get("format", {}), "duration")
    origin = max(0.0, seconds(found.get("format", {}), "start_time"))
    durations = {}
    for stream in found.get("streams", []):
        start = max(0.0, seconds(stream, "start_time") - origin)
        durations[stream.get("codec_type")] = start + (seconds(stream, "duration") or whole)
    return durations if "video" in durations else None


def free_port():
    """A port of 127.0.0.1 no one listens on now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def hls_server(j, folder, port):
    """A web server for the HLS folder on 127.0.0.1:port."""
    server, _ = j.start_service([SYSTEM_PYTHON, "-u", "-m", "http.server", str(port), "--bind", "127.0.0.1",
                                 "--directory", str(folder)], "hls-server", r"port (\d+)")
    return server


def link_warning_shown(j, pane):
    """Whether the player shows the link badge's amber warning (under the LIVE badge, top right)."""
    width, height = min(520, pane.width), min(140, pane.height)
    corner = j.grab_screen().crop(pane.x + pane.width - width, pane.y, width, height)
    amber = corner.share_of(lambda p: p[0] > 200 and 140 < p[1] < 200 and p[2] < 90, step=1)
    return amber * width * height > 25


# The panel's mode toggle: centred, 320 points wide and 30 high, three segments in this order.
TOGGLE_WIDTH = 320
TOGGLE_HEIGHT = 30
MODES = ["camera", "stream", "feeds"]
FEED_LIST_HEIGHT = 184


def lit_spans(image, row, left, right, background, least=1):
    """The runs of columns of a row that differ from the background, at least `least` long."""
    spans, start = [], None
    for column in range(left, right + 1):
        lit = column < right and max(abs(image.pixel(column, row)[i] - background[i]) for i in range(3)) > 12
        if lit and start is None:
            start = column
        elif not lit and start is not None:
            if column - start >= least:
                spans.append((start, column))
            start = None
    return spans


def panel_toggle(j, panel):
    """The panel's picture, the mode chosen on its toggle, the toggle's top row in the picture and the
    screen centres of its segments. The toggle is centred in the panel; the chosen segment carries the
    lighter selection block: the first band of rows near the top with one lit span a third as wide."""
    x, y, width, height = panel.geometry()
    image = j.grab_screen().crop(x, y, width, height)
    background = image.pixel(3, 3)
    left = (width - TOGGLE_WIDTH) // 2
    segment = (TOGGLE_WIDTH - 6) / 3
    band = []
    for row in range(2, min(240, height)):
        blocks = [(a, b) for a, b in lit_spans(image, row, left, left + TOGGLE_WIDTH, background, least=20)
                  if segment - 16 <= b - a <= segment + 2]
        if blocks:
            band.append((row, blocks[0]))
        elif band:
            break
    check(len(band) >= 12, "the live-source panel shows no mode toggle")
    middle, (start, end) = band[len(band) // 2]
    chosen = MODES[min(2, max(0, int(((start + end) / 2 - left - 3) // segment)))]
    centres = {name: (x + left + 3 + int(segment * (index + 0.5)), y + middle) for index, name in enumerate(MODES)}
    return image, chosen, middle - TOGGLE_HEIGHT // 2, centres


def switch_mode(j, panel, mode):
    """Clicks the mode's segment on the panel's toggle and waits for the selection block to reach it."""
    _, chosen, _, centres = panel_toggle(j, panel)
    if chosen != mode:
        j.click(*centres[mode])
        wait_until(lambda: panel_toggle(j, panel)[1] == mode, 10, f"the panel's {mode} face")
        j.settle(0.3)  # the face has been painted


def feed_links(j, panel):
    """The screen centres of the Saved Feeds face's links Add Feed, Edit and Delete: the three groups
    of lit columns in the first band of rows under the feed list (which starts 16 under the toggle)."""
    image, _, top, _ = panel_toggle(j, panel)
    x, y, width, height = panel.geometry()
    background = image.pixel(3, 3)
    first = top + TOGGLE_HEIGHT + 16 + FEED_LIST_HEIGHT + 2
    rows = [row for row in range(first, min(first + 40, height)) if lit_spans(image, row, 0, width, background)]
    check(rows, "the Saved Feeds face shows no links under its list")
    band = [row for row in rows if row - rows[0] < 20]
    columns = sorted({column for row in band for a, b in lit_spans(image, row, 0, width, background)
                      for column in range(a, b)})
    groups = []
    for column in columns:  # a word's letters and the words of one link lie closer than the links
        if groups and column - groups[-1][1] <= 10:
            groups[-1][1] = column
        else:
            groups.append([column, column])
    check(len(groups) == 3, f"the Saved Feeds face shows {len(groups)} links instead of 3")
    row = (band[0] + band[-1]) // 2
    return {name: (x + (a + b) // 2, y + row) for name, (a, b) in zip(("add", "edit", "delete"), groups)}


def face_changed(panel, before):
    """Whether the panel shows another face than on the picture before (its height follows the face)."""
    after = panel.grab()
    return (after.width, after.height) != (before.width, before.height) or after.difference(before) > 0.02


def open_panel(j, window):
    """Recording › Start Live Capture…: the live-source panel."""
    menu = recording_menu(window)
    j.choose(menu, LIVE, count=len(RECORDING_MENU), what="Start Live Capture…")
    panel = j.wait_window("^Start Live Capture$", timeout=30)
    j.expect_painted(panel, "the live-source panel")
    return panel


def go_live(j, panel, what):
    """Return checks the stream ("Check Feed"), and once the check passed the same button reads "Go
    Live"; while the check runs, Return does nothing."""
    def handed_over():
        if not panel.exists():
            return True
        # A camera that takes its password only as a Basic login over rtsp:// is asked about.
        asked = j.windows(r"^Send the password readable\?$")
        if asked:
            asked[0].activate()
            j.screenshot("live-source-basic-login-question")
            j.key("alt+s")  # Send Anyway
            return False
        panel.activate()
        j.key("Return")
        return not panel.exists()
    wait_until(handed_over, 60, f"the check of {what} to pass and the stream to go live", interval=2.0)


def steady_picture(j, window, what):
    """The window's picture once two grabs a moment apart agree (a face switched has been painted)."""
    def steady():
        first = window.grab()
        j.settle(0.3)
        return first if window.grab().difference(first) < 0.005 else None
    return wait_until(steady, 10, what)


def start_capture(j, window, project, address=None, shot=None):
    """Recording › Start Live Capture…, the source chosen in the panel (the camera, or the stream at
    address typed on its Stream Link face), Start, and the project named in the save panel. A window
    that shows a video starts the capture in a new project window."""
    before = j.window_ids()
    panel = open_panel(j, window)
    # The panel opens on the face used last: the camera's is chosen first either way.
    switch_mode(j, panel, "camera")
    if address:
        switch_mode(j, panel, "stream")
        j.key("ctrl+a")  # the address field has the focus; the last address may fill it
        j.type_text(address)
    if shot:
        j.doc_shot(shot, panel)
    panel.activate()
    j.key("Return")  # the camera starts at once; a stream's address is checked first ("Check Feed")
    if address:
        go_live(j, panel, address)
    j.wait_window_gone(panel, timeout=30)
    save = j.wait_window("^Save Project$")
    j.answer_panel(save, project, before)


def capture_while_tagging(j, movie, package, title, tag_keys, shows=lambda picture: picture.painted(),
                          review=True, before_stop=None):
    """The capture just started grows into movie; the player shows it live (shows: whether a picture of
    the player pane is the source's) while the tag window tags it (tag_keys: the tag buttons' keys);
    with review, a step back leaves the live edge and Go to Live returns to it; before_stop(window), when
    given, runs its own steps next (it returns what the message the saved capture then shows is about,
    or None). Stop keeps the movie as the video of the saved project with its tags. Returns the project
    window."""
    with j.step(f"{title}: the movie grows beside the project"):
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 1.0, 60,
                   f"{movie.name} to grow while it is recorded", interval=0.5)
        window = ProjectWindow(j, j.wait_window(f"^{package.stem}"))

    with j.step(f"{title}: the player is live and the game is tagged as it is recorded"):
        window.activate()
        if len(window.tag_buttons()) != len(FACTORY_BUTTONS):  # a new window: its tag window first
            load_factory_tag_window(j, window)
            window.activate()
        pane = window.pane("player")
        wait_until(lambda: shows(j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50)), 20,
                   "the live player to show the source's picture")
        j.doc_shot(f"openbox-live-capture{'-' + title if title != 'camera' else ''}", window.window)
        for key in tag_keys:
            j.key(key)
            j.settle(1.0)

    if review:
        with j.step(f"{title}: a step back leaves the live edge; Go to Live returns to it"):
            j.key("ctrl+shift+Left")
            j.settle(1.0)
            menu = recording_menu(window)
            j.choose(menu, GO_TO_LIVE, count=len(RECORDING_MENU), what="Go to Live")
            j.settle(CAPTURE_SECONDS / 2)

    message = before_stop(window) if before_stop else None

    with j.step(f"{title}: Stop Live Capture keeps the movie as the saved project's video"):
        before = j.window_ids()
        menu = recording_menu(window)
        j.choose(menu, LIVE, count=len(RECORDING_MENU), what="Stop Live Capture")
        question = j.wait_new_window(before, "the question before stopping")
        question.activate()
        j.key("Return")  # Stop Capture
        if message:
            shown = j.wait_message([question.id, *before], message)
            j.screenshot(f"live-capture-{title}-message")
            shown.activate()
            j.key("Return")
        durations = wait_until(lambda: streams(j, movie), 60, f"{movie.name} to be finished", interval=0.5)
        check(durations["video"] > 3.0, f"the recording lasts {durations}")
        saved = j.wait_package(package, lambda p: p.get("sources") and len(p.get("tags", [])) >= len(tag_keys),
                               what="the recording and its tags in the project")
        check(saved["sources"][0]["video"] == movie.name, f"the project's video is {saved['sources']}")
        for tag in saved["tags"]:
            check(0 <= tag["start"] <= durations["video"] + 0.5,
                  f"the tag {tag['title']} starts at {tag['start']} in a recording of {durations['video']} s")
        if not message:  # the saved capture tells one notice, the message when there is one
            answer_busy_machine_notice(j, before, movie, title)
        j.screenshot(f"live-capture-{title}-saved")
    return window


def start_secret_service(j):
    """A Secret Service for the program, as a desktop session has one: a private D-Bus session with
    gnome-keyring and a throw-away keyring in the journey's home, both run as the program's user. The
    program finds it through DBUS_SESSION_BUS_ADDRESS; both end with the journey."""
    for program in ("dbus-daemon", "gnome-keyring-daemon"):
        check(shutil.which(program) is not None, f"{program} is missing (scripts/setup-deps installs it)")
    env = j.x_env()
    _, found = j.start_service([*j.user_command(), "dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               "session-bus", r"^(unix:\S+)", env=env)
    env["DBUS_SESSION_BUS_ADDRESS"] = found.group(1)
    keyring, _ = j.start_service([*j.user_command(), "gnome-keyring-daemon", "--foreground", "--unlock",
                                  "--components=secrets"], "keyring", env=env)
    keyring.stdin.write(b"journey\n")  # the throw-away keyring's password
    keyring.stdin.close()
    wait_until(lambda: (j.home / ".local/share/keyrings/login.keyring").exists(), 30, "the keyring to open")
    j.program_env["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]


def saved_feeds(j):
    """The saved feeds as the program keeps them in its settings (a JSON list in a data value), or None."""
    path = j.home / ".config/Zentu/Zentu.json"
    try:
        box = json.loads(path.read_text()).get("ZentuSavedStreamFeeds", {})
        return json.loads(base64.b64decode(box["data"])) if "data" in box else None
    except (OSError, ValueError):
        return None


def item_text_width(j, menu, index):
    """The width of the title of an open menu's index-th item (its first run of text, without the key)."""
    x, y, width, height = menu.geometry()
    centre = j.menu_items(menu)[index][1] - y
    image = j.grab_screen().crop(x, y, width, height)
    background = image.pixel(width - 3, centre)
    columns = sorted({column for row in range(centre - 5, centre + 6)
                      for a, b in lit_spans(image, row, 2, width - 2, background) for column in range(a, b)})
    check(columns, f"the menu's item {index} shows no text")
    end = columns[0]
    for column in columns:  # the words of a title lie closer than the title and its key
        if column - end > 12:
            break
        end = column
    return end - columns[0]


def saved_feed_with_login(j, window, games):
    """Saved Feeds › Add Feed keeps a network camera that asks for a login (the test server's, with
    Digest): the user name with the feed, the password in the Secret Service and nowhere on disk. The
    panel opened again opens on the feeds; the feed's check logs in with what was kept, and its capture
    ends with Recording › Stop Stream Recording."""
    with j.step("Saved Feeds: a network camera with a login is kept in the feed editor"):
        server, ready = j.start_service([SYSTEM_PYTHON, str(RTSP_SERVER), "--width", "640", "--height", "360",
                                         "--auth", "digest", "--user", "coach", "--password", "pitch-side"],
                                        "rtsp-login-server", r"READY (\d+)", timeout=30)
        address = f"rtsp://127.0.0.1:{ready.group(1)}/live"
        panel = open_panel(j, window)
        switch_mode(j, panel, "feeds")
        j.doc_shot("openbox-live-source-feeds-empty", panel)
        listed = panel.grab()
        j.click(*feed_links(j, panel)["add"])
        wait_until(lambda: face_changed(panel, listed), 10, "the feed editor")
        for field, text in enumerate(("Gate camera", address, "coach", "pitch-side")):
            if field:
                j.key("Tab")  # Name, Address, Username, Password
            j.type_text(text)
        j.doc_shot("openbox-live-source-feed-editor", panel)
        panel.activate()
        j.key("Return")  # Save Feed
        feeds = wait_until(lambda: saved_feeds(j), 10, "the saved feed in the settings")
        check([(feed["name"], feed["username"]) for feed in feeds] == [("Gate camera", "coach")],
              f"the saved feeds are {feeds}")
        check("pitch-side" not in json.dumps(feeds), "the feed's password is kept with the feed")
        on_disk = b"".join(path.read_bytes() for path in j.home.rglob("*") if path.is_file()
                           and "keyrings" not in path.parts and path.stat().st_size < 5_000_000)
        check(b"pitch-side" not in on_disk, "the feed's password lies in the home folder in the clear")
        j.doc_shot("openbox-live-source-feeds", panel)
        panel.activate()
        j.key("Escape")  # closed without a capture
        j.wait_window_gone(panel)

    with j.step("Saved Feeds: the kept login passes the feed's check, and the feed is recorded"):
        before = j.window_ids()
        panel = open_panel(j, window)
        check(panel_toggle(j, panel)[1] == "feeds", "the panel did not open on the Saved Feeds face")
        live_panel_steps.double_click_feed(j, panel)  # Check Feed of the feed listed first
        go_live(j, panel, "the saved feed")
        save = j.wait_window("^Save Project$")
        j.answer_panel(save, games / "Second Half", before)
        movie = games / "Second Half.mov"
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 2.0, 60,
                   f"{movie.name} to grow while it is recorded", interval=0.5)
        recording = ProjectWindow(j, j.wait_window("^Second Half"))
        menu = recording_menu(recording)
        j.drawn_menu_items(menu, len(RECORDING_MENU), "the Recording menu")
        # "Stop Stream Recording" is wider than the "Pause Live Capture" under it ("Stop Live Capture" is not).
        check(item_text_width(j, menu, LIVE) > item_text_width(j, menu, LIVE + 1) + 10,
              "the Recording menu does not offer Stop Stream Recording")
        j.doc_shot("openbox-live-capture-stop-stream-menu")
        before = j.window_ids()
        j.choose(menu, LIVE, count=len(RECORDING_MENU), what="Stop Stream Recording")
        question = j.wait_new_window(before, "the question before stopping")
        question.activate()
        j.key("Return")  # Stop Capture
        durations = wait_until(lambda: streams(j, movie), 60, f"{movie.name} to be finished", interval=0.5)
        check(durations["video"] > 2.0, f"the recording from the saved feed lasts {durations}")
        answer_busy_machine_notice(j, before, movie, "saved-feed")
    j.stop_service(server)


def start_hls_encoder(j, folder, colour, name, moving=False, listed=6):
    """ffmpeg writing a live HLS stream into folder: a picture of one colour (moving: with a test card
    that crosses it) and a tone, in one-second segments, the list holding the last `listed`."""
    picture = f"color=c={colour}:size=640x360:rate=25"
    if moving:
        picture += "[ground];testsrc=size=96x96:rate=25[card];[ground][card]overlay=x='mod(t*160,544)':y=132"
    encoder, _ = j.start_service(
        ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
         picture, "-re", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25",
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k", "-f", "hls", "-hls_time", "1",
         "-hls_list_size", str(listed), "-hls_flags", "delete_segments", str(folder / "index.m3u8")], name)
    return encoder


def green(shot):
    """Whether most of a grab is the green of the HLS encoders' pictures."""
    return shot.share_of(lambda p: p[1] > 90 and p[1] > p[0] + 40 and p[1] > p[2] + 40, step=6) > 0.2


def picture_moves(j, pane, shows):
    """The live player's picture, when it shows what shows() looks for and moves: a second grab a moment
    later differs (the test card crossed); else None."""
    def picture():
        return j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50)
    first = picture()
    if not shows(first):
        return None
    j.settle(0.6)
    second = picture()
    return second if shows(second) and second.difference(first) > 0.002 else None


def record_a_faulty_stream(j, app, window, games):
    """A live HLS stream whose playlist states a target duration of 300 s and, during the capture, lists
    one one-second segment as lasting 600 s: the program records on through it and after it, tells a bad
    stream, not a slow link, and its live picture goes on moving, also after Go to Live."""
    with j.step("Start Live Capture: an HLS stream whose list will hold an absurd duration"):
        faulty = j.root / "hls-faulty"
        faulty.mkdir()
        # A green picture a test card crosses this time, with sound (so the segments themselves are
        # recorded), in one-second segments; its list holds the last 30, so that the faulty one stays
        # listed (and told) for half a minute, as long as a busy machine may take to see the badge.
        encoder = start_hls_encoder(j, faulty, "0x15803d", "faulty-encoder", moving=True, listed=30)
        web, ready = j.start_service([SYSTEM_PYTHON, "-u", str(STREAM_SERVER), str(faulty)], "faulty-server",
                                     r"PORT (\d+)")
        port = ready.group(1)
        urllib.request.urlopen(f"http://127.0.0.1:{port}/_/target/300", timeout=5).read()
        wait_until(lambda: len(list(faulty.glob("*.ts"))) >= 3, 30, "the faulty stream's first segments")
        start_capture(j, window, games / "Night Game", address=f"http://127.0.0.1:{port}/index.m3u8")
    movie = games / "Night Game.mov"
    package = games / "Night Game.zentu"

    with j.step("the absurd duration: recorded on, told as a bad stream, not a slow link"):
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > 2.0, 60,
                   f"{movie.name} to grow while it is recorded", interval=0.5)
        night = ProjectWindow(j, j.wait_window(f"^{package.stem}"))
        night.activate()
        # The link badge under the LIVE badge, in amber: "BAD STREAM • FAULTY PLAYLIST". Looked for
        # first: the badge tells the fault for a while, and a busy machine's grabs and reads are slow.
        pane = night.pane("player")

        def badge_shown():
            corner = j.grab_screen().crop(pane.x + pane.width // 2, pane.y, pane.width // 2, pane.height // 3)
            return corner.share_of(lambda p: p[0] > 200 and 120 < p[1] < 215 and p[2] < 100, step=2) > 0.002
        before = app.log()
        urllib.request.urlopen(f"http://127.0.0.1:{port}/_/absurd-now/600", timeout=5).read()
        # Amber is also the colour of "COMPUTER TOO SLOW", which a busy machine may show first: the
        # badge is judged once the program has logged the faulty list.
        def faulty_logged():
            return "s long (target 300 s) — a fault of the stream itself, not of the link" in app.log()
        wait_until(lambda: faulty_logged() and badge_shown(), 30, "the link badge to tell the bad stream")
        j.screenshot("live-capture-bad-stream")
        marked = streams(j, movie)["video"]
        wait_until(lambda: (streams(j, movie) or {}).get("video", 0) > marked + 8.0, 60,
                   "the recording to go on past the faulty segment", interval=0.5)
        j.screenshot("live-capture-bad-stream-recorded-on")
        since = app.log()[len(before):]
        check("indicator: warning up" not in since, "the faulty list was told as a slow link")
        check("arrived but read as nothing" not in since, "segments after the faulty one were lost")

    with j.step("the absurd duration: the live picture moves on past it, and after Go to Live"):
        wait_until(lambda: picture_moves(j, pane, green), 20, "the live picture to move past the faulty segment",
                   interval=0.5)
        menu = recording_menu(night)
        j.choose(menu, GO_TO_LIVE, count=len(RECORDING_MENU), what="Go to Live")
        j.settle(1.0)
        for _ in range(3):
            wait_until(lambda: picture_moves(j, pane, green), 20, "the live picture to move after Go to Live",
                       interval=0.5)
            j.settle(1.0)
        j.screenshot("live-capture-bad-stream-go-to-live")
        if "found no picture at the live edge" in app.log()[len(before):]:
            # A starved program may not decode a picture at the live edge in time, and says so; the
            # coach asks once more, and that jump lands.
            asked = len(app.log())
            menu = recording_menu(night)
            j.choose(menu, GO_TO_LIVE, count=len(RECORDING_MENU), what="Go to Live, again")
            told = wait_until(lambda: re.search(r"Go to Live (closed|— the jump found no picture)",
                                                app.log()[asked:]), 30, "the second Go to Live to end")
            check("closed" in told.group(1), "Go to Live found no picture at the live edge, twice")

    with j.step("the faulty stream: Stop Live Capture keeps the whole movie"):
        before = j.window_ids()
        menu = recording_menu(night)
        j.choose(menu, LIVE, count=len(RECORDING_MENU), what="Stop Live Capture")
        question = j.wait_new_window(before, "the question before stopping")
        question.activate()
        j.key("Return")  # Stop Capture
        durations = wait_until(lambda: streams(j, movie), 60, f"{movie.name} to be finished", interval=0.5)
        check(durations["video"] > marked + 8.0, f"the recording lasts {durations}")
        saved = j.wait_package(package, lambda p: p.get("sources"), what="the recording in the project")
        check(saved["sources"][0]["video"] == movie.name, f"the project's video is {saved['sources']}")
        answer_busy_machine_notice(j, before, movie, "bad-stream")
    j.stop_service(web)
    j.stop_service(encoder)


def record_hls_streams(j, app, window, games):
    """A live HLS stream (ffmpeg's, with sound, served on 127.0.0.1) recorded and tagged while its server
    goes away for 20 s, then a stream whose list holds one absurd duration."""
    with j.step("Start Live Capture: a live HLS stream's address on the Stream Link face"):
        # ffmpeg writes a live stream of one-second segments (a still blue picture and a tone), served
        # over http on a port of its own, to which the server returns after the outage below.
        hls = j.root / "hls"
        hls.mkdir()
        encoders = [start_hls_encoder(j, hls, "0x1e40af", "hls-encoder")]
        port = free_port()
        servers = [hls_server(j, hls, port)]
        wait_until(lambda: len(list(hls.glob("*.ts"))) >= 3, 30, "the live HLS stream's first segments")
        start_capture(j, window, games / "Evening Game", address=f"http://127.0.0.1:{port}/index.m3u8")
    evening = games / "Evening Game.mov"

    def blue(picture):
        return picture.share_of(lambda p: p[2] > 120 and p[2] > p[0] + 60 and p[2] > p[1] + 40, step=6) > 0.2

    def outage(capture_window):
        """The stream's server goes away for 20 s in the middle of the game, then comes back."""
        pane = capture_window.pane("player")
        with j.step("an HLS outage: the capture waits for the stream on the link badge and records on"):
            recorded = streams(j, evening)["video"]
            j.stop_service(servers[0])
            gone = time.monotonic()
            wait_until(lambda: link_warning_shown(j, pane), 45, "the link badge to say the capture waits")
            j.screenshot("hls-outage-waiting")
            check(app.running(), "the program ended during the outage")
            wait_until(lambda: (streams(j, evening) or {}).get("video", 0) > recorded + 5, 60,
                       "the recording to go on while the stream is away", interval=1.0)
            # Once the watchdog gave up on the stream, its last picture no longer stands in the player.
            wait_until(lambda: not blue(j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50)), 30,
                       "the stalled stream's picture to leave the player")
            j.screenshot("hls-outage-recovering")
            j.settle(max(0.0, 20.0 - (time.monotonic() - gone)))
            servers[0] = hls_server(j, hls, port)
        with j.step("the HLS stream back: the capture records it again"):
            wait_until(lambda: blue(j.grab_screen().crop(pane.x, pane.y, pane.width, pane.height - 50)), 90,
                       "the stream's picture back in the live player", interval=1.0)
            j.screenshot("hls-outage-back")
            check(app.running(), "the program ended when the stream came back")
            j.settle(CAPTURE_SECONDS / 2)
        encoder_restarts(j, hls, encoders, pane)
        return "what the capture lacks"

    capture_while_tagging(j, evening, games / "Evening Game.zentu", "hls", ["g", "s"], shows=blue,
                          review=False, before_stop=outage)
    with j.step("the HLS capture after its outage: its sound is as long as its picture"):
        durations = streams(j, evening)
        check("audio" in durations, f"{evening.name} has no sound: {durations}")
        check(abs(durations["audio"] - durations["video"]) < 1.0,
              f"{evening.name}: sound and picture differ in length: {durations}")
        check(durations["video"] > 30.0, f"{evening.name} lacks the time of the outage: {durations}")
    j.stop_service(servers[0])
    j.stop_service(encoders[0])

    record_a_faulty_stream(j, app, window, games)


def encoder_restarts(j, hls, encoders, pane):
    """The stream's encoder restarts during the capture: the new one numbers its segments and counts its
    time from 0 again, with a green picture a test card crosses. The live player follows it: it shows
    the new picture, moving."""
    with j.step("the HLS encoder restarts: its time goes back, and the live picture moves on"):
        j.stop_service(encoders[0])
        encoders[0] = start_hls_encoder(j, hls, "0x15803d", "hls-encoder-restarted", moving=True)

        def moving():
            return picture_moves(j, pane, green)
        wait_until(moving, 60, "the restarted stream's picture to move in the live player", interval=0.5)
        j.screenshot("hls-encoder-restarted")
        j.settle(3.0)
        wait_until(moving, 20, "the restarted stream's picture to go on moving", interval=0.5)


def picture_rect(window):
    """Where the player shows the stand-in camera's picture: fitted above the control band."""
    pane = window.pane("player")
    height = pane.height - CONTROL_BAND
    if pane.width / height >= CAMERA_ASPECT:
        width = round(height * CAMERA_ASPECT)
        return Rect(pane.x + (pane.width - width) // 2, pane.y, width, height)
    shown = round(pane.width / CAMERA_ASPECT)
    return Rect(pane.x, pane.y + (height - shown) // 2, pane.width, shown)


def camera_bars(picture):
    """Whether a grab of the picture shows the stand-in camera's bright colour bars, not the empty pane."""
    return picture.share_of(lambda p: max(p) > 150, step=6) > 0.5


def stamp_size(picture):
    """The size at which a picture shown as picture (an Image) and the movie's are compared: as shown, but
    never larger than the camera's own 640 x 480."""
    scale = min(1.0, picture.width / CAMERA_SIZE[0], picture.height / CAMERA_SIZE[1])
    return round(CAMERA_SIZE[0] * scale), round(CAMERA_SIZE[1] * scale)


def grey_by_ffmpeg(source, size, crop, rate=None):
    """The grey pixels, row by row, of crop = (x, y, width, height) of each picture ffmpeg reads from source
    scaled to size (rate: pictures a second)."""
    x, y, width, height = crop
    chain = (f"fps={rate}," if rate else "") + f"scale={size[0]}:{size[1]}:flags=area,crop={width}:{height}:{x}:{y}"
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", str(source), "-an", "-vf", chain, "-f", "rawvideo",
                             "-pix_fmt", "gray", "-"], capture_output=True, timeout=helper_timeout(120))
    count = width * height
    frames = [result.stdout[i:i + count] for i in range(0, len(result.stdout) - count + 1, count)]
    check(frames, f"ffmpeg read no picture from {source.name}: {result.stderr.decode(errors='replace')}")
    return frames


def normalised(pixels):
    """pixels set to mean 0 and spread 1: the player's and ffmpeg's conversions from YUV differ a little in
    level and range."""
    mean = sum(pixels) / len(pixels)
    spread = (sum((value - mean) ** 2 for value in pixels) / len(pixels)) ** 0.5 or 1.0
    return [(value - mean) / spread for value in pixels]


def distance_of(stamp, other):
    return sum(map(abs, map(operator.sub, stamp, other))) / len(stamp)


class MovieStamps:
    """The frame stamps of the movie's pictures, (seconds, stamp) at the camera's rate, read by ffmpeg from
    the file (also while it grows: up to its last fragment), at the size of the pictures they are to be
    matched with. The stamp's edge is left out, so that a grab from the screen can be matched a pixel or
    two off: the player may place its picture a pixel away from where the pane's size puts it."""

    def __init__(self, movie, size):
        self.size = size
        self.width = round(STAMP[0] * size[0] / CAMERA_SIZE[0]) - 2 * STAMP_SLACK
        self.height = round(STAMP[1] * size[1] / CAMERA_SIZE[1]) - 2 * STAMP_SLACK
        crop = (STAMP_SLACK, STAMP_SLACK, self.width, self.height)
        self.stamps = [(round(index / CAMERA_RATE, 3), normalised(frame))
                       for index, frame in enumerate(grey_by_ffmpeg(movie, size, crop, rate=CAMERA_RATE))]

    def distances(self, j, image, name):
        """{seconds: the mean distance of the stamp of image, a picture grabbed from the screen (kept among
        the artifacts as name.png), to the movie's picture at that time}."""
        path = j.artifacts / f"{name}.png"
        path.write_bytes(image.png(level=1))
        side = self.width + 2 * STAMP_SLACK, self.height + 2 * STAMP_SLACK
        grey = grey_by_ffmpeg(path, self.size, (0, 0, *side))[0]

        def shifted(dx, dy):
            return normalised([grey[(y + dy) * side[0] + x + dx]
                               for y in range(self.height) for x in range(self.width)])

        reach = range(2 * STAMP_SLACK + 1)
        shifts = [shifted(dx, dy) for dy in reach for dx in reach]
        # The shift that lines the grab up best with any of the movie's pictures, found on a few of them.
        sample = self.stamps[::5]
        stamp = min(shifts, key=lambda candidate: min(distance_of(candidate, other) for _, other in sample))
        return {seconds: distance_of(stamp, other) for seconds, other in self.stamps}


def answer_busy_machine_notice(j, before, movie, title, since=0):
    """After Stop: a machine too busy to keep up with the recording (pictures the encoder could not take,
    a source that stood still) is told what the saved movie lacks, with one button; a free machine is
    told nothing. The program logs the notice ("notice:") in the step that logs the movie saved, so it is
    looked for once the log says so, and waited for where it is told, however late a busy machine
    shows it. before: the windows before Stop; since: where in the program's log this capture began."""
    running = [app for app in reversed(j.apps) if app.running()]
    check(running, "the program ended after Stop")
    app = running[0]
    saved = f"saved {movie}"
    wait_until(lambda: saved in app.log()[since:], 60, f"{movie.name} to be saved")
    log = app.log()[since:]
    if "[Zentu.Live] notice:" not in log[log.index(saved):]:
        return
    check(busy_factor() > 1.0, f"a capture on a free machine is told that {movie.name} lacks part of the game")
    notice = wait_until(lambda: [w for w in j.new_dialogs(before) if w.name() == "Live Capture Saved"], 30,
                        "what the capture left out")[-1]
    j.screenshot(f"live-capture-{title}-busy-machine-notice")
    notice.activate()
    j.key("Return")
    j.wait_window_gone(notice)


def pictures_left_out(j):
    """The recording diagnostic log's first line about pictures the encoder could not take in time (a
    machine too slow for the capture, which the badge tells as "COMPUTER TOO SLOW"), else None."""
    diagnostics = j.home / "Videos" / "Zentu" / ".last-recording.log"
    text = diagnostics.read_text(errors="replace") if diagnostics.exists() else ""
    found = re.search(r"encoder busy at edge [^\n]*", text)
    return found.group(0) if found else None


def paused_review_shows_the_recording(j, app, movie, title):
    """Steps while the capture runs: a click on the timeline leaves the live edge for a paused review
    that shows the recording's picture at the moment the program says it went to; a jump back 1.5 s
    from there shows the recording's picture 1.5 s earlier. Each picture is found in the file, read by
    ffmpeg, by the stamp the stand-in camera writes on each of its pictures.

    Until a seek has shown its picture the player shows the one it had (after the click, whatever its
    review player held; after the jump, the click's), and a busy machine can leave that standing still
    for seconds. So the click's picture is taken once the program logs where the review stands, and
    the jump's once a still picture of the camera from another moment shows. A capture that left pictures
    out (a machine too slow for it) has no moment in common with its review, and may hold one picture over
    both moments: there the jump is only to go back."""
    def steps(window):
        with j.step(f"{title}: a paused review seek shows the recording's picture at that time"):
            window.activate()
            timeline = window.pane("timeline")
            track_left = timeline.x + 121
            ruler_y = timeline.y + PANE_BAR_HEIGHT + RULER_HEIGHT // 2
            rect = picture_rect(window)

            # Still for as long as a busy machine may take to show a seek's picture, and the camera's:
            # where a starved capture rebuilds its session, or moves the review on to the live-review
            # playlist, the pane stands empty for a moment between the two.
            def steady():
                first = j.grab_screen().crop(rect.x, rect.y, rect.width, rect.height)
                j.let_program_act(0.4)
                second = j.grab_screen().crop(rect.x, rect.y, rect.width, rect.height)
                still = second.difference(first) < 0.002
                return second if still and camera_bars(second) else None

            logged = len(app.log())
            j.click(track_left + int((timeline.right - track_left) * 0.4), ruler_y)
            shows = wait_until(lambda: re.search(r"left the live edge: the review shows ([0-9.]+) s",
                                                 app.log()[logged:]), 30, "the review to show the clicked moment")
            clicked = float(shows.group(1))
            first = wait_until(steady, 15, "the paused review picture")
            j.screenshot(f"live-capture-{title}-paused-review-click")  # the ruler's time box: the playhead's
            stamps = MovieStamps(movie, stamp_size(first))
            to_first = stamps.distances(j, first, f"paused-review-{title}-first")
            at_first = min(to_first, key=to_first.get)
            # The movie holds its last picture where it left pictures out, while the review's own encoder
            # left out others: a moment of the one is then not the same moment of the other, and a
            # picture of the review need not be in the movie at all.
            left_out = pictures_left_out(j)
            if left_out:
                print(f"journey {j.name}: the capture left pictures out ({left_out}): the review's "
                      f"pictures are not looked up in the movie", flush=True)
            else:
                check(abs(at_first - clicked) <= 0.4,
                      f"the review at {clicked:.2f} s shows the recording at {at_first:.2f} s")
            j.key("ctrl+shift+Left")  # Video › Jump Back 1.5s

            # A starved player may stand a moment on a picture short of the one it seeks (still for the
            # 0.4 s of steady()): the jump is looked at again until it shows the moment 1.5 s back,
            # and where it never does, the last moment it showed is told.
            shown_after_jump = []

            def jumped():
                picture = steady()
                if picture is None:
                    return None
                to = stamps.distances(j, picture, f"paused-review-{title}-after-jump")
                at = min(to, key=to.get)
                if abs(at - at_first) <= 0.5:
                    return None
                shown_after_jump.append(at)
                if not (left_out or pictures_left_out(j)) and abs((at_first - at) - 1.5) > 0.4:
                    return None
                return picture, to, at

            def back_to_live():
                menu = recording_menu(window)
                j.choose(menu, GO_TO_LIVE, count=len(RECORDING_MENU), what="Go to Live")

            try:
                second, to_second, at_second = wait_until(jumped, 30, "the picture after the jump back")
            except JourneyFailed as error:
                if shown_after_jump and not (left_out or pictures_left_out(j)):
                    raise JourneyFailed(f"the jump back 1.5 s shows the recording at {shown_after_jump[-1]:.2f} s "
                                        f"after {at_first:.2f} s") from error
                # Where the movie left out the pictures between the two moments it holds one picture
                # over both, and the review may show that one again.
                if not str(error).startswith("timed out") or not (left_out or pictures_left_out(j)):
                    raise
                print(f"journey {j.name}: the jump back shows the picture the click showed", flush=True)
                back_to_live()
                return
            j.screenshot(f"live-capture-{title}-paused-review-seek")
            (j.artifacts / f"paused-review-{title}.txt").write_text("".join(
                f"{seconds:6.3f} s  review {to_first[seconds]:6.3f}  after the jump {to_second[seconds]:6.3f}\n"
                for seconds in sorted(to_first)))
            if left_out or pictures_left_out(j):
                # Only a picture the movie holds has a moment in it to compare.
                if stamp_matches(to_second):
                    check(at_second < at_first,
                          f"the jump back 1.5 s went from {at_first:.2f} s to {at_second:.2f} s")
                back_to_live()
                return
            check(abs((at_first - at_second) - 1.5) <= 0.4,
                  f"the jump back 1.5 s shows the recording at {at_second:.2f} s after {at_first:.2f} s")
            # Each picture is the recording's own: its stamp matches one of the movie's pictures far
            # better than most, and the two pictures' stamps are told apart.
            for name, to in (("review", to_first), ("after the jump", to_second)):
                check(stamp_matches(to), f"the {name} picture's stamp matches none of the movie's pictures "
                                         f"({min(to.values()):.3f}, typically {typical_distance(to):.3f})")
            check(to_first[at_first] < 0.9 * to_first[at_second] and
                  to_second[at_second] < 0.9 * to_second[at_first],
                  f"the pictures at {at_first:.2f} s and {at_second:.2f} s are not told apart")
            back_to_live()
    return steps


def typical_distance(distances):
    """The median of a grab's distances to the movie's pictures (as MovieStamps.distances gives them)."""
    return sorted(distances.values())[len(distances) // 2]


def stamp_matches(distances):
    """Whether the grab's stamp is one of the movie's: its nearest picture far nearer than most."""
    return min(distances.values()) < STAMP_MATCH * typical_distance(distances)


def asked_beside_a_video_and_cancelled(j, window):
    """Start Live Capture from a window that holds a video asks for the source in a new project window
    that carries the window's tag window; cancelling the panel leaves that new window open with the tag
    window's buttons. It is closed again without saving, so the journey goes on with the one window."""
    with j.step("a capture asked for beside a video and cancelled: its new window stays with the tag window"):
        before = j.window_ids()
        panel = open_panel(j, window)
        opened = wait_until(lambda: [w for w in j.windows("^Untitled") if w.id not in before], 30,
                            "a new untitled window for the capture")[-1]
        panel.activate()
        j.key("Escape")
        j.wait_window_gone(panel)
        j.let_program_act(1.0)  # a window that went with the panel would be gone by now
        check(opened.exists(), "the window opened for the capture closed when its panel was cancelled")
        opened = ProjectWindow(j, opened)
        opened.activate()
        wait_until(lambda: len(opened.tag_buttons()) == len(FACTORY_BUTTONS), 10,
                   "the tag window's buttons in the new window")
        j.screenshot("live-capture-beside-a-video-cancelled")

        before = j.window_ids()
        j.key("alt+F4")  # openbox closes the focused window
        # The carried tag window is a change of its project: the window asks first; Don't Save.
        question = j.wait_new_window(before, "the question about the new window's unsaved changes")
        j.click(*j.dialog_buttons(question)[1])
        j.wait_window_gone(opened.window)


def tags_on_timeline(j, window, package, movie, title):
    """The project's tags are boxes on the timeline where the saved project puts them in the movie."""
    project = j.dump(package)
    length = (streams(j, movie) or {}).get("video", 0)
    check(length > 0, f"{movie.name} cannot be read")
    tags = [(tag["start"] / length, tag["end"] / length) for tag in project["tags"]]

    def boxes():
        """(first, last) of each box in the rows, as shares of the row's width. A row's own colour is
        its label's; a box, darker, may reach the row's end."""
        image = j.grab_screen()
        spans = []
        for label, row in window.rows("timeline"):
            background = image.pixel(label.x + 3, label.y + label.height // 2)
            line = row.y + 4
            pixels = [image.pixel(x, line) for x in range(row.x, row.right)]
            lit = [distance(pixel, background) > 30 for pixel in pixels]
            for first, last in runs(lit, gap=1):
                if last - first < 3:
                    continue
                spans.append((first / row.width, (last + 1) / row.width))
                # A box that starts over an earlier one of the row shows no gap before it: its
                # darker edge is where the colour changes inside the run.
                spans.extend((x / row.width, (last + 1) / row.width) for x in range(first + 2, last - 2)
                             if distance(pixels[x], pixels[x - 1]) > 30)
        return spans

    def laid_out():
        # Tags of one row that overlap (presses within one tag's lead) hide one another's ends: a
        # later box covers the end of an earlier one. Each tag starts where a box starts and ends
        # where one (its own, or the box over it) ends.
        spans = boxes()
        missing = [tag for tag in tags
                   if not (any(abs(tag[0] - span[0]) < 0.03 for span in spans) and
                           any(abs(min(tag[1], 1.0) - span[1]) < 0.03 for span in spans))]
        return None if missing or not spans else spans
    spans = wait_until(laid_out, 10, f"the tags of {package.stem} laid out on the timeline as in the movie")
    return spans


def run(j):
    check(shutil.which("ffprobe") is not None, "ffprobe is missing (scripts/setup-deps installs ffmpeg)")
    games = j.home / "Games"
    games.mkdir()
    package = games / "Cup Final.zentu"
    movie = games / "Cup Final.mov"
    j.program_env["ZENTU_CAPTURE_STAND_INS"] = "1"
    start_secret_service(j)
    app = start_first_time(j)
    window = ProjectWindow(j, j.wait_window("^Untitled"))

    with j.step("the factory tag window in the untitled window"):
        load_factory_tag_window(j, window)
    live_panel_steps.toggle_and_quality_menu(j, window)

    with j.step("Start Live Capture: the stand-in camera, the project named"):
        start_capture(j, window, games / "Cup Final", shot="openbox-live-source-panel")
    window = capture_while_tagging(j, movie, package, "camera", ["g", "s"],  # Goal, Shot
                                   before_stop=paused_review_shows_the_recording(j, app, movie, "camera"))

    with j.step("camera: the tags are on the timeline right after Stop"):
        tags_on_timeline(j, window, package, movie, "camera")
        j.screenshot("live-capture-camera-tags-after-stop")
    asked_beside_a_video_and_cancelled(j, window)

    with j.step("Start Live Capture: the network camera's address on the Stream Link face"):
        # The camera takes its login only as Basic over plain rtsp://: the panel asks before sending it.
        server, ready = j.start_service([SYSTEM_PYTHON, str(RTSP_SERVER), "--width", "640", "--height", "360",
                                         "--auth", "basic", "--user", "coach", "--password", "pitch"],
                                        "rtsp-server", r"READY (\d+)", timeout=30)
        start_capture(j, window, games / "Away Game",
                      address=f"rtsp://coach:pitch@127.0.0.1:{ready.group(1)}/live",
                      shot="openbox-live-source-stream")
        check(any("basic-login-question" in shot.name for shot in j.artifacts.glob("*.png")),
              "the panel did not ask before sending a Basic login over rtsp://")
    # The server's picture: a white ball on green.
    capture_while_tagging(j, games / "Away Game.mov", games / "Away Game.zentu", "rtsp", ["g", "s"],
                          shows=lambda picture: picture.share_of(lambda p: p[1] > 90 and p[1] > p[0] + 40
                                                                 and p[1] > p[2] + 40, step=6) > 0.2)
    j.stop_service(server)

    saved_feed_with_login(j, window, games)
    live_panel_steps.delete_asks_first(j, window)


if __name__ == "__main__":
    Journey.main("live_capture", run)
