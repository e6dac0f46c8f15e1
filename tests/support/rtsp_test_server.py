#!/usr/bin/python3
"""A small RTSP server for the RTSP client's tests and benchmark, on 127.0.0.1.

Serves /live: a moving test picture (a white ball on green) as H.264 and, optionally, a tone as AAC (MPEG4-GENERIC) or
G.711 A-law / mu-law, optionally behind a Basic or Digest login. Prints "READY <port>" once it
listens and runs until stdin closes or it is killed. With --reply-channels it answers every SETUP
naming those interleaved channels, whatever was asked, while the packets go on the channels asked
for (a camera that echoes one pair for all its tracks). With --hang and --hang-file it is reached
through a relay that, whenever that file appears, hangs for a spell: it passes nothing on, either
way, and accepts new connections and never answers them (a camera that hangs, then answers again).
"""
import argparse
import os
import re
import socket
import sys
import threading
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def pipeline(args):
    video = (
        f"videotestsrc is-live=true pattern=ball background-color=0xff2e7d32 ! video/x-raw,width={args.width},height={args.height},"
        f"framerate={args.fps}/1 ! x264enc tune=zerolatency speed-preset=ultrafast "
        f"key-int-max={args.keyint} bitrate={args.bitrate} ! rtph264pay name=pay0 pt=96 config-interval=1"
    )
    audio = {
        "none": "",
        "aac": "audiotestsrc is-live=true wave=sine ! audioconvert ! audioresample ! "
        "audio/x-raw,rate=44100,channels=2 ! avenc_aac ! rtpmp4gpay name=pay1 pt=97",
        "pcma": "audiotestsrc is-live=true wave=sine ! audioconvert ! audioresample ! "
        "audio/x-raw,rate=8000,channels=1 ! alawenc ! rtppcmapay name=pay1",
        "pcmu": "audiotestsrc is-live=true wave=sine ! audioconvert ! audioresample ! "
        "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1",
    }[args.audio]
    return f"( {video} {audio} )"


def reply_channels_proxy(server_port, channels):
    """Listens on a port of its own and passes every connection on to server_port, rewriting the
    interleaved channels in the replies before PLAY to `channels`. Returns the port."""
    listener = socket.create_server(("127.0.0.1", 0))

    def pump(source, sink, rewrite, playing):
        pending = b""
        try:
            while data := source.recv(65536):
                if rewrite is None:
                    if b"PLAY " in data:
                        playing.set()
                    sink.sendall(data)
                    continue
                if playing.is_set():  # the replies to SETUP are all through: packets follow
                    sink.sendall(pending + data)
                    pending = b""
                    continue
                pending += data
                cut = pending.rfind(b"\n") + 1  # whole lines only, so no value is split
                sink.sendall(rewrite(pending[:cut]))
                pending = pending[cut:]
        except OSError:
            pass
        finally:
            for end in (source, sink):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def rewrite(text):
        return re.sub(rb"interleaved=\d+(-\d+)?", b"interleaved=" + channels.encode(), text)

    def accept():
        while True:
            client, _ = listener.accept()
            server = socket.create_connection(("127.0.0.1", server_port))
            playing = threading.Event()
            threading.Thread(target=pump, args=(client, server, None, playing), daemon=True).start()
            threading.Thread(target=pump, args=(server, client, rewrite, playing), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


# --- A camera that hangs for a spell (--hang, --hang-file) ---
HANG = {"until": 0.0, "held": 0, "lock": threading.Lock()}


def hang_count(change):
    with HANG["lock"]:
        HANG["held"] += change
        sys.stderr.write("HELD %d\n" % HANG["held"])
        sys.stderr.flush()


def hanging_relay(server_port, spell, trigger):
    """Listens on a port of its own and passes every connection on to server_port, but in spells:
    whenever the file `trigger` appears (it is removed then), for `spell` seconds, the connections
    open then are passed on no more, either way, and a new connection is accepted and read and never
    answered; each such connection is held open until the client closes it. After the spell new
    connections are passed on again. Tells "HELD <n>" on standard error whenever the number of
    connections held changes. Returns the port."""
    listener = socket.create_server(("127.0.0.1", 0))

    def in_spell():
        return time.time() < HANG["until"]

    def watch_trigger():
        while True:
            if os.path.exists(trigger):
                os.remove(trigger)
                HANG["until"] = time.time() + spell
                sys.stderr.write("SPELL %g\n" % spell)
                sys.stderr.flush()
            time.sleep(0.05)

    def hold(state):
        with state["lock"]:
            if state["held"]:
                return
            state["held"] = True
        hang_count(1)

    def pump(source, sink, state, from_client):
        try:
            while data := source.recv(65536):
                if in_spell():
                    hold(state)
                if not state["held"]:
                    sink.sendall(data)
        except OSError:
            pass
        # A held connection ends only when its client closes it.
        if state["held"] and not from_client:
            return
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        with state["lock"]:
            was_held, state["held"] = state["held"], False
        if was_held:
            hang_count(-1)

    def unanswered(client):
        hang_count(1)
        try:
            while client.recv(65536):
                pass
        except OSError:
            pass
        client.close()
        hang_count(-1)

    def accept():
        while True:
            client, _ = listener.accept()
            if in_spell():
                threading.Thread(target=unanswered, args=(client,), daemon=True).start()
                continue
            server = socket.create_connection(("127.0.0.1", server_port))
            state = {"held": False, "lock": threading.Lock()}
            threading.Thread(target=pump, args=(client, server, state, True), daemon=True).start()
            threading.Thread(target=pump, args=(server, client, state, False), daemon=True).start()

    threading.Thread(target=watch_trigger, daemon=True).start()
    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--audio", choices=["none", "aac", "pcma", "pcmu"], default="aac")
    parser.add_argument("--auth", choices=["none", "basic", "digest"], default="none")
    parser.add_argument("--user", default="coach")
    parser.add_argument("--password", default="pitch")
    parser.add_argument("--width", type=int, default=320)
    parser.add_argument("--height", type=int, default=240)
    parser.add_argument("--fps", type=int, default=30)
    parser.add_argument("--keyint", type=int, default=30)
    parser.add_argument("--bitrate", type=int, default=800)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--reply-channels", help='interleaved channels every SETUP reply names, as "0-1"')
    parser.add_argument("--hang", type=float, help="seconds of each spell the camera hangs for")
    parser.add_argument("--hang-file", help="a file whose appearance starts a spell (with --hang)")
    args = parser.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(pipeline(args))
    factory.set_shared(True)
    if args.auth != "none":
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "user")
        if args.auth == "basic":
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        else:
            auth.add_digest(args.user, args.password, token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        server.set_auth(auth)
        factory.add_role_from_structure(
            Gst.Structure.new_from_string(
                "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"
            )
        )
    server.get_mount_points().add_factory("/live", factory)
    loop = GLib.MainLoop()
    if server.attach(None) == 0:
        print("FAILED attach", flush=True)
        return 1
    port = server.get_bound_port()
    if args.reply_channels:
        port = reply_channels_proxy(port, args.reply_channels)
    if args.hang:
        port = hanging_relay(port, args.hang, args.hang_file)
    print(f"READY {port}", flush=True)

    def wait_for_stdin():
        sys.stdin.read()
        GLib.idle_add(loop.quit)

    threading.Thread(target=wait_for_stdin, daemon=True).start()
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
