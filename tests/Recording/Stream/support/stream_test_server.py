#!/usr/bin/env python3
"""A local HTTP server for the stream tests: serves a folder (with byte ranges) like
`python3 -m http.server`, plus scripted answers under /_/ for the faults a stream meets.

    stream_test_server.py FOLDER [PORT] [--tls CERT KEY] [--absurd-after SECONDS]
        prints "PORT <n>" once it listens on 127.0.0.1 (on PORT when given: a server started again
        after an outage); with --tls, over https; with --absurd-after, the first segment a playlist
        lists for the first time after that many seconds is, from then on, listed by every playlist
        as lasting 1e308 seconds (a faulty live list: no reader ever saw it listed otherwise)

/_/status/<code>       answers with that status and a short body
/_/stall               sends headers and 10 bytes, then nothing for 60 s
/_/silent              sends headers, then nothing for 60 s
/_/slow/<rate>         sends about <rate> bytes a second
/_/reset               promises 1000 bytes, sends 10, then resets the connection
/_/big/<n>             sends n bytes without a length (until the connection closes)
/_/biglen/<n>          announces a Content-Length of n and sends it
/_/gzip/<n>[/<head>]   a gzip-compressed answer (Content-Encoding: gzip) that unpacks to n bytes:
                       the text <head> (a playlist's first line when "list"), then blanks
/_/redirect/<n>        redirects n times, then lands on /_/status/200
/_/to?<address>        redirects to the address given after "?"
/_/host                answers with the Host header it got
/_/range-ignored       answers 200 with the whole body whatever the Range asks
/_/outage/<seconds>    from now on, for that long, every request for a file is read and its connection
                       reset before a byte of the answer (a server that resets each connection at its
                       first byte)
/_/headers             answers with the request's headers, one per line
/_/trickle/<ms>/<s>    sends a playlist's first lines one byte every <ms> milliseconds, never ending
                       (for <s> seconds, 30 when not given)
/_/trickle-lists/<s>   from now on, for <s> seconds, every .m3u8 file is sent one byte every 2 s
/_/trickle-repeats/<n> from now on, each .m3u8 file is served n times, and later one byte every
                       0.5 s (for 30 s)
/_/absurd-now[/<s>]    as --absurd-after, from now: the next segment to be listed is the faulty one
                       (listed as lasting <s> seconds instead, when given)
/_/target/<s>          from now on, every playlist states a target duration of <s> seconds
/_/throttle/<rate>/<s>[/<prefix>]
                       from now on, for <s> seconds, every file that is not a playlist (only those
                       whose name starts with <prefix>, when given) is sent at about <rate> bytes a
                       second, whole (a slow link; at a few bytes a second, a trickle)
/_/mute                takes the request and never answers (for 120 s at most)
/_/stale-every-other/<s>
                       from now on, every other read of a playlist or so (at random) is answered with
                       the playlist as it was <s> seconds before (two servers out of step behind one
                       address, one of them behind)
/_/stuck/<s>           from now on, for <s> seconds, every playlist is answered as it was at its first
                       read in that time (a live list that repeats itself), then as it is again
/_/slow-ranges/<rate>/<s>
                       from now on, for <s> seconds, every request with a Range header for a file
                       that is not a playlist is answered at about <rate> bytes a second
/_/ignore-ranges[/off] from now on, every file is answered whole (200), whatever its Range asks (a
                       server that does not do ranges); with /off, ranges are answered again
/_/in-turn/<name>      from now on, the reads of the file <name> are answered with the files
                       <name>.1, <name>.2, ... in turn, one a read, and then with the last of them;
                       any other file F, once <name>.<n> was served, with F.from-<k> for the highest
                       k up to n that has one (an encoder that rewrote F meanwhile)
/_/pause/<s>[/<name>]  an encoder that pauses for <s> seconds with its clock running: the playlist
                       <name> (index.m3u8 when not given) stands still as it is now, and afterwards
                       it goes on from there with what the encoder writes from the end of the pause
                       on, numbered on from the segments listed before (what it wrote meanwhile is
                       never listed); the segments listed now are served as they are now
/_/older/<n>/<s>       for <s> seconds, every playlist is answered as it stood <n> segments earlier (a
                       CDN edge behind its origin)
/_/failing/<code>/<s>[/segments]
                       for <s> seconds, every file and playlist (only the files that are not playlists,
                       with /segments) is answered with that status
/_/halt/<s>[/<name>]   an encoder whose input stalls for <s> seconds and whose clock stops with it (an
                       encoder that numbers its pictures): the playlist <name> (index.m3u8 when not
                       given) stands still as it is now, and afterwards goes on, in real time, with
                       what the encoder wrote from now on, <s> seconds late from then on: the time
                       stamps go on where they stopped; the segments it lists are served as they were
                       written, whether or not the encoder still has them
/_/refuse-ranges[/off] from now on, every request with a Range header for a file that is not a playlist
                       is answered 404, a plain request for it with the whole file (a server that does
                       not do ranges and says so badly); with /off, ranges are answered again
/_/older-frozen/<n>/<s>
                       for <s> seconds, every playlist is answered with the list as it stood <n>
                       segments before its newest now (a CDN edge that stopped updating that far
                       behind its origin)
/_/cdn                 from now on, the server keeps the bytes of every segment a playlist it serves lists
                       (the last 2000) and serves them once the encoder has deleted them (a CDN edge)
/_/keep                the next read of each playlist keeps the list it is answered with (a CDN edge that
                       stops updating there), unless one is kept already
/_/kept/<s>            for <s> seconds, every playlist is answered with the list kept for it
/_/renumber/<add>[/<name>]
                       from now on, the numbering of every playlist (only <name>, when given) is
                       raised by <add>, as though that many more segments had been listed before
Every request is logged to standard error as "<time> <method> <path> <range>", <time> the moment it
was read (seconds since the epoch, as time.time() tells them).

A server that leaves requests unanswered (a stalled edge, an overloaded origin):
/_/hang/<s>            from now on, for <s> seconds, every request for a file is read and never
                       answered, its connection held open until the client closes it (then as before:
                       a request read after the spell is answered, one read during it never is);
                       from then on, standard error tells "CONNECTIONS <open> HELD <held>" whenever
                       the number of open connections, or of those holding an unanswered request,
                       changes

Link faults on the server's own port, for a spell, then as before (loopback only; not with --tls).
Connections open when a spell begins are closed once idle (at once, or after the answer they are
sending), so that the client's next request needs a new connection:
/_/unreachable/<s>     for <s> seconds, connects to the port are never answered: the listening socket
                       is replaced by one whose accept queue is full (a connection of the server's own
                       that it never accepts), so the kernel leaves the client's SYNs unanswered and
                       its connect hangs, as over a link that is gone; no connection is ever made
/_/refusing/<s>        for <s> seconds, nothing listens on the port: connects are refused (the server's
                       host up, its server down); then the port is listened on again
"""
import os
import random
import socket
import struct
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

