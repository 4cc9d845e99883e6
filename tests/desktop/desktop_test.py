"""The desktop launcher in a real window under Xvfb (run by ctest through
xvfb-run): its size and limits, the page served through the Host check, a
screenshot, closing, and private mode."""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

APP = os.environ["QUORVANE_APP"]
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


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()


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
    def __init__(self, home, binary=APP, extra_env=None):
        self.record = os.path.join(home, "engine.log")
        env = {"HOME": home, "PATH": PATH, "DISPLAY": os.environ["DISPLAY"], "QUORVANE_ENGINE_LOG": self.record}
        if "XAUTHORITY" in os.environ:  # xvfb-run's key to the display
            env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        env.update(extra_env or {})
        # setpriv has the kernel end the app should this test die first.
        self.process = subprocess.Popen(["/usr/bin/setpriv", "--pdeathsig", "TERM", "--", binary],
                                        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = None
        for _ in range(600):
            found = subprocess.run(["xdotool", "search", "--name", "^Quorvane$"], capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                self.window = ids[0]
                break
            if self.process.poll() is not None:
                break
            time.sleep(0.05)

    def wait_until(self, name, ready, seconds=20):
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
        run(CLOSE_WINDOW, self.window)
        return self.process.wait(timeout=15)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()

    def why_no_window(self):
        """What the launcher said, when it ended without a window."""
        if self.process.poll() is None:
            return "still running, but no window titled Quorvane"
        _, err = self.process.communicate()
        return f"ended with {self.process.returncode}: {err.decode(errors='replace')[-2000:]}"


def image_stats(path):
    """(mean, max) brightness from 0 to 1, and the centre pixel's colour."""
    mean, maximum = run("convert", path, "-colorspace", "Gray", "-format", "%[fx:mean] %[fx:maxima]", "info:").split()
    centre = run("convert", path, "-gravity", "center", "-crop", "1x1+0+0", "-format", "%[pixel:p{0,0}]", "info:")
    return float(mean), float(maximum), centre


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
        if expect_window and app.window is None and app.process.poll() is not None:
            # Seen once in many runs under Xvfb: the launcher ended at once without
            # a window. Say so, and try once more so that the rest is still tested.
            print(f"\nfirst start without a window: {app.why_no_window()}", flush=True)
            app = App(self.home, **kwargs)
            self.apps.append(app)
        return app

    def test_window_page_screenshot_and_close(self):
        app = self.start()
        self.assertIsNotNone(app.window, app.why_no_window())
        geometry = run("xdotool", "getwindowgeometry", app.window)
        self.assertIn("Geometry: 1420x920", geometry)
        hints = run("xprop", "-id", app.window, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 880 by 640", hints)
        self.assertTrue(os.path.isdir(os.path.join(self.home, "Downloads", "Quorvane")))
        port = listening_port(app.process.pid)
        self.assertIsNotNone(port)

        mean, maximum, _ = app.wait_until("desktop-1420x920.png", lambda stats: stats[1] > 0.6)
        self.assertLess(mean, 0.2, "the page is not the dark page: blank or white")
        self.assertGreater(maximum, 0.6, "nothing bright on the page: it did not render")

        # The page's own request, with its Host and Origin, reaches the engine:
        # type a link into the focused paste field and press Enter.
        run("xdotool", "windowfocus", "--sync", app.window)
        run("xdotool", "type", "--delay", "5", "https://youtu.be/dQw4w9WgXcQ")
        run("xdotool", "key", "Return")
        # The engine's calls, one per line: its version is asked first, then the look-up.
        def calls():
            if not os.path.exists(app.record):
                return []
            with open(app.record) as log:
                return [json.loads(line)[-2:] for line in log if line.endswith("\n")]
        for _ in range(100):
            if ["--", "https://youtu.be/dQw4w9WgXcQ"] in calls():
                break
            time.sleep(0.05)
        self.assertIn(["--", "https://youtu.be/dQw4w9WgXcQ"], calls())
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
            _, _, centre = app.wait_until(f"desktop-storage-run{run_number}.png",
                                          lambda stats: "255,0" in stats[2] or "0,255" in stats[2])
            self.assertIn(centre, ("srgb(0,255,0)", "rgb(0,255,0)"), f"run {run_number} found stored data: {centre}")
            self.assertEqual(app.close(), 0)

    def test_without_the_engine_no_window_opens(self):
        bin_folder = os.path.join(self.home, "bin")
        os.makedirs(bin_folder)
        os.symlink("/usr/bin/ffmpeg", os.path.join(bin_folder, "ffmpeg"))
        app = self.start(expect_window=False, extra_env={"PATH": bin_folder})
        out, _ = app.process.communicate(timeout=10)
        self.assertEqual(app.process.returncode, 1)
        self.assertEqual(out.decode(), "Quorvane's local runtime is not installed. "
                                       "Double-click start.command to set it up.\n")
        self.assertIsNone(app.window)
        self.assertEqual(os.listdir(self.home), ["bin"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
