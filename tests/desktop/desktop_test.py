"""The desktop launcher in a real window under Xvfb (run by ctest through
xvfb-run): its size and limits (on a small screen too), the page served
through the Host check, a screenshot, closing, the question before closing
with downloads running (and the next start listing them as interrupted),
private mode, its keys and Paste button, icon and
class, notifications on a session bus, the start-up failure in a window, a
later start handing its link to the running window instead of opening its
own, and the launcher entry that `cmake --install` puts in place."""
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

APP = os.environ["QUORVANE_APP"]
BUILD_DIR = os.environ["QUORVANE_BUILD_DIR"]
HERE = os.path.dirname(os.path.abspath(__file__))
CLOSE_WINDOW = os.environ["QUORVANE_CLOSE_WINDOW"]
SUPPORT = os.environ["QUORVANE_SUPPORT_DIR"]
OUTPUT = os.environ["QUORVANE_TEST_OUTPUT"]
PATH = f"{SUPPORT}/bin:/usr/local/bin:/usr/bin:/bin"

# A page that shows whether web storage survived from an earlier run: green
# the first time, red when it finds its own value again.
STORAGE_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="page.css"><script type="module" src="page.js"></script></head>
<body><h1>storage test</h1></body></html>"""
STORAGE_SCRIPT = """const seen = localStorage.getItem("quorvane-test");
document.body.className = seen ? "again" : "first";
localStorage.setItem("quorvane-test", "stored");"""
STORAGE_STYLE = """body { margin: 0; height: 100vh; background: #000; }
body.first { background: #00ff00; } body.again { background: #ff0000; }"""


def run(*command, display=None):
    env = dict(os.environ, DISPLAY=display) if display else None
    return subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout.strip()


def find_window(name, display=None):
    """The first visible window whose title matches `name`, or None."""
    env = dict(os.environ, DISPLAY=display) if display else None
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           capture_output=True, text=True, env=env)
    ids = found.stdout.split()
    return ids[0] if ids else None


def listening_port(pid):
    """The TCP port the process listens on, read from /proc."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[3] == "0A" and fields[9] in inodes:
                return int(fields[1].split(":")[1], 16)
    return None


class App:
    def __init__(self, home, binary=APP, extra_env=None, title="^Quorvane$", display=None, args=(),
                 wait_for_window=True):
        self.record = os.path.join(home, "engine.log")
        self.display = display
        env = {"HOME": home, "PATH": PATH, "DISPLAY": display or os.environ["DISPLAY"],
               "QUORVANE_ENGINE_LOG": self.record,
               # Engine updates never reach the real release channel from a test.
               "QUORVANE_ENGINE_RELEASES": "http://127.0.0.1:9"}
        if "XAUTHORITY" in os.environ and not display:  # xvfb-run's key to the display
            env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        env.update(extra_env or {})
        # Files, not pipes: a pipe nobody reads fills up and stops the launcher
        # (and its web processes) at their next warning.
        self.out, self.err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        # setpriv has the kernel end the app should this test die first.
        self.process = subprocess.Popen(["/usr/bin/setpriv", "--pdeathsig", "TERM", "--", binary, *args],
                                        env=env, stdout=self.out, stderr=self.err)
        self.window = None
        for _ in range(600 if wait_for_window else 0):
            self.window = find_window(title, display)
            if self.window or self.process.poll() is not None:
                break
            time.sleep(0.05)

    def wait_until(self, name, ready, seconds=60):
        """Screenshots until `ready(stats)` holds: the web process starts and
        paints in its own time, slowest on a loaded machine."""
        deadline = time.time() + seconds
        while True:
            stats = image_stats(self.screenshot(name))
            if ready(stats) or time.time() > deadline:
                return stats
            time.sleep(0.3)

    def screenshot(self, name):
        os.makedirs(OUTPUT, exist_ok=True)
        path = os.path.join(OUTPUT, name)
        run("import", "-window", self.window, path)
        return path

    def close(self):
        run(CLOSE_WINDOW, self.window, display=self.display)
        return self.process.wait(timeout=60)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def written(self, stream):
        """What the launcher has written so far to `stream` (self.out or self.err)."""
        stream.seek(0)
        return stream.read().decode(errors="replace")

    def why_no_window(self):
        """What the launcher said, and which windows the display had, when no
        window came."""
        env = dict(os.environ, DISPLAY=self.display) if self.display else None
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, env=env)
        windows = (tree.stdout or tree.stderr)[-1500:]
        ended = self.process.poll()
        state = f"ended with {ended}" if ended is not None else "still running, but no window titled Quorvane"
        return f"{state}; it wrote: {self.written(self.err)[-2000:]}\nthe display's windows: {windows}"


def post_json(port, path, body):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    connection.request("POST", path, json.dumps(body), {"Content-Type": "application/json"})
    response = connection.getresponse()
    return response.status, response.read().decode()


def get_json(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    connection.request("GET", path)
    response = connection.getresponse()
    return json.loads(response.read().decode())


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    with open(f"/proc/{pid}/stat") as stat:  # a zombie has ended too
        return stat.read().split(") ")[1][0] != "Z"


# An engine whose downloads hang at 10 %, each writing its pid to a file
# first: downloads that run until they are stopped.
HANGING_ENGINE = """#!/bin/sh
case "$1" in --version) echo 2026.09.01; exit 0;; esac
# Asked for its verbose header, it has none to give: it ends, as the engine does without a link.
[ "$1 $2" = "--ignore-config -v" ] && exit 2
[ "$1" = --ignore-config ] && /bin/cat >/dev/null
echo $$ >> "$QUORVANE_TEST_ENGINE_PIDS"
echo 'QVDL {"progress.status": "downloading", "progress.downloaded_bytes": 10, "progress.total_bytes": 100}'
exec /bin/sleep 600
"""


class SmallScreen:
    """An X server of its own with a 1366x768 screen."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1366x768x24",
                                        "-nolisten", "tcp"], pass_fds=(write,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.display = ":" + numbers.readline().strip()

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=10)


