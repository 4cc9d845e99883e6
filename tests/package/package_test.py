#!/usr/bin/env python3
"""The Debian package on a clean system.

Builds the package with scripts/make_package.sh from this build tree, makes a
clean Debian root with mmdebstrap holding only the package, what it depends
on and python3 (which the tests' engine, a one-file Python zip, needs: the
package's own engine needs none), and there starts
`quorvane --no-open --no-engine-update` as a user with a fresh home. The
engine is the tests' stand-in in /usr/local/bin, which sends the video's link
to local media served from outside the root and runs the engine's current
release on it.

Exits 77, saying why, where it cannot run: not as root, without mmdebstrap,
dpkg-deb, desktop-file-validate or appstreamcli, without the engine's release,
or when the Debian archive cannot be reached.

Environment: QUORVANE_SOURCE_DIR, QUORVANE_BUILD_DIR, QUORVANE_TEST_MEDIA_DIR
(set by CTest); QUORVANE_CURRENT_ENGINE (else ../shared/engine/ beside the
checkout).
"""
import glob
import gzip
import http.client
import json
import os
import re
import selectors
import shutil
import signal
import subprocess
import sys
import time
import unittest
import urllib.request

SOURCE = os.environ.get("QUORVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SOURCE = os.path.realpath(SOURCE)
BUILD = os.path.realpath(os.environ.get("QUORVANE_BUILD_DIR", os.path.join(SOURCE, "build", "release")))
MEDIA = os.environ.get("QUORVANE_TEST_MEDIA_DIR", os.path.join(BUILD, "test-media"))
SUPPORT = os.path.join(SOURCE, "tests", "support")
WORK = os.path.join(BUILD, "package-test")
ROOT = os.path.join(WORK, "root")
# Downloaded archives, kept for the next run in this build folder only.
CACHE = os.path.join(WORK, "apt-cache")
USER_ID = 1000
HOME = "/home/tester"  # inside the root
VIDEO = "DashVideo01"


def current_engine():
    given = os.environ.get("QUORVANE_CURRENT_ENGINE")
    if given:
        return given
    beside = os.path.join(SOURCE, "..", "shared", "engine", "yt-dlp-2026.08.19")
    return os.path.realpath(beside) if os.path.exists(beside) else None


def os_release():
    values = {}
    with open("/etc/os-release") as lines:
        for line in lines:
            name, _, value = line.strip().partition("=")
            values[name] = value.strip('"')
    return values


def debian_sources(codename):
    """The host's apt entries for its own release, as one deb822 text."""
    stanzas = []
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        if not os.path.exists(path):
            continue
        with open(path) as lines:
            for line in lines:
                words = re.sub(r"\[[^]]*\]", "", line.split("#")[0]).split()
                if len(words) >= 4 and words[0] == "deb" and words[2].startswith(codename):
                    stanzas.append(f"Types: deb\nURIs: {words[1]}\nSuites: {words[2]}\n"
                                   f"Components: {' '.join(words[3:])}\n")
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as text:
            for stanza in re.split(r"\n\s*\n", text.read()):
                fields = dict(re.findall(r"^([A-Za-z-]+):[ \t]*(.*)$", stanza, re.M))
                suites = fields.get("Suites", "").split()
                if "deb" in fields.get("Types", "").split() and any(s.startswith(codename) for s in suites):
                    stanzas.append(f"Types: deb\nURIs: {fields['URIs']}\nSuites: {' '.join(suites)}\n"
                                   f"Components: {fields.get('Components', 'main')}\n")
    return "\n".join(stanzas)


def first_uri(sources):
    match = re.search(r"^URIs:\s*(\S+)", sources, re.M)
    return match.group(1) if match else None


def why_not():
    """The reason this test cannot run here, or None."""
    if not sys.platform.startswith("linux") or not shutil.which("dpkg-deb"):
        return "not a Debian system (no dpkg-deb)"
    if os.geteuid() != 0:
        return "not run as root: making the clean root and entering it needs root"
    for tool, package in (("mmdebstrap", "mmdebstrap"), ("desktop-file-validate", "desktop-file-utils"),
                          ("appstreamcli", "appstream"), ("dpkg-shlibdeps", "dpkg-dev")):
        if not shutil.which(tool):
            return f"{tool} is not installed (Debian's {package}; scripts/install_dependencies.sh test installs it)"
    if not os.path.isfile(os.path.join(BUILD, "quorvane-app")):
        return "quorvane-app is not built in this tree, and the package holds it"
    if not current_engine():
        return ("the engine's release 2026.08.19 is not available: not beside the checkout (../shared/engine/) "
                "nor named by QUORVANE_CURRENT_ENGINE")
    codename = os_release().get("VERSION_CODENAME", "")
    sources = debian_sources(codename) if codename else ""
    uri = first_uri(sources)
    if not uri:
        return "apt names no Debian archive for this system's release"
    try:
        urllib.request.urlopen(f"{uri.rstrip('/')}/dists/{codename}/InRelease", timeout=20).close()
    except OSError as error:
        return f"the Debian archive {uri} cannot be reached ({error})"
    return None


def run(*command, **options):
    result = subprocess.run(command, capture_output=True, text=True, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def in_root(*command):
    """A command inside the root, as root, with a plain environment."""
    return run("chroot", ROOT, "/usr/bin/env", "-i", "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", *command)


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


def read_line(process, seconds):
    """The first line of a child's standard output, within `seconds`."""
    selector = selectors.DefaultSelector()
    selector.register(process.stdout, selectors.EVENT_READ)
    if not selector.select(seconds):
        return None
    return process.stdout.readline().strip()


def processes_in_root():
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.path.realpath(f"/proc/{entry}/root") == ROOT:
                    found.append(int(entry))
            except OSError:
                pass
    return found


def clear_root():
    """Ends what runs in the root (this test started it, in this run or in
    one that was killed), unmounts its /proc and removes it."""
    for pid in processes_in_root():
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    wait_for(lambda: not processes_in_root(), 30)
    proc = os.path.join(ROOT, "proc")
    if os.path.ismount(proc):
        subprocess.run(["umount", proc])
    # Never remove a root whose /proc is still mounted.
    if os.path.ismount(proc):
        raise AssertionError(f"{proc} is still mounted")
    shutil.rmtree(ROOT, ignore_errors=True)


class Server:
    def __init__(self, port):
        self.port = port

    def request(self, method, path, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        headers = {"Host": f"127.0.0.1:{self.port}"}
        if body is not None:
            headers.update({"Content-Type": "application/json", "Origin": f"http://127.0.0.1:{self.port}"})
        connection.request(method, path, None if body is None else json.dumps(body), headers)
        response = connection.getresponse()
        answer = response.status, response.read()
        connection.close()
        return answer

    def json(self, method, path, body=None):
        status, text = self.request(method, path, body)
        return status, json.loads(text)


class CleanRoot(unittest.TestCase):
    app = None
    media = None

    @classmethod
    def setUpClass(cls):
        try:
            cls.make_root()
            cls.start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def make_root(cls):
        began = time.monotonic()
        lines = run(os.path.join(SOURCE, "scripts", "make_package.sh"), "--build", BUILD).splitlines()
        print(f"== package built in {time.monotonic() - began:.0f} s: {lines[-1:]}", flush=True)
        began = time.monotonic()
        cls.package = lines[-1]
        assert cls.package.endswith(".deb") and os.path.isfile(cls.package), lines[-1:]
        clear_root()
        os.makedirs(CACHE, exist_ok=True)
        codename = os_release()["VERSION_CODENAME"]
        sources = os.path.join(WORK, "debian.sources")
        with open(sources, "w") as out:
            out.write(debian_sources(codename))
        # The package goes in by its path (the hook shows it inside the root)
        # and apt brings what it depends on: only Depends, since mmdebstrap
        # leaves Recommends out.
        with open(os.path.join(WORK, "mmdebstrap.log"), "w+") as log:
            made = subprocess.run(
                ["mmdebstrap", "--mode=root", "--variant=apt",
                 "--hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount",
                 f"--include={cls.package}", "--include=python3",
                 "--skip=essential/unlink",
                 '--setup-hook=mkdir -p "$1/var/cache/apt/archives"',
                 f"--setup-hook=sync-in {CACHE} /var/cache/apt/archives",
                 f"--customize-hook=sync-out /var/cache/apt/archives {CACHE}",
                 codename, ROOT, sources], stdout=log, stderr=subprocess.STDOUT)
            log.seek(0)
            assert made.returncode == 0, "mmdebstrap failed:\n" + "".join(log.readlines()[-40:])
        print(f"== clean root made in {time.monotonic() - began:.0f} s", flush=True)
        # Quorvane finds its page from its own path, in /proc.
        run("mount", "-t", "proc", "proc", os.path.join(ROOT, "proc"))
        # The tests' engine: the stand-in alone (no fixtures, so every look-up
        # reaches the real engine) and the engine's release it runs.
        os.makedirs(os.path.join(ROOT, "opt", "engine"))
        shutil.copy(current_engine(), os.path.join(ROOT, "opt", "engine", "yt-dlp"))
        os.chmod(os.path.join(ROOT, "opt", "engine", "yt-dlp"), 0o755)
        shutil.copy(os.path.join(SUPPORT, "bin", "yt-dlp"), os.path.join(ROOT, "usr", "local", "bin", "yt-dlp"))
        os.chmod(os.path.join(ROOT, "usr", "local", "bin", "yt-dlp"), 0o755)
        with open(os.path.join(ROOT, "etc", "passwd"), "a") as out:
            out.write(f"tester:x:{USER_ID}:{USER_ID}::{HOME}:/bin/sh\n")
        with open(os.path.join(ROOT, "etc", "group"), "a") as out:
            out.write(f"tester:x:{USER_ID}:\n")
        os.makedirs(ROOT + HOME, mode=0o700)
        os.chown(ROOT + HOME, USER_ID, USER_ID)

    @classmethod
    def start(cls):
        run(os.path.join(SUPPORT, "make_test_media.sh"), MEDIA)
        cls.media_log = open(os.path.join(WORK, "media_server.err"), "w")
        # Should this test die, the kernel ends the media server and Quorvane too.
        cls.media = subprocess.Popen(["/usr/bin/setpriv", "--pdeathsig", "TERM", "--",
                                      "/usr/bin/python3", os.path.join(SUPPORT, "media_server.py"), MEDIA],
                                     stdout=subprocess.PIPE, stderr=cls.media_log, text=True,
                                     env={"PATH": "/usr/bin:/bin"})
        media_port = read_line(cls.media, 30)
        assert media_port and media_port.isdigit(), f"the media server did not start: {media_port}"
        cls.log = open(os.path.join(WORK, "quorvane.err"), "w+")
        environment = ["HOME=" + HOME, "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                       "QUORVANE_REAL_ENGINE=/opt/engine/yt-dlp",
                       f"QUORVANE_TEST_MEDIA_URL=http://127.0.0.1:{media_port}/{{id}}",
                       # The day the tests' engine (2026.08.19) is judged fresh on.
                       "QUORVANE_TODAY=2026-09-01"]
        cls.app = subprocess.Popen(
            ["chroot", ROOT, "setpriv", f"--reuid={USER_ID}", f"--regid={USER_ID}", "--clear-groups",
             "--pdeathsig", "TERM", "--", "/usr/bin/env", "-i", *environment,
             "quorvane", "--no-open", "--no-engine-update", "--port", "0"],
            stdout=subprocess.PIPE, stderr=cls.log, text=True)
        line = read_line(cls.app, 60) or ""
        prefix = "Quorvane is ready at http://127.0.0.1:"
        assert line.startswith(prefix), f"quorvane did not start: {line!r} {cls.app_errors()}"
        cls.server = Server(int(line[len(prefix):]))

    @classmethod
    def app_errors(cls):
        cls.log.seek(0)
        return cls.log.read()

    @classmethod
    def tearDownClass(cls):
        for child in (cls.app, cls.media):
            if child is not None and child.poll() is None:
                child.terminate()
                try:
                    child.wait(30)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        clear_root()  # with whatever Quorvane left running there (an engine, ffmpeg)

    def host_path(self, path):
        return ROOT + path

    def test_the_package_puts_its_files_in_their_places(self):
        listing = run("dpkg-deb", "--contents", self.package)
        for path in ("./usr/bin/quorvane", "./usr/bin/quorvane-app", "./usr/share/quorvane/web/index.html",
                     "./usr/share/applications/quorvane.desktop",
                     "./usr/share/metainfo/io.github.quorvane.Quorvane.metainfo.xml",
                     "./usr/share/icons/hicolor/scalable/apps/quorvane.svg",
                     "./usr/share/icons/hicolor/256x256/apps/quorvane.png",
                     "./usr/share/man/man1/quorvane.1.gz"):
            with self.subTest(path=path):
                self.assertRegex(listing, r"(?m)^\S+ root/root .* " + re.escape(path) + "$")
        # Nothing of a build tree or the source's set-up came along.
        self.assertNotIn("start.command", listing)
        self.assertNotIn("/usr/local", listing)

    def test_depends_are_computed_and_enough(self):
        depends = run("dpkg-deb", "--field", self.package, "Depends")
        for package in ("libc6", "libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "librnp0", "ffmpeg",
                        "xdg-utils", "ca-certificates"):
            with self.subTest(package=package):
                self.assertRegex(depends, r"(^|, )" + re.escape(package) + r"( \(|,|$)")
        # In the clean root every library the programs load is there, and no compiler is.
        for program in ("/usr/bin/quorvane", "/usr/bin/quorvane-app"):
            with self.subTest(program=program):
                self.assertNotIn("not found", in_root("ldd", program))
        for compiler in ("cc", "c++", "gcc", "g++", "clang"):
            self.assertFalse(os.path.exists(self.host_path("/usr/bin/" + compiler)), compiler)
        self.assertIn("ffmpeg", in_root("dpkg-query", "-W", "-f=${Package}\n", "ffmpeg"))

    def test_the_page_and_health_are_served(self):
        status, health = self.server.json("GET", "/api/health")
        self.assertEqual(status, 200, health)
        self.assertEqual(health["status"], "ok")
        self.assertEqual(health["downloadDirectory"], HOME + "/Downloads/Quorvane")
        for path, file in (("/", "index.html"), ("/scripts/app.js", "scripts/app.js"),
                           ("/styles/app.css", "styles/app.css")):
            with self.subTest(path=path):
                status, body = self.server.request("GET", path)
                self.assertEqual(status, 200)
                with open(self.host_path("/usr/share/quorvane/web/" + file), "rb") as served:
                    self.assertEqual(body, served.read())

    def test_launcher_entry_and_metainfo_validate(self):
        entry = self.host_path("/usr/share/applications/quorvane.desktop")
        run("desktop-file-validate", entry)
        with open(entry) as text:
            fields = dict(re.findall(r"^([A-Za-z]+)=(.*)$", text.read(), re.M))
        self.assertRegex(fields["Exec"], r"^quorvane-app( %u)?$")
        self.assertTrue(os.access(self.host_path("/usr/bin/quorvane-app"), os.X_OK))
        self.assertTrue(os.path.isfile(self.host_path(f"/usr/share/icons/hicolor/scalable/apps/{fields['Icon']}.svg")))
        metainfo = self.host_path("/usr/share/metainfo/io.github.quorvane.Quorvane.metainfo.xml")
        run("appstreamcli", "validate", "--no-net", "--explain", metainfo)
        with open(metainfo) as text:
            launchable = re.search(r'<launchable type="desktop-id">([^<]+)</launchable>', text.read())
        self.assertIsNotNone(launchable)
        self.assertTrue(os.path.isfile(self.host_path("/usr/share/applications/" + launchable.group(1))))

    def test_the_man_page_reads_cleanly_and_names_every_option(self):
        with gzip.open(self.host_path("/usr/share/man/man1/quorvane.1.gz"), "rt") as page:
            roff = page.read()
        warnings = subprocess.run(["groff", "-man", "-ww", "-z"], input=roff, capture_output=True, text=True)
        self.assertEqual((warnings.returncode, warnings.stderr), (0, ""))
        options = set(re.findall(r"--[a-z][a-z-]+", in_root("quorvane", "--help")))
        self.assertIn("--no-engine-update", options)
        named = set(re.findall(r"--[a-z][a-z-]+", roff.replace("\\-", "-")))
        self.assertEqual(options - named, set())

    def test_a_look_up_and_a_download_of_local_media_keep_their_files_in_the_freedesktop_folders(self):
        link = f"https://www.youtube.com/watch?v={VIDEO}"
        status, card = self.server.json("POST", "/api/inspect", {"url": link})
        self.assertEqual(status, 200, f"{card} {self.app_errors()}")
        self.assertEqual(card["title"], VIDEO)
        status, started = self.server.json("POST", "/api/download", {"url": link, "mode": "video", "quality": 360})
        self.assertEqual(status, 202, started)

        def ended():
            record = self.server.json("GET", "/api/jobs/" + started["jobId"])[1]
            return record if record["status"] in ("done", "error", "cancelled") else None
        record = wait_for(ended, 180)
        self.assertIsNotNone(record, "the download did not end")
        self.assertEqual(record["status"], "done", f"{record} {self.app_errors()}")

        saved = self.host_path(f"{HOME}/Downloads/Quorvane/{VIDEO} [{VIDEO}].mp4")
        self.assertTrue(os.path.isfile(saved), os.listdir(os.path.dirname(saved)))
        streams = json.loads(run("ffprobe", "-v", "error", "-show_streams", "-of", "json", saved))["streams"]
        self.assertEqual(sorted(s["codec_type"] for s in streams), ["audio", "video"])
        self.assertEqual(os.stat(saved).st_uid, USER_ID)
        # Its files in the freedesktop folders of the fresh home, none in a Mac's.
        home = self.host_path(HOME)
        found = sorted(os.path.relpath(os.path.join(folder, name), home)
                       for folder, folders, files in os.walk(home) for name in folders + files)
        for path in (".local/share/quorvane/history.json", ".cache/quorvane/temp"):
            with self.subTest(path=path):
                self.assertIn(path, found)
        self.assertEqual([path for path in found if path.startswith("Library")], [])
        if ".local/share/quorvane/history.json" in found:
            with open(os.path.join(home, ".local/share/quorvane/history.json")) as history:
                self.assertIn(f"{VIDEO} [{VIDEO}].mp4", history.read())


if __name__ == "__main__":
    reason = why_not()
    if reason:
        print(reason)
        sys.exit(77)
    os.makedirs(WORK, exist_ok=True)
    sys.exit(0 if unittest.main(exit=False, verbosity=2).result.wasSuccessful() else 1)
