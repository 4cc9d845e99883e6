#!/usr/bin/env python3
"""scripts/fetch_packaged_engine.sh, which fetches the engine a package
carries with Quorvane's own updater: against a local release channel whose
sums are signed with a key made here, a good release is copied out and runs,
and a release whose bytes do not match the signed sum is refused in the
updater's sentence, leaving nothing behind. Exit 77 (skipped) without gpg, the
built program or the shared engine release."""

import functools
import hashlib
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
SCRIPT = SOURCE / "scripts" / "fetch_packaged_engine.sh"
BINARY = os.environ.get("QUORVANE_BINARY", "")
ENGINE = Path(os.environ.get("QUORVANE_CURRENT_ENGINE", SOURCE.parent / "shared" / "engine" / "yt-dlp-2026.08.19"))
GPG = shutil.which("gpg")
# A self-contained release as the macOS one is shaped: a zip of a folder's
# worth of files whose program has the zip's name.
ASSET = "yt-dlp_selfcontained.zip"
PROGRAM = "yt-dlp_selfcontained"


def self_contained_release(folder):
    path = folder / ASSET
    with zipfile.ZipFile(path, "w") as archive:
        program = zipfile.ZipInfo(PROGRAM)
        program.external_attr = 0o755 << 16
        archive.writestr(program, ENGINE.read_bytes())
        archive.writestr("_internal/base_library.txt", "the release's own files\n")
    return path.read_bytes()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


class Channel:
    """A release channel on 127.0.0.1 with SHA2-256SUMS and its detached signature."""

    def __init__(self, folder, release_bytes, summed_bytes):
        self.folder = folder
        folder.mkdir()
        (folder / ASSET).write_bytes(release_bytes)
        digest = hashlib.sha256(summed_bytes).hexdigest()
        (folder / "SHA2-256SUMS").write_text(f"{digest}  {ASSET}\n")
        self.gnupg = Path(tempfile.mkdtemp(prefix="quorvane-gpg-"))
        self.gpg("--quick-gen-key", "Quorvane test release <release@invalid>", "ed25519", "sign", "never")
        self.gpg("--detach-sign", "--output", str(folder / "SHA2-256SUMS.sig"), str(folder / "SHA2-256SUMS"))
        self.key = folder.parent / "release-key.asc"
        self.key.write_bytes(self.gpg("--armor", "--export"))
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=str(folder)))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def gpg(self, *arguments):
        done = subprocess.run([GPG, "--batch", "--quiet", "--passphrase", "", *arguments], capture_output=True,
                              env={"GNUPGHOME": str(self.gnupg), "PATH": "/usr/bin:/bin"}, timeout=120)
        if done.returncode != 0:
            raise RuntimeError(done.stderr.decode(errors="replace"))
        return done.stdout

    def environment(self):
        environment = dict(os.environ)
        environment.update({
            "QUORVANE_ENGINE_RELEASES": f"http://127.0.0.1:{self.server.server_port}",
            "QUORVANE_ENGINE_ASSET": ASSET,
            "QUORVANE_ENGINE_KEY": str(self.key),
        })
        return environment

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        subprocess.run(["gpgconf", "--kill", "gpg-agent"], env={"GNUPGHOME": str(self.gnupg), "PATH": "/usr/bin:/bin"},
                       capture_output=True)
        shutil.rmtree(self.gnupg, ignore_errors=True)


class FetchPackagedEngine(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="quorvane-package-engine-"))
        self.addCleanup(shutil.rmtree, self.folder)
        self.into = self.folder / "out" / "engine"

    def fetch(self, release_bytes, summed_bytes):
        channel = Channel(self.folder / "channel", release_bytes, summed_bytes)
        self.addCleanup(channel.close)
        return subprocess.run([str(SCRIPT), BINARY, str(self.into)], capture_output=True, text=True,
                              env=channel.environment(), timeout=600)

    def test_a_signed_release_is_fetched_checked_and_copied_out_where_it_runs(self):
        release = self_contained_release(self.folder)
        done = self.fetch(release, release)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[-1], "2026.08.19")
        # The release's whole folder, away from where the updater put it, still runs.
        self.assertTrue((self.into / "_internal" / "base_library.txt").is_file())
        ran = subprocess.run([str(self.into / PROGRAM), "--version"], capture_output=True, text=True, timeout=120)
        self.assertEqual(ran.stdout.strip(), "2026.08.19", ran.stderr)
        # The packaged app finds it by the engine's usual name, a link within the folder.
        self.assertEqual(os.readlink(self.into / "yt-dlp"), PROGRAM)
        ran = subprocess.run([str(self.into / "yt-dlp"), "--version"], capture_output=True, text=True, timeout=120)
        self.assertEqual(ran.stdout.strip(), "2026.08.19", ran.stderr)

    def test_bytes_that_do_not_match_the_signed_sum_are_refused_in_a_sentence(self):
        release = self_contained_release(self.folder)
        done = self.fetch(release + b"changed", release)
        self.assertEqual(done.returncode, 1)
        # The updater's own sentence follows, whatever its words.
        self.assertRegex(done.stderr, r"fetch_packaged_engine\.sh: the engine could not be fetched: \S.*\.")
        self.assertFalse(self.into.exists())

    def test_refuses_a_folder_that_is_there_already(self):
        self.into.mkdir(parents=True)
        done = subprocess.run([str(SCRIPT), BINARY, str(self.into)], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertIn("is there already", done.stderr)


if __name__ == "__main__":
    missing = []
    if not GPG:
        missing.append("gpg is not installed")
    if not BINARY or not os.path.isfile(BINARY):
        missing.append("QUORVANE_BINARY does not name the built quorvane")
    if not ENGINE.is_file():
        missing.append(f"the engine release {ENGINE} is absent (QUORVANE_CURRENT_ENGINE names it)")
    if missing:
        print("; ".join(missing))
        sys.exit(77)
    unittest.main()