OUTAGE_UNTIL = [0.0]
TRICKLE_LISTS_UNTIL = [0.0]
THROTTLE = {"until": 0.0, "rate": 0, "prefix": ""}
REPEATS = {"allowed": None, "served": {}}
ABSURD = {"after": None, "segment": None, "listed": "1e308", "seen": set(), "lock": threading.Lock()}
TARGET = [None]
IN_TURN = {"name": None, "served": 0}
STUCK = {"until": 0.0, "lists": {}}
PAUSE = {"name": None, "until": 0.0, "frozen": None, "bytes": {}, "resumed_after": None, "lock": threading.Lock()}
OLDER = {"until": 0.0, "behind": 0, "history": {}}
FAILING = {"until": 0.0, "code": 503, "segments_only": False}
RENUMBER = {"add": 0, "name": None}
SLOW_RANGES = {"until": 0.0, "rate": 0}
HALT = {"name": None, "since": 0.0, "seconds": 0.0, "snapshots": [], "bytes": {}, "lock": threading.Lock()}
REFUSE_RANGES = [False]
KEEP = {"taking": False, "lists": {}, "until": 0.0}
CDN = {"on": False, "bytes": {}, "order": [], "lock": threading.Lock()}
IGNORE_RANGES = [False]
STALE = {"seconds": None, "chance": random.Random(76), "history": {}}
STARTED = time.time()


# --- A server that leaves requests unanswered (/_/hang) ---
HANG = {"until": 0.0, "open": 0, "held": 0, "told": False, "lock": threading.Lock()}


