#!/usr/bin/env python3
"""play_in_chromium.py CHROMIUM VIDEO WORK: plays a video file in a <video>
element of headless Chromium, at its own pace, driven over the DevTools pipe
(--remote-debugging-pipe: NUL-separated JSON on descriptors 3 and 4), and
prints what the element reached: {"ended": ..., "time": ..., "duration": ...,
"error": ...}. Exits 0 when it played to its end with no error, 2 when this
Chromium cannot play the file's codecs (canPlayType says so), else 1."""
import fcntl, json, os, subprocess, sys, time

PAGE = """<!DOCTYPE html><html><body><video id="v" muted preload="auto"></video><script>
const v = document.getElementById("v");
window.codecs = v.canPlayType(%s);
v.src = %s;
v.play().catch(e => { window.refused = e.name + ": " + e.message; });
window.state = () => ({ended: v.ended, time: v.currentTime, duration: v.duration,
                       error: v.error ? v.error.code + " " + v.error.message : (window.refused || null)});
</script></body></html>
"""


def high(fd):
    """The descriptor moved above 9, so that moving it onto 3 or 4 in the child clobbers none."""
    moved = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return moved


class DevTools:
    def __init__(self, browser, profile):
        to_read, to_write = (high(fd) for fd in os.pipe())
        from_read, from_write = (high(fd) for fd in os.pipe())
        self.process = subprocess.Popen(
            ["bash", "-c", 'exec "$@" 3<&%d 4>&%d' % (to_read, from_write), "bash", browser, "--headless",
             "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required",
             "--remote-debugging-pipe", "--user-data-dir=" + profile, "about:blank"],
            pass_fds=(to_read, from_write), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_read)
        os.close(from_write)
        self.writer, self.reader = os.fdopen(to_write, "wb"), os.fdopen(from_read, "rb")
        self.buffered, self.next_id = b"", 0

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.writer.write(json.dumps(message).encode() + b"\0")
        self.writer.flush()
        while True:
            while b"\0" not in self.buffered:
                chunk = self.reader.read1(65536)
                if not chunk:
                    raise RuntimeError("Chromium closed the DevTools pipe")
                self.buffered += chunk
            text, self.buffered = self.buffered.split(b"\0", 1)
            reply = json.loads(text)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply["result"]

    def evaluate(self, session, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session)
        return result.get("result", {}).get("value")

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()


def main(browser, video, work, codecs='video/mp4; codecs="avc1.42E01E, mp4a.40.2"', timeout=120):
    os.makedirs(work, exist_ok=True)
    page = os.path.join(work, "play.html")
    with open(page, "w") as out:
        out.write(PAGE % (json.dumps(codecs), json.dumps("file://" + os.path.abspath(video))))
    tools = DevTools(browser, os.path.join(work, "profile"))
    try:
        target = tools.call("Target.createTarget", {"url": "file://" + page})["targetId"]
        session = tools.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        deadline, state = time.time() + timeout, None
        while time.time() < deadline:
            if tools.evaluate(session, "window.codecs") == "":
                print(json.dumps({"codecs": codecs, "playable": False}))
                return 2
            state = tools.evaluate(session, "window.state ? window.state() : null")
            if state and (state["ended"] or state["error"]):
                break
            time.sleep(0.25)
        print(json.dumps(state))
        return 0 if state and state["ended"] and not state["error"] else 1
    finally:
        tools.close()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
