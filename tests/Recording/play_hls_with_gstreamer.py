#!/usr/bin/python3
"""Plays an HLS address with GStreamer's playbin into fake sinks and says what it decoded.

Usage: play_hls_with_gstreamer.py URL MIN_FRAMES TIMEOUT_SECONDS

Prints one JSON line: whether the pipeline prerolled, how many pictures and sound buffers came out
of the decoders, the pictures' size and the first error. Stops once MIN_FRAMES pictures and some
sound are decoded, at the end of the stream, on an error or at the time-out. Exits 0 when it played
that much, 1 when not, 77 when Python's GStreamer bindings (gi, Gst) are missing.
"""
import json
import sys

try:
    import gi

    gi.require_version("Gst", "1.0")
    from gi.repository import GLib, Gst
except (ImportError, ValueError) as error:
    print(f"no GStreamer bindings: {error}")
    sys.exit(77)


def main():
    url, min_frames, timeout = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    Gst.init(None)
    result = {"prerolled": False, "videoFrames": 0, "audioBuffers": 0, "width": 0, "height": 0,
              "videoFormat": "", "eos": False, "error": None}
    missing = [name for name in ("playbin", "hlsdemux", "qtdemux", "fakesink")
               if Gst.ElementFactory.find(name) is None]
    if missing:
        result["error"] = "missing GStreamer elements: " + ", ".join(missing)
        print(json.dumps(result))
        return 1

    def on_handoff(_sink, _buffer, pad, kind):  # a streaming thread
        if kind == "audio":
            result["audioBuffers"] += 1
            return
        result["videoFrames"] += 1
        if result["width"] == 0:
            caps = pad.get_current_caps()
            if caps is not None and caps.get_size() > 0:
                structure = caps.get_structure(0)
                result["width"] = structure.get_value("width") or 0
                result["height"] = structure.get_value("height") or 0
                result["videoFormat"] = structure.get_name()

    def fake_sink(kind):
        sink = Gst.ElementFactory.make("fakesink", kind)
        sink.set_property("sync", False)
        sink.set_property("signal-handoffs", True)
        sink.connect("handoff", on_handoff, kind)
        return sink

    playbin = Gst.ElementFactory.make("playbin", "player")
    playbin.set_property("uri", url)
    playbin.set_property("video-sink", fake_sink("video"))
    playbin.set_property("audio-sink", fake_sink("audio"))

    loop = GLib.MainLoop()

    def on_message(_bus, message):
        if message.type == Gst.MessageType.ASYNC_DONE and not result["prerolled"]:
            result["prerolled"] = True
            playbin.set_state(Gst.State.PLAYING)
        elif message.type == Gst.MessageType.ERROR:
            error, debug = message.parse_error()
            if result["error"] is None:
                result["error"] = f"{error.message} ({debug})"
            loop.quit()
        elif message.type == Gst.MessageType.EOS:
            result["eos"] = True
            loop.quit()

    def enough():
        if result["videoFrames"] >= min_frames and result["audioBuffers"] > 0:
            loop.quit()
            return False
        return True

    bus = playbin.get_bus()
    bus.add_signal_watch()
    bus.connect("message", on_message)
    GLib.timeout_add(50, enough)
    GLib.timeout_add(int(timeout * 1000), loop.quit)
    if playbin.set_state(Gst.State.PAUSED) == Gst.StateChangeReturn.FAILURE:
        result["error"] = "the pipeline did not start"
    else:
        loop.run()
    playbin.set_state(Gst.State.NULL)
    bus.remove_signal_watch()
    print(json.dumps(result))
    played = result["prerolled"] and result["videoFrames"] >= min_frames and result["audioBuffers"] > 0
    return 0 if played else 1


if __name__ == "__main__":
    sys.exit(main())