def hang_count(opened=0, held=0):
    with HANG["lock"]:
        HANG["open"] += opened
        HANG["held"] += held
        if HANG["told"]:
            sys.stderr.write("CONNECTIONS %d HELD %d\n" % (HANG["open"], HANG["held"]))
            sys.stderr.flush()


class HangingConnections:
    """Counts the open connections, and holds a request unanswered while a spell of /_/hang lasts."""

    def setup(self):
        super().setup()
        hang_count(opened=1)

    def finish(self):
        try:
            super().finish()
        finally:
            hang_count(opened=-1)

    def hangs(self, path):
        if path.startswith("/_/hang/"):
            HANG["until"] = time.time() + float(path.split("/")[3])
            HANG["told"] = True
            self.send_body(200, b"hanging")
            return True
        if path.startswith("/_/") or time.time() >= HANG["until"]:
            return False
        # Read and never answered: the connection is held until the client closes it (120 s at most).
        hang_count(held=1)
        try:
            self.connection.settimeout(1.0)
            ends = time.time() + 120
            while time.time() < ends:
                try:
                    if not self.connection.recv(4096):
                        break
                except socket.timeout:
                    continue
                except OSError:
                    break
        finally:
            hang_count(held=-1)
        self.close_connection = True
        return True


# --- Link faults on the server's own port (/_/unreachable, /_/refusing) ---
LINK = {"until": 0.0, "began": 0.0, "server": None, "resume": threading.Event(), "lock": threading.Lock(),
        "open": set()}


class LinkFaultConnections:
    """Keeps the open connections, so that a link fault closes them once idle."""

    def setup(self):
        super().setup()
        self.opened_at = time.time()
        self.busy = False
        with LINK["lock"]:
            LINK["open"].add(self)

    def finish(self):
        with LINK["lock"]:
            LINK["open"].discard(self)
        super().finish()

    def parse_request(self):
        self.busy = True  # a request was read: answered before the connection closes
        return super().parse_request()

    def handle_one_request(self):
        super().handle_one_request()
        self.busy = False
        # One opened before the spell carries no more requests while it lasts.
        if self.opened_at < LINK["began"] and time.time() < LINK["until"]:
            self.close_connection = True

    def link_fault(self, path):
        parts = path.split("/")
        if len(parts) < 4 or parts[2] not in ("unreachable", "refusing"):
            return False
        # Not kept for another request: the client's next one needs a connection made in the spell.
        self.send_body(200, parts[2].encode(), extra={"Connection": "close"})
        self.wfile.flush()
        self.close_connection = True
        threading.Thread(target=run_link_fault, args=(parts[2], float(parts[3])), daemon=True).start()
        return True


def listening_socket(port, backlog):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(backlog)
    return listener


def run_link_fault(kind, seconds):
    server = LINK["server"]
    port = server.server_address[1]
    server.shutdown()  # accepts no more; returns once its loop has stopped
    with LINK["lock"]:
        LINK["began"] = time.time()
        LINK["until"] = LINK["began"] + seconds
        idle = [handler for handler in LINK["open"] if not handler.busy]
    for handler in idle:
        try:
            handler.connection.shutdown(socket.SHUT_RD)  # its wait for the next request ends
        except OSError:
            pass
    server.socket.close()
    filler = None
    if kind == "unreachable":
        # Backlog 0 holds one connection; the server's own fills it and is never accepted.
        listener = listening_socket(port, 0)
        filler = socket.create_connection(("127.0.0.1", port))
    sys.stderr.write("LINK %s %g\n" % (kind, seconds))
    sys.stderr.flush()
    time.sleep(max(0.0, LINK["until"] - time.time()))
    if filler is not None:
        filler.close()
        listener.close()
    server.socket = listening_socket(port, server.request_queue_size)
    sys.stderr.write("LINK back\n")
    sys.stderr.flush()
    LINK["resume"].set()