def engine_calls(record):
    """The engine's calls so far, each as its last two arguments."""
    if not os.path.exists(record):
        return []
    with open(record) as log:
        return [json.loads(line)[-2:] for line in log if line.endswith("\n")]


def apps_of(home):
    """The quorvane-app processes running with `home` as their HOME."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as comm, open(f"/proc/{pid}/environ", "rb") as environ:
                if comm.read().strip() == "quorvane-app" and f"HOME={home}".encode() in environ.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            continue
    return [pid for pid in found if alive(pid)]


def wait_for(condition, seconds=60):
    """Whether `condition` holds, or comes to within `seconds`: the limit only
    bounds a failing test, so it is generous for a loaded machine."""
    deadline = time.time() + seconds
    while not condition() and time.time() < deadline:
        time.sleep(0.05)
    return condition()


def set_clipboard(text):
    """Puts `text` on the X clipboard; xclip stays behind to serve it."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text, text=True, check=True)


def clipboard():
    return subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True, text=True).stdout


def image_stats(path):
    """(mean, max) brightness from 0 to 1, the centre pixel's colour, and the min brightness."""
    mean, maximum, minimum = run("convert", path, "-colorspace", "Gray", "-format",
                                 "%[fx:mean] %[fx:maxima] %[fx:minima]", "info:").split()
    centre = run("convert", path, "-gravity", "center", "-crop", "1x1+0+0", "-format", "%[pixel:p{0,0}]", "info:")
    return float(mean), float(maximum), centre, float(minimum)


def light_page_painted(stats):
    """A light page with dark text on it: more than the window's own colour."""
    return stats[0] > 0.8 and stats[3] < 0.3