class Handler(LinkFaultConnections, HangingConnections, SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def send_body(self, code, body, ctype="text/plain", extra=None):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def reset(self):
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()
        self.close_connection = True

    def do_GET(self):
        sys.stderr.write("%.3f %s %s %s\n" % (time.time(), self.command, self.path, self.headers.get("Range", "-")))
        sys.stderr.flush()
        path = urllib.parse.urlsplit(self.path).path
        if self.link_fault(path):
            return
        if self.hangs(path):
            return
        if path.startswith("/_/"):
            return self.scripted(path[3:])
        if time.time() < OUTAGE_UNTIL[0]:
            return self.reset()
        return self.serve_file()

    def scripted(self, path):
        parts = path.split("/")
        name, arg = parts[0], (parts[1] if len(parts) > 1 else "")
        if name == "status":
            code = int(arg)
            return self.send_body(code, b"status %d" % code)
        if name == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            time.sleep(60)
            return
        if name == "silent":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.flush()
            time.sleep(60)
            return
        if name == "slow":
            rate = int(arg)
            total = rate * 60
            rng = self.headers.get("Range")
            length = total
            if rng:
                last = rng[6:].partition("-")[2]
                length = min(total, int(last) + 1) if last else total
            self.send_response(206 if rng else 200)
            if rng:
                self.send_header("Content-Range", "bytes 0-%d/%d" % (length - 1, total))
            self.send_header("Content-Length", str(length))
            self.end_headers()
            try:
                sent = 0
                while sent < length:
                    n = min(rate // 10, length - sent)
                    self.wfile.write(b"s" * n)
                    self.wfile.flush()
                    sent += n
                    time.sleep(0.1)
            except OSError:
                pass
            return
        if name == "reset":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            time.sleep(0.2)
            return self.reset()
        if name == "big":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            left = int(arg)
            block = b"x" * 65536
            try:
                while left > 0:
                    n = min(left, len(block))
                    self.wfile.write(block[:n])
                    left -= n
            except OSError:
                pass
            self.close_connection = True
            return
        if name == "biglen":
            self.send_response(200)
            self.send_header("Content-Length", arg)
            self.end_headers()
            try:
                self.wfile.write(b"x" * int(arg))
            except OSError:
                pass
            return
        if name == "gzip":
            head = b"#EXTM3U\n" if len(parts) > 2 and parts[2] == "list" else b""
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            left = int(arg) - len(head)
            chunks = [packer.compress(head)]
            block = b" " * 65536
            while left > 0:
                chunks.append(packer.compress(block[:min(left, len(block))]))
                left -= len(block)
            chunks.append(packer.flush())
            return self.send_body(200, b"".join(chunks), extra={"Content-Encoding": "gzip"})
        if name == "redirect":
            n = int(arg)
            target = "/_/redirect/%d" % (n - 1) if n > 1 else "/_/status/200"
            return self.send_body(302, b"", extra={"Location": target})
        if name == "to":
            target = urllib.parse.unquote(urllib.parse.urlsplit(self.path).query)
            return self.send_body(302, b"", extra={"Location": target})
        if name == "host":
            return self.send_body(200, self.headers.get("Host", "").encode())
        if name == "headers":
            return self.send_body(200, "".join("%s: %s\n" % kv for kv in self.headers.items()).encode())
        if name == "range-ignored":
            return self.send_body(200, b"y" * 4000)
        if name == "trickle":
            self.send_response(200)
            self.send_header("Content-Type", "application/vnd.apple.mpegurl")
            self.send_header("Connection", "close")
            self.end_headers()
            text = b"#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
            seconds = float(parts[2]) if len(parts) > 2 else 30.0
            return self.trickle(text * 1000, int(arg) / 1000.0, time.time() + seconds)
        if name == "absurd-now":
            ABSURD["after"] = time.time() - STARTED
            ABSURD["listed"] = arg or "1e308"
            return self.send_body(200, b"absurd")
        if name == "target":
            TARGET[0] = arg
            return self.send_body(200, b"target")
        if name == "throttle":
            THROTTLE["rate"] = int(arg)
            THROTTLE["until"] = time.time() + float(parts[2])
            THROTTLE["prefix"] = parts[3] if len(parts) > 3 else ""
            return self.send_body(200, b"throttling")
        if name == "trickle-lists":
            TRICKLE_LISTS_UNTIL[0] = time.time() + float(arg)
            return self.send_body(200, b"trickling")
        if name == "trickle-repeats":
            REPEATS["allowed"] = int(arg)
            REPEATS["served"] = {}
            return self.send_body(200, b"trickling repeats")
        if name == "mute":
            time.sleep(120)
            self.close_connection = True
            return
        if name == "stale-every-other":
            STALE["seconds"] = float(arg)
            return self.send_body(200, b"stale every other read")
        if name == "stuck":
            STUCK["until"] = time.time() + float(arg)
            STUCK["lists"] = {}
            return self.send_body(200, b"stuck")
        if name == "slow-ranges":
            SLOW_RANGES["rate"] = int(arg)
            SLOW_RANGES["until"] = time.time() + float(parts[2])
            return self.send_body(200, b"slow ranges")
        if name == "ignore-ranges":
            IGNORE_RANGES[0] = arg != "off"
            return self.send_body(200, b"ranges ignored" if IGNORE_RANGES[0] else b"ranges answered")
        if name == "in-turn":
            IN_TURN["name"] = arg
            IN_TURN["served"] = 0
            return self.send_body(200, b"in turn")
        if name == "pause":
            return self.start_pause(float(arg), parts[2] if len(parts) > 2 else "index.m3u8")
        if name == "halt":
            return self.start_halt(float(arg), parts[2] if len(parts) > 2 else "index.m3u8")
        if name == "refuse-ranges":
            REFUSE_RANGES[0] = arg != "off"
            return self.send_body(200, b"ranges refused" if REFUSE_RANGES[0] else b"ranges answered")
        if name == "cdn":
            CDN["on"] = True
            return self.send_body(200, b"cdn")
        if name == "keep":
            KEEP["taking"] = True
            return self.send_body(200, b"keeping")
        if name == "older-frozen":
            behind, seconds = int(arg), float(parts[2])
            for fs_path, history in OLDER["history"].items():
                if history:
                    earlier = [number for number in history if number <= max(history) - behind]
                    KEEP["lists"][fs_path] = history[max(earlier)] if earlier else history[min(history)]
            KEEP["until"] = time.time() + seconds
            return self.send_body(200, b"older lists, frozen")
        if name == "kept":
            KEEP["until"] = time.time() + float(arg)
            return self.send_body(200, b"kept lists")
        if name == "older":
            OLDER["behind"] = int(arg)
            OLDER["until"] = time.time() + float(parts[2])
            return self.send_body(200, b"older lists")
        if name == "failing":
            FAILING["code"] = int(arg)
            FAILING["until"] = time.time() + float(parts[2])
            FAILING["segments_only"] = len(parts) > 3 and parts[3] == "segments"
            return self.send_body(200, b"failing")
        if name == "renumber":
            RENUMBER["add"] = int(arg)
            RENUMBER["name"] = parts[2] if len(parts) > 2 else None
            return self.send_body(200, b"renumbered")
        if name == "outage":
            OUTAGE_UNTIL[0] = time.time() + float(arg)
            return self.send_body(200, b"outage")
        return self.send_body(404, b"no such script")

    def serve_file(self):
        fs_path = self.translate_path(self.path)
        if IN_TURN["name"] is not None and os.path.basename(fs_path) == IN_TURN["name"]:
            following = "%s.%d" % (fs_path, IN_TURN["served"] + 1)
            if os.path.isfile(following):
                IN_TURN["served"] += 1
            fs_path = "%s.%d" % (fs_path, IN_TURN["served"])
        elif IN_TURN["name"] is not None:
            rewritten = ["%s.from-%d" % (fs_path, k) for k in range(IN_TURN["served"], 0, -1)]
            fs_path = next((path for path in rewritten if os.path.isfile(path)), fs_path)
        if time.time() < FAILING["until"] and not (FAILING["segments_only"] and fs_path.endswith(".m3u8")):
            return self.send_body(FAILING["code"], b"failing")
        held = PAUSE["bytes"].get(os.path.basename(fs_path))
        if held is None:
            with HALT["lock"]:
                held = HALT["bytes"].get(os.path.basename(fs_path))
        if held is None and not os.path.isfile(fs_path):
            with CDN["lock"]:
                held = CDN["bytes"].get(os.path.basename(fs_path))
        if held is None and not os.path.isfile(fs_path):
            return self.send_body(404, b"not found")
        if held is not None:
            data = held
        else:
            with open(fs_path, "rb") as f:
                data = f.read()
        if fs_path.endswith(".m3u8"):
            data = self.paused(fs_path, data)
            data = self.halted(fs_path, data)
        if fs_path.endswith(".m3u8") and STALE["seconds"] is not None:
            data = self.stale(fs_path, data)
        if fs_path.endswith(".m3u8") and time.time() < STUCK["until"]:
            data = STUCK["lists"].setdefault(fs_path, data)
        if fs_path.endswith(".m3u8"):
            data = self.renumbered(fs_path, self.older(fs_path, data))
        if fs_path.endswith(".m3u8"):
            data = self.absurd(data)
        if fs_path.endswith(".m3u8"):
            data = self.kept(fs_path, data)
        if fs_path.endswith(".m3u8") and CDN["on"]:
            self.cache_listed(data)
        if fs_path.endswith(".m3u8") and REPEATS["allowed"] is not None:
            served = REPEATS["served"].get(fs_path, 0) + 1
            REPEATS["served"][fs_path] = served
            if served > REPEATS["allowed"]:
                self.send_response(200)
                self.send_header("Content-Type", "application/vnd.apple.mpegurl")
                self.send_header("Connection", "close")
                self.end_headers()
                return self.trickle(data, 0.5, time.time() + 30)
        if fs_path.endswith(".m3u8") and time.time() < TRICKLE_LISTS_UNTIL[0]:
            self.send_response(200)
            self.send_header("Content-Type", "application/vnd.apple.mpegurl")
            self.send_header("Connection", "close")
            self.end_headers()
            return self.trickle(data, 2.0, TRICKLE_LISTS_UNTIL[0])
        ctype = self.guess_type(fs_path)
        send = self.send_body
        if (not fs_path.endswith(".m3u8") and time.time() < THROTTLE["until"]
                and os.path.basename(fs_path).startswith(THROTTLE["prefix"])):
            send = self.send_throttled
        rng = None if IGNORE_RANGES[0] else self.headers.get("Range")
        if rng and REFUSE_RANGES[0] and not fs_path.endswith(".m3u8"):
            return self.send_body(404, b"no ranges here")
        if rng and not fs_path.endswith(".m3u8") and time.time() < SLOW_RANGES["until"]:
            send = lambda code, body, ctype, extra=None: self.send_throttled(code, body, ctype, extra,
                                                                              SLOW_RANGES["rate"])
        if rng and rng.startswith("bytes="):
            first, _, last = rng[6:].partition("-")
            first = int(first)
            last = int(last) if last else len(data) - 1
            last = min(last, len(data) - 1)
            if first > last:
                return self.send_body(416, b"")
            return send(206, data[first:last + 1], ctype,
                        {"Content-Range": "bytes %d-%d/%d" % (first, last, len(data))})
        return send(200, data, ctype)

    def send_throttled(self, code, body, ctype, extra=None, rate=None):
        """send_body at about `rate` (THROTTLE["rate"] when not given) bytes a second."""
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        rate = max(1, THROTTLE["rate"] if rate is None else rate)
        chunk = max(1, rate // 10)
        try:
            for at in range(0, len(body), chunk):
                self.wfile.write(body[at:at + chunk])
                self.wfile.flush()
                time.sleep(chunk / rate)
        except OSError:
            self.close_connection = True


    def trickle(self, data, interval, until):
        """Sends data one byte at a time, `interval` seconds apart, until the time `until`."""
        try:
            for i in range(len(data)):
                if time.time() >= until:
                    break
                self.wfile.write(data[i:i + 1])
                self.wfile.flush()
                time.sleep(interval)
        except OSError:
            pass
        self.close_connection = True

    # --- an encoder that pauses, a CDN edge behind its origin, a numbering raised ----------------

    @staticmethod
    def entries(text):
        """The header lines of a playlist, its segments as (number, lines) and its first number."""
        lines = text.decode("utf-8", "replace").split("\n")
        first = 0
        header, segments, pending = [], [], []
        for line in lines:
            if line.startswith("#EXT-X-MEDIA-SEQUENCE:"):
                first = int(line.split(":", 1)[1])
            if not segments and not pending and not line.startswith("#EXTINF") and (
                    line.startswith("#") or not line.strip()):
                if line.strip():
                    header.append(line)
                continue
            pending.append(line)
            if line.strip() and not line.startswith("#"):
                segments.append((first + len(segments), pending))
                pending = []
        return header, segments, first

    @staticmethod
    def assemble(header, segments):
        lines = []
        for line in header:
            if line.startswith("#EXT-X-MEDIA-SEQUENCE:"):
                line = "#EXT-X-MEDIA-SEQUENCE:%d" % (segments[0][0] if segments else 0)
            lines.append(line)
        for _, entry in segments:
            lines.extend(entry)
        return ("\n".join(lines) + "\n").encode()

    def start_pause(self, seconds, name):
        path = os.path.join(os.getcwd(), name)
        with open(path, "rb") as f:
            frozen = f.read()
        header, segments, _ = self.entries(frozen)
        kept = {}
        for _, entry in segments:
            uri = entry[-1].strip()
            try:
                with open(os.path.join(os.getcwd(), uri), "rb") as f:
                    kept[uri] = f.read()
            except OSError:
                pass
        with PAUSE["lock"]:
            PAUSE.update(name=name, until=time.time() + seconds, frozen=frozen, bytes=kept, resumed_after=None)
        # The encoder's newest segment when the pause ends: what it writes after that is listed on.
        def resume():
            with open(path, "rb") as f:
                _, real, _ = self.entries(f.read())
            with PAUSE["lock"]:
                PAUSE["resumed_after"] = real[-1][0] if real else -1
        threading.Timer(seconds, resume).start()
        return self.send_body(200, b"paused")

    def paused(self, fs_path, data):
        if PAUSE["name"] is None or os.path.basename(fs_path) != PAUSE["name"]:
            return data
        with PAUSE["lock"]:
            frozen, resumed_after = PAUSE["frozen"], PAUSE["resumed_after"]
        if resumed_after is None:
            return frozen
        header, before, _ = self.entries(frozen)
        _, real, _ = self.entries(data)
        last = before[-1][0] if before else -1
        after = [(last + number - resumed_after, entry) for number, entry in real if number > resumed_after]
        segments = before + after
        if b"#EXT-X-PLAYLIST-TYPE:EVENT" not in frozen:
            segments = segments[-len(before):] if before else segments
        return self.assemble(header, segments)

    def start_halt(self, seconds, name):
        path = os.path.join(os.getcwd(), name)
        with open(path, "rb") as f:
            frozen = f.read()
        since = time.time()
        with HALT["lock"]:
            HALT.update(name=name, since=since, seconds=seconds, snapshots=[(since, frozen)], bytes={})
        # What the encoder writes from now on is kept, list by list and segment by segment, for as long
        # as a test may run: it is served later than the encoder wrote it.
        def watch():
            last = frozen
            while time.time() < since + 900:
                time.sleep(0.05)
                try:
                    with open(path, "rb") as f:
                        text = f.read()
                except OSError:
                    continue
                _, segments, _ = self.entries(text)
                kept = {}
                for _, entry in segments:
                    uri = entry[-1].strip()
                    with HALT["lock"]:
                        if uri in HALT["bytes"]:
                            continue
                    try:
                        with open(os.path.join(os.getcwd(), uri), "rb") as f:
                            kept[uri] = f.read()
                    except OSError:
                        pass
                with HALT["lock"]:
                    if HALT["since"] != since:
                        return
                    HALT["bytes"].update(kept)
                    if text != last:
                        HALT["snapshots"].append((time.time(), text))
                        last = text
        threading.Thread(target=watch, daemon=True).start()
        return self.send_body(200, b"halted")

    def halted(self, fs_path, data):
        if HALT["name"] is None or os.path.basename(fs_path) != HALT["name"]:
            return data
        with HALT["lock"]:
            snapshots, since, seconds = list(HALT["snapshots"]), HALT["since"], HALT["seconds"]
        now = time.time()
        if now < since + seconds:
            return snapshots[0][1]
        # As the encoder listed it `seconds` ago: it went on where it stopped.
        return [text for at, text in snapshots if at <= now - seconds][-1]

    def cache_listed(self, data):
        """Keeps the bytes of every segment `data` lists that are not kept yet."""
        _, segments, _ = self.entries(data)
        for _, entry in segments:
            uri = entry[-1].strip()
            with CDN["lock"]:
                if uri in CDN["bytes"]:
                    continue
            try:
                with open(os.path.join(os.getcwd(), uri), "rb") as f:
                    kept = f.read()
            except OSError:
                continue
            with CDN["lock"]:
                CDN["bytes"][uri] = kept
                CDN["order"].append(uri)
                while len(CDN["order"]) > 2000:
                    del CDN["bytes"][CDN["order"].pop(0)]

    @staticmethod
    def kept(fs_path, data):
        if KEEP["taking"] and fs_path not in KEEP["lists"]:
            KEEP["lists"][fs_path] = data
        if time.time() < KEEP["until"]:
            return KEEP["lists"].get(fs_path, data)
        return data

    @staticmethod
    def older(fs_path, data):
        """The list as it stood OLDER["behind"] segments earlier while an older spell lasts; every
        list seen is kept by its newest number."""
        header, segments, _ = Handler.entries(data)
        if not segments:
            return data
        history = OLDER["history"].setdefault(fs_path, {})
        newest = segments[-1][0]
        history.setdefault(newest, data)
        for number in sorted(history)[:-200]:
            del history[number]
        if time.time() >= OLDER["until"]:
            return data
        earlier = [number for number in history if number <= newest - OLDER["behind"]]
        return history[max(earlier)] if earlier else data

    @staticmethod
    def renumbered(fs_path, data):
        if not RENUMBER["add"] or (RENUMBER["name"] and os.path.basename(fs_path) != RENUMBER["name"]):
            return data
        header, segments, _ = Handler.entries(data)
        return Handler.assemble(header, [(number + RENUMBER["add"], entry) for number, entry in segments])

    @staticmethod
    def stale(fs_path, data):
        """The playlist as it is now, or (at random, half the time) as it was STALE["seconds"] before.
        Only reads are seen, so "as it was then" is the list last read then; one read more than twice
        that long ago (nobody asked in between) is not what a server that far behind would send."""
        now = time.time()
        history = STALE["history"].setdefault(fs_path, [])
        if not history or history[-1][1] != data:
            history.append((now, data))
        del history[:max(0, len(history) - 200)]
        if STALE["chance"].random() < 0.5:
            return data
        behind = STALE["seconds"]
        older = [kept for at, kept in history if now - 2 * behind <= at <= now - behind]
        return older[-1] if older else data

    @staticmethod
    def absurd(data):
        """The playlist with one segment's duration made absurd, once the time has come, and with the
        target duration asked for."""
        lines = data.decode("utf-8", "replace").split("\n")
        names = [line.strip() for line in lines if line.strip() and not line.startswith("#")]
        # The faulty segment is one no list served before named: a segment already listed (and perhaps
        # already read) as it really is would be no faulty segment to its reader.
        with ABSURD["lock"]:
            fresh = [name for name in names if name not in ABSURD["seen"]]
            ABSURD["seen"].update(names)
            if (ABSURD["segment"] is None and ABSURD["after"] is not None and
                    time.time() - STARTED >= ABSURD["after"] and fresh):
                ABSURD["segment"] = fresh[-1]
                sys.stderr.write("ABSURD %s\n" % fresh[-1])
                sys.stderr.flush()
        for i, line in enumerate(lines):
            if line.strip() == ABSURD["segment"] and i > 0 and lines[i - 1].startswith("#EXTINF:"):
                lines[i - 1] = "#EXTINF:%s," % ABSURD["listed"]
            if TARGET[0] is not None and line.startswith("#EXT-X-TARGETDURATION:"):
                lines[i] = "#EXT-X-TARGETDURATION:%s" % TARGET[0]
        return "\n".join(lines).encode()


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.chdir(folder)
    rest = sys.argv[2:]
    tls = None
    if "--tls" in rest:
        at = rest.index("--tls")
        tls = rest[at + 1:at + 3]
        del rest[at:at + 3]
    if "--absurd-after" in rest:
        at = rest.index("--absurd-after")
        ABSURD["after"] = float(rest[at + 1])
        del rest[at:at + 2]
    port = int(rest[0]) if rest else 0
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    if tls:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    LINK["server"] = server
    while True:
        server.serve_forever()
        # A link fault stopped it; it serves again once the fault is over.
        LINK["resume"].wait()
        LINK["resume"].clear()


if __name__ == "__main__":
    main()