class DesktopWindow(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quorvane-desktop-")
        self.apps = []

    def tearDown(self):
        for app in self.apps:
            app.kill()
        shutil.rmtree(self.home, ignore_errors=True)

    def start(self, expect_window=True, **kwargs):
        app = App(self.home, **kwargs)
        self.apps.append(app)
        if expect_window and app.window is None:
            # Seen twice in many runs under Xvfb, never at a desk: a launcher that
            # ended at once, and one that showed no window in 30 s on a second
            # display. Say what it wrote, and try once more so that the rest is
            # still tested.
            print(f"\nfirst start without a window: {app.why_no_window()}", flush=True)
            app.kill()
            app = App(self.home, **kwargs)
            self.apps.append(app)
        return app

    def test_window_page_screenshot_and_close(self):
        app = self.start(extra_env={"GTK_THEME": "Adwaita:dark"})
        self.assertIsNotNone(app.window, app.why_no_window())
        geometry = run("xdotool", "getwindowgeometry", app.window)
        self.assertIn("Geometry: 1420x920", geometry)
        hints = run("xprop", "-id", app.window, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 880 by 640", hints)
        self.assertTrue(os.path.isdir(os.path.join(self.home, "Downloads", "Quorvane")))
        port = listening_port(app.process.pid)
        self.assertIsNotNone(port)

        mean, maximum, _, _ = app.wait_until("desktop-1420x920.png", lambda stats: stats[1] > 0.6)
        self.assertLess(mean, 0.2, "the page is not the dark page: blank or white")
        self.assertGreater(maximum, 0.6, "nothing bright on the page: it did not render")

        # The page's own request, with its Host and Origin, reaches the engine:
        # type a link into the focused paste field and press Enter.
        run("xdotool", "windowfocus", "--sync", app.window)
        run("xdotool", "type", "--delay", "5", "https://youtu.be/dQw4w9WgXcQ")
        run("xdotool", "key", "Return")
        # The engine's calls, one per line: its version is asked first, then the look-up.
        self.assertTrue(wait_for(lambda: ["--", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"] in engine_calls(app.record)))
        time.sleep(3)  # the card, painted by software rendering
        app.screenshot("desktop-card-1420x920.png")

        self.assertEqual(app.close(), 0)
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=2)

    def test_private_mode_keeps_no_web_storage(self):
        prefix = os.path.join(self.home, "prefix")
        web = os.path.join(prefix, "share", "quorvane", "web")
        os.makedirs(os.path.join(prefix, "bin"))
        os.makedirs(web)
        shutil.copy(APP, os.path.join(prefix, "bin", "quorvane-app"))
        for name, text in (("index.html", STORAGE_PAGE), ("page.js", STORAGE_SCRIPT), ("page.css", STORAGE_STYLE)):
            with open(os.path.join(web, name), "w") as f:
                f.write(text)
        for run_number in (1, 2):
            app = self.start(binary=os.path.join(prefix, "bin", "quorvane-app"))
            self.assertIsNotNone(app.window, app.why_no_window())
            _, _, centre, _ = app.wait_until(f"desktop-storage-run{run_number}.png",
                                          lambda stats: "255,0" in stats[2] or "0,255" in stats[2])
            self.assertIn(centre, ("srgb(0,255,0)", "rgb(0,255,0)"), f"run {run_number} found stored data: {centre}")
            self.assertEqual(app.close(), 0)

    def test_editing_and_closing_keys(self):
        app = self.start()
        self.assertIsNotNone(app.window, app.why_no_window())
        # The desktop's light theme: the page is light too.
        self.assertTrue(light_page_painted(app.wait_until("desktop-light-1420x920.png", light_page_painted)),
                        "the page does not follow the light theme")
        run("xdotool", "windowfocus", "--sync", app.window)
        # Ctrl+V pastes the clipboard's link into the focused field, which looks it up.
        # A video the stand-in refuses at once: each look-up ends before the
        # next paste, so the second is an engine run of its own, not a share
        # of the first one's answer.
        set_clipboard("https://youtu.be/PrivateVid1")
        run("xdotool", "key", "--clearmodifiers", "ctrl+v")
        self.assertTrue(wait_for(lambda: ["--", "https://www.youtube.com/watch?v=PrivateVid1"] in engine_calls(app.record)),
                        engine_calls(app.record))
        # Ctrl+A and Ctrl+C copy the field; Ctrl+X takes it out.
        set_clipboard("something else")
        run("xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c")
        self.assertTrue(wait_for(lambda: clipboard() == "https://youtu.be/PrivateVid1"), clipboard())
        set_clipboard("something else")
        run("xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+x")
        self.assertTrue(wait_for(lambda: clipboard() == "https://youtu.be/PrivateVid1"), clipboard())
        run("xdotool", "key", "--clearmodifiers", "ctrl+v")  # back in the empty field: looked up again
        self.assertTrue(wait_for(lambda: engine_calls(app.record).count(["--", "https://www.youtube.com/watch?v=PrivateVid1"]) == 2),
                        engine_calls(app.record))
        # Ctrl+W closes the window as its close button does; so does Ctrl+Q.
        run("xdotool", "key", "--clearmodifiers", "ctrl+w")
        self.assertEqual(app.process.wait(timeout=60), 0)
        again = self.start()
        self.assertIsNotNone(again.window, again.why_no_window())
        run("xdotool", "windowfocus", "--sync", again.window)
        run("xdotool", "key", "--clearmodifiers", "ctrl+q")
        self.assertEqual(again.process.wait(timeout=60), 0)

    def test_icon_class_and_notifications(self):
        record = os.path.join(self.home, "notifications.jsonl")
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, check=True).stdout.split()
        address, bus_pid = bus[0], int(bus[1])
        self.addCleanup(os.kill, bus_pid, 15)
        recorder = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "notification_recorder.py"), record],
                                    env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": address},
                                    stdout=subprocess.PIPE, text=True)
        self.addCleanup(recorder.kill)
        self.assertEqual(recorder.stdout.readline().strip(), "ready")

        app = self.start(extra_env={"DBUS_SESSION_BUS_ADDRESS": address})
        self.assertIsNotNone(app.window, app.why_no_window())
        self.assertIn("_NET_WM_ICON(CARDINAL)", run("xprop", "-id", app.window, "_NET_WM_ICON")[:200])
        self.assertEqual(run("xprop", "-id", app.window, "WM_CLASS"), 'WM_CLASS(STRING) = "quorvane", "Quorvane"')
        app.wait_until("desktop-notify.png", light_page_painted)

        # A download that fails while the window is not in front becomes a notice: the
        # focus goes to the screen's root window (there is no window manager here).
        root = run("xwininfo", "-root").split("Window id: ")[1].split()[0]
        run("xdotool", "windowfocus", "--sync", root)
        port = listening_port(app.process.pid)
        status, body = post_json(port, "/api/download", {"url": "https://youtu.be/PrivateVid1", "mode": "video",
                                                         "quality": 720, "metadata": {"title": "A private one"}})
        self.assertEqual(status, 202, body)
        def notices():
            if not os.path.exists(record):
                return []
            with open(record) as lines:  # whole lines only: the recorder may be writing one
                return [json.loads(line) for line in lines if line.endswith("\n")]
        self.assertTrue(wait_for(lambda: notices()), "no notification reached the bus")
        notice = notices()[0]
        self.assertEqual(notice["summary"], "Download failed: A private one")
        self.assertEqual(notice["app"], "Quorvane")
        self.assertEqual(notice["icon"], "quorvane")
        self.assertIn("default", notice["actions"])
        self.assertEqual(app.close(), 0)

    def test_launcher_entry_installs_and_validates(self):
        prefix = os.path.join(self.home, "prefix")
        run("cmake", "--install", BUILD_DIR, "--prefix", prefix)
        entry = os.path.join(prefix, "share", "applications", "quorvane.desktop")
        subprocess.run(["desktop-file-validate", entry], check=True)
        with open(entry) as f:
            text = f.read()
        self.assertIn("Exec=quorvane-app %u\n", text)
        self.assertIn("Icon=quorvane\n", text)
        self.assertIn("Categories=AudioVideo;Network;\n", text)
        self.assertIn("StartupWMClass=Quorvane\n", text)
        self.assertTrue(os.access(os.path.join(prefix, "bin", "quorvane-app"), os.X_OK))
        for size in (16, 32, 48, 128, 256, 512):
            icon = os.path.join(prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps", "quorvane.png")
            self.assertEqual(run("identify", "-format", "%wx%h", icon), f"{size}x{size}")
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "icons", "hicolor", "scalable", "apps",
                                                    "quorvane.svg")))

    def test_without_the_engine_a_window_says_so(self):
        bin_folder = os.path.join(self.home, "bin")
        os.makedirs(bin_folder)
        os.symlink("/usr/bin/ffmpeg", os.path.join(bin_folder, "ffmpeg"))
        app = self.start(extra_env={"PATH": bin_folder}, title="^Quorvane could not start$")
        self.assertIsNotNone(app.window, app.why_no_window())
        self.assertIsNone(app.process.poll(), "it ended before anyone could read why")
        self.assertIsNone(find_window("^Quorvane$"), "the main window opened all the same")
        self.assertEqual(run("xprop", "-id", app.window, "WM_CLASS"), 'WM_CLASS(STRING) = "quorvane", "Quorvane"')
        # The sentence is in the window: from the Close button, Shift+Tab reaches
        # it, and it can be selected and copied.
        run("xdotool", "windowfocus", "--sync", app.window)
        set_clipboard("something else")
        run("xdotool", "key", "--clearmodifiers", "shift+Tab", "ctrl+a", "ctrl+c")
        sentence = "Quorvane's local runtime is not installed. Run ./start.command in Quorvane's folder to set it up."
        self.assertTrue(wait_for(lambda: clipboard() == sentence), clipboard())
        app.screenshot("desktop-startup-failure.png")
        self.assertEqual(app.close(), 1)
        self.assertEqual(app.written(app.out), sentence + "\n")
        self.assertEqual(os.listdir(self.home), ["bin"])

    def start_hanging_download(self, app, video):
        port = listening_port(app.process.pid)
        status, body = post_json(port, "/api/download", {"url": f"https://youtu.be/{video}", "mode": "video",
                                                         "quality": 720, "metadata": {"title": video}})
        self.assertEqual(status, 202, body)
        job = json.loads(body)["jobId"]
        self.assertTrue(wait_for(lambda: get_json(port, f"/api/jobs/{job}")["status"] == "downloading"),
                        get_json(port, f"/api/jobs/{job}"))
        return job

    def test_closing_while_downloads_run_asks_first(self):
        bin_folder = os.path.join(self.home, "bin")
        os.makedirs(bin_folder)
        engine = os.path.join(bin_folder, "yt-dlp")
        with open(engine, "w") as f:
            f.write(HANGING_ENGINE)
        os.chmod(engine, 0o755)
        os.symlink("/usr/bin/ffmpeg", os.path.join(bin_folder, "ffmpeg"))
        pids = os.path.join(self.home, "engine.pids")
        app = self.start(extra_env={"PATH": bin_folder, "QUORVANE_TEST_ENGINE_PIDS": pids})
        self.assertIsNotNone(app.window, app.why_no_window())
        app.wait_until("desktop-before-downloads.png", light_page_painted)
        port = listening_port(app.process.pid)
        jobs = [self.start_hanging_download(app, video) for video in ("HangingOne1", "HangingTwo2")]
        # The page tells the window what runs: its title shows it.
        title = re.compile(r"Quorvane \u00b7 2 downloading \u00b7 [0-9]+ %")
        self.assertTrue(wait_for(lambda: title.fullmatch(run("xdotool", "getwindowname", app.window))),
                        run("xdotool", "getwindowname", app.window))

        def question():
            return find_window("^Quit Quorvane\\?$")

        with open(pids) as f:
            engines = [int(line) for line in f if line.strip()]
        self.assertTrue(engines and all(alive(pid) for pid in engines), engines)

        def close_with_keys(*keys):
            run("xdotool", "windowfocus", "--sync", app.window)
            run("xdotool", "key", "--clearmodifiers", *keys)

        # Each way of closing asks, and each answer but Quit keeps the window
        # and its downloads: "Keep downloading" (Alt+K), Escape, and Return,
        # which a person typing on must not turn into a Quit.
        for name, close, answer in (
                ("the close button", lambda: run(CLOSE_WINDOW, app.window), ["--clearmodifiers", "alt+k"]),
                ("Ctrl+W", lambda: close_with_keys("ctrl+w"), ["Escape"]),
                ("Ctrl+Q", lambda: close_with_keys("ctrl+q"), ["Return"])):
            close()
            self.assertTrue(wait_for(lambda: question() is not None), f"{name} did not ask")
            if name == "the close button":
                run("import", "-window", question(), os.path.join(OUTPUT, "desktop-quit-question.png"))
            run("xdotool", "windowfocus", "--sync", question())
            run("xdotool", "key", *answer)
            self.assertTrue(wait_for(lambda: question() is None), f"{answer[-1]} left the question on screen")
            # A quit under way ends the process within moments: give it that long to show.
            self.assertFalse(wait_for(lambda: app.process.poll() is not None, 1), f"{answer[-1]} ended Quorvane")
            self.assertEqual(find_window("^Quorvane"), app.window)
            for job in jobs:
                self.assertEqual(get_json(port, f"/api/jobs/{job}")["status"], "downloading", answer[-1])
            self.assertTrue(all(alive(pid) for pid in engines), answer[-1])

        # Quit stops everything.
        close_with_keys("ctrl+q")
        self.assertTrue(wait_for(lambda: question() is not None), "Ctrl+Q did not ask")
        run("xdotool", "windowfocus", "--sync", question())
        run("xdotool", "key", "--clearmodifiers", "alt+q")
        self.assertEqual(app.process.wait(timeout=60), 0)
        self.assertTrue(wait_for(lambda: not any(alive(pid) for pid in engines)), "an engine outlived Quorvane")
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", port), timeout=2)

        # The next start lists the two as interrupted, to be retried, and starts nothing.
        again = self.start(extra_env={"PATH": bin_folder, "QUORVANE_TEST_ENGINE_PIDS": pids})
        self.assertIsNotNone(again.window, again.why_no_window())
        listed = get_json(listening_port(again.process.pid), "/api/jobs")["items"]
        self.assertEqual(sorted((job["id"], job["status"], job["code"]) for job in listed),
                         sorted((job, "error", "interrupted") for job in jobs), listed)
        with open(pids) as f:
            self.assertEqual(len([line for line in f if line.strip()]), len(engines))

    def test_window_fits_a_small_screen_and_reopens_where_it_was(self):
        screen = SmallScreen()
        self.addCleanup(screen.close)
        app = self.start(display=screen.display)
        self.assertIsNotNone(app.window, app.why_no_window())
        geometry = run("xdotool", "getwindowgeometry", app.window, display=screen.display)
        self.assertIn("Position: 0,0", geometry)
        self.assertIn("Geometry: 1366x728", geometry)  # a title bar's height spared
        hints = run("xprop", "-id", app.window, "WM_NORMAL_HINTS", display=screen.display)
        self.assertIn("program specified minimum size: 880 by 640", hints)
        # Made smaller and moved, it opens there the next time.
        run("xdotool", "windowsize", "--sync", app.window, "1000", "700", display=screen.display)
        run("xdotool", "windowmove", "--sync", app.window, "120", "20", display=screen.display)
        self.assertEqual(app.close(), 0)
        again = self.start(display=screen.display)
        self.assertIsNotNone(again.window, again.why_no_window())
        geometry = run("xdotool", "getwindowgeometry", again.window, display=screen.display)
        self.assertIn("Position: 120,20", geometry)
        self.assertIn("Geometry: 1000x700", geometry)
        self.assertEqual(again.close(), 0)

    def test_a_second_start_brings_the_first_forward_with_its_link(self):
        app = self.start()
        self.assertIsNotNone(app.window, app.why_no_window())
        app.wait_until("desktop-single-instance.png", light_page_painted)
        port = listening_port(app.process.pid)
        self.assertEqual(apps_of(self.home), [app.process.pid])
        root = run("xwininfo", "-root").split("Window id: ")[1].split()[0]

        def focused():
            return run("xdotool", "getwindowfocus")

        # Each later start, with a link or without, ends at once with 0: no
        # second window, no second server; the first comes to the front, and
        # looks the link up as a paste would.
        for link, video in (("https://youtu.be/SecondOne11", "SecondOne11"), (None, None),
                            ("  youtube.com/watch?v=SecondTwo22  ", "SecondTwo22")):
            run("xdotool", "windowfocus", "--sync", root)
            self.assertNotEqual(focused(), app.window)
            later = App(self.home, args=[link] if link else [], wait_for_window=False)
            self.apps.append(later)
            self.assertEqual(later.process.wait(timeout=60), 0, later.written(later.err))
            self.assertTrue(wait_for(lambda: focused() == app.window), f"{link}: the window stayed behind")
            if video:
                self.assertTrue(wait_for(lambda: ["--", f"https://www.youtube.com/watch?v={video}"] in engine_calls(app.record)),
                                engine_calls(app.record))
            self.assertEqual(subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quorvane"],
                                            capture_output=True, text=True).stdout.split(), [app.window])
            self.assertEqual(apps_of(self.home), [app.process.pid])
            self.assertEqual(listening_port(app.process.pid), port)
        # Nothing runs, so closing does not ask.
        self.assertEqual(app.close(), 0)

        # A start given a link opens the window and looks the link up once the page is there.
        again = self.start(args=["https://youtu.be/FirstOwn333"])
        self.assertIsNotNone(again.window, again.why_no_window())
        self.assertTrue(wait_for(lambda: ["--", "https://www.youtube.com/watch?v=FirstOwn333"] in engine_calls(again.record)),
                        engine_calls(again.record))
        # Killed, it leaves its socket behind: the next start takes its place.
        again.kill()
        last = self.start()
        self.assertIsNotNone(last.window, last.why_no_window())
        self.assertEqual(apps_of(self.home), [last.process.pid])
        self.assertEqual(last.close(), 0)

    def test_paste_button_reads_the_clipboard_through_the_window(self):
        app = self.start()
        self.assertIsNotNone(app.window, app.why_no_window())
        app.wait_until("desktop-paste.png", light_page_painted)
        run("xdotool", "windowfocus", "--sync", app.window)
        set_clipboard("https://youtu.be/PasteButton")
        # From the focused link field, Tab reaches the Paste button (the clear button is hidden).
        run("xdotool", "key", "--clearmodifiers", "Tab", "space")
        self.assertTrue(wait_for(lambda: ["--", "https://www.youtube.com/watch?v=PasteButton"] in engine_calls(app.record)),
                        engine_calls(app.record))
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
