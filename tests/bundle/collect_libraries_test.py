#!/usr/bin/env python3
"""scripts/collect_libraries.py: which libraries count as the system's, how the
tools' answers are read, and, on this Linux build's own `quorvane`, that a
copy relocated with its libraries loads those copies and only the system's
from elsewhere. Exit 77 (skipped) without patchelf or the program."""

import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
SCRIPT = SOURCE / "scripts" / "collect_libraries.py"
BINARY = os.environ.get("QUORVANE_BINARY", "")

sys.dont_write_bytecode = True  # no __pycache__ in the source's scripts folder
found = importlib.util.spec_from_file_location("collect_libraries", SCRIPT)
collect = importlib.util.module_from_spec(found)
found.loader.exec_module(collect)


def clean_environment(**extra):
    environment = {k: v for k, v in os.environ.items() if not k.startswith("LD_")}
    environment.update(extra)
    return environment


class SystemRule(unittest.TestCase):
    def test_only_glibc_and_the_compiler_runtime_are_the_system_on_linux(self):
        cases = [
            ("/lib/x86_64-linux-gnu/libc.so.6", True),
            ("/lib/x86_64-linux-gnu/libm.so.6", True),
            ("/lib/x86_64-linux-gnu/libpthread.so.0", True),
            ("/lib/x86_64-linux-gnu/libresolv.so.2", True),
            ("/lib64/ld-linux-x86-64.so.2", True),
            ("/lib/ld-linux-aarch64.so.1", True),
            ("/lib/x86_64-linux-gnu/libstdc++.so.6", True),
            ("/lib/x86_64-linux-gnu/libgcc_s.so.1", True),
            ("/lib/x86_64-linux-gnu/libcurl.so.4", False),
            ("/lib/x86_64-linux-gnu/libcrypto.so.3", False),
            ("/lib/x86_64-linux-gnu/libmagic.so.1", False),  # begins like libm
            ("/lib/x86_64-linux-gnu/libcom_err.so.2", False),  # begins like libc
            ("/usr/lib/x86_64-linux-gnu/libz.so.1", False),
            ("libc.so.6", True),
        ]
        for path, system in cases:
            with self.subTest(path=path):
                self.assertEqual(collect.is_system_library("Linux", path), system)

    def test_only_usr_lib_and_system_are_the_system_on_macos(self):
        cases = [
            ("/usr/lib/libSystem.B.dylib", True),
            ("/usr/lib/libc++.1.dylib", True),
            ("/System/Library/Frameworks/Cocoa.framework/Versions/A/Cocoa", True),
            ("/opt/homebrew/opt/curl/lib/libcurl.4.dylib", False),
            ("/usr/local/lib/libarchive.13.dylib", False),
            ("/usr/libexec/x.dylib", False),
            ("@rpath/libfoo.dylib", False),
        ]
        for path, system in cases:
            with self.subTest(path=path):
                self.assertEqual(collect.is_system_library("Darwin", path), system)

    def test_a_system_without_a_rule_is_refused(self):
        with self.assertRaises(collect.CollectionError):
            collect.is_system_library("Windows", "C:/x.dll")


class ToolAnswers(unittest.TestCase):
    def test_reads_ldd_and_refuses_a_library_it_cannot_find(self):
        text = (
            "\tlinux-vdso.so.1 (0x00007ffd5b1f2000)\n"
            "\tlibcurl.so.4 => /lib/x86_64-linux-gnu/libcurl.so.4 (0x00007f93e9041000)\n"
            "\tlibc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x00007f93e841e000)\n"
            "\t/lib64/ld-linux-x86-64.so.2 (0x00007f93e933c000)\n"
        )
        self.assertEqual(
            collect.parse_ldd(text),
            [("libcurl.so.4", "/lib/x86_64-linux-gnu/libcurl.so.4"), ("libc.so.6", "/lib/x86_64-linux-gnu/libc.so.6")],
        )
        with self.assertRaisesRegex(collect.CollectionError, "librnp.so.0 is needed but not found"):
            collect.parse_ldd(text + "\tlibrnp.so.0 => not found\n")

    def test_reads_otool_names_and_rpaths(self):
        names = (
            "/opt/homebrew/opt/curl/lib/libcurl.4.dylib:\n"
            "\t/opt/homebrew/opt/curl/lib/libcurl.4.dylib (compatibility version 13.0.0, current version 13.0.0)\n"
            "\t@rpath/libnghttp2.14.dylib (compatibility version 43.0.0, current version 43.4.0)\n"
            "\t/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 1351.0.0)\n"
        )
        self.assertEqual(
            collect.parse_otool_libraries(names),
            ["/opt/homebrew/opt/curl/lib/libcurl.4.dylib", "@rpath/libnghttp2.14.dylib", "/usr/lib/libSystem.B.dylib"],
        )
        universal = (
            "Quorvane (architecture x86_64):\n"
            "\t@rpath/libcurl.4.dylib (compatibility version 13.0.0, current version 13.0.0)\n"
            "Quorvane (architecture arm64):\n"
            "\t@rpath/libcurl.4.dylib (compatibility version 13.0.0, current version 13.0.0)\n"
            "\t/usr/lib/libc++.1.dylib (compatibility version 1.0.0, current version 1700.0.0)\n"
        )
        self.assertEqual(collect.parse_otool_libraries(universal), ["@rpath/libcurl.4.dylib", "/usr/lib/libc++.1.dylib"])
        load_commands = (
            "Load command 12\n          cmd LC_RPATH\n      cmdsize 32\n         path @loader_path/../lib (offset 12)\n"
            "Load command 13\n          cmd LC_LOAD_DYLIB\n      cmdsize 56\n         name /usr/lib/libSystem.B.dylib (offset 24)\n"
            "Load command 14\n          cmd LC_RPATH\n      cmdsize 40\n         path /opt/homebrew/lib (offset 12)\n"
        )
        self.assertEqual(collect.parse_otool_rpaths(load_commands), ["@loader_path/../lib", "/opt/homebrew/lib"])

    def test_resolves_install_names_as_dyld_does(self):
        files = {
            "/opt/homebrew/lib/libnghttp2.14.dylib",
            "/app/Contents/Frameworks/libz.1.dylib",
            "/app/Contents/lib/libx.dylib",
            "/opt/homebrew/opt/curl/lib/libcurl.4.dylib",
        }
        exists = files.__contains__
        loader = "/opt/homebrew/opt/curl/lib/libcurl.4.dylib"
        program = "/app/Contents/MacOS/Quorvane"
        cases = [
            ("@rpath/libnghttp2.14.dylib", ["/nowhere", "/opt/homebrew/lib"], "/opt/homebrew/lib/libnghttp2.14.dylib"),
            ("@rpath/libz.1.dylib", ["@executable_path/../Frameworks"], "/app/Contents/Frameworks/libz.1.dylib"),
            ("@rpath/libnghttp2.14.dylib", [], None),
            ("@loader_path/libcurl.4.dylib", [], "/opt/homebrew/opt/curl/lib/libcurl.4.dylib"),
            ("@executable_path/../lib/libx.dylib", [], "/app/Contents/lib/libx.dylib"),
            ("/opt/homebrew/lib/missing.dylib", [], None),
            ("/usr/lib/libSystem.B.dylib", [], "/usr/lib/libSystem.B.dylib"),  # in the shared cache, not on disk
        ]
        for name, rpaths, where in cases:
            with self.subTest(name=name, rpaths=rpaths):
                self.assertEqual(collect.resolve_install_name(name, loader, program, rpaths, exists), where)

    def test_reads_the_newest_macos_any_slice_asks_for(self):
        build = "Load command 9\n      cmd LC_BUILD_VERSION\n  cmdsize 32\n platform 1\n    minos {}\n      sdk 15.2\n"
        old = "Load command 8\n      cmd LC_VERSION_MIN_MACOSX\n  cmdsize 16\n  version {}\n      sdk 10.15\n"
        cases = [
            (build.format("15.0"), "15.0"),
            (build.format("14.0") + build.format("15.4"), "15.4"),
            (build.format("15.10") + build.format("15.9"), "15.10"),
            (old.format("10.13") + build.format("11.0"), "11.0"),
            (old.format("10.15"), "10.15"),
            ("Load command 1\n      cmd LC_SEGMENT_64\n", None),
        ]
        for text, version in cases:
            with self.subTest(version=version):
                self.assertEqual(collect.parse_minimum_macos(text), version)

    def test_names_a_copy_by_rpath_and_refuses_foreign_frameworks(self):
        self.assertEqual(collect.macos_install_name("/opt/homebrew/opt/curl/lib/libcurl.4.dylib"), "@rpath/libcurl.4.dylib")
        with self.assertRaises(collect.CollectionError):
            collect.macos_install_name("/opt/homebrew/Frameworks/Python.framework/Versions/3.13/Python")


@unittest.skipUnless(sys.platform.startswith("linux"), "the relocation runs on the Linux build")
class Relocation(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="quorvane-libraries-"))
        self.addCleanup(shutil.rmtree, self.folder)
        self.program = self.folder / "bin" / "quorvane"
        self.program.parent.mkdir()
        shutil.copy2(BINARY, self.program)
        self.libraries = self.folder / "lib"

    def script(self, *arguments):
        return subprocess.run([sys.executable, str(SCRIPT), *arguments], capture_output=True, text=True,
                              env=clean_environment(), timeout=300)

    def test_the_copy_loads_its_copied_libraries_and_only_the_system_from_elsewhere(self):
        done = self.script("collect", "--into", str(self.libraries), str(self.program))
        self.assertEqual(done.returncode, 0, done.stderr)
        listed = {line.split(" ", 1)[0] for line in done.stdout.splitlines()}
        copied = {entry.name for entry in self.libraries.iterdir()}
        self.assertEqual(listed, copied)
        # The libraries this build links to are among them; glibc's and the compiler runtime are not.
        for stem in ("libcurl", "libarchive", "librnp", "libcrypto", "libutf8proc", "libboost_program_options"):
            self.assertTrue(any(name.startswith(stem + ".so") for name in copied), f"{stem} was not copied")
        for name in copied:
            self.assertFalse(collect.is_system_library("Linux", name), f"{name} is the system's, yet was copied")

        runpath = subprocess.run(["readelf", "-d", str(self.program)], capture_output=True, text=True, check=True)
        self.assertIn("[$ORIGIN/../lib]", runpath.stdout)

        # The loader, asked what it would load: every copy from the copies' folder.
        resolved = dict(collect.parse_ldd(subprocess.run(["ldd", str(self.program)], capture_output=True, text=True,
                                                         env=clean_environment(), check=True).stdout))
        for name in copied:
            self.assertEqual(os.path.realpath(resolved[name]), str((self.libraries / name).resolve()), name)

        # And the program run: it starts, and what it loaded came from the copies or is the system's.
        ran = subprocess.run([str(self.program), "--help"], capture_output=True, text=True, timeout=60,
                             env=clean_environment(LD_DEBUG="libs"))
        self.assertEqual(ran.returncode, 0, ran.stderr[-2000:])
        self.assertIn("--port", ran.stdout)
        loaded = [line.split("calling init:", 1)[1].strip() for line in ran.stderr.splitlines() if "calling init:" in line]
        self.assertTrue(loaded)
        from_copies = set()
        for path in loaded:
            name = os.path.basename(path)
            if Path(path).resolve().parent == self.libraries.resolve():
                from_copies.add(name)
            else:
                self.assertTrue(collect.is_system_library("Linux", path), f"{path} was loaded from outside the copies")
        self.assertEqual(from_copies, copied)

    def test_copies_load_each_other_once_the_originals_are_gone_and_a_missing_one_is_named(self):
        # Two libraries of our own, the first needing the second, and a program
        # that finds them through a search path into a folder removed later.
        built = self.folder / "built"
        built.mkdir()
        (built / "second.c").write_text("int second(void) { return 40; }\n")
        (built / "first.c").write_text("int second(void);\nint first(void) { return second() + 2; }\n")
        (built / "main.c").write_text("int first(void);\nint main(void) { return first() == 42 ? 0 : 1; }\n")
        compiler = shutil.which("cc") or shutil.which("gcc")
        def compile_(*arguments):
            subprocess.run([compiler, *arguments], cwd=built, check=True, capture_output=True)
        compile_("-shared", "-fPIC", "-o", "libquorvane_second.so.1", "-Wl,-soname,libquorvane_second.so.1", "second.c")
        compile_("-shared", "-fPIC", "-o", "libquorvane_first.so.1", "-Wl,-soname,libquorvane_first.so.1", "first.c",
                 "libquorvane_second.so.1", f"-Wl,-rpath,{built}")
        program = self.folder / "bin" / "probe"
        compile_("-o", str(program), "main.c", "libquorvane_first.so.1", f"-Wl,-rpath,{built}", f"-Wl,-rpath-link,{built}")

        done = self.script("collect", "--into", str(self.libraries), str(program))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("libquorvane_first.so.1", done.stdout)
        self.assertIn("libquorvane_second.so.1", done.stdout)
        shutil.rmtree(built)
        ran = subprocess.run([str(program)], env=clean_environment(), capture_output=True, timeout=60)
        self.assertEqual(ran.returncode, 0, ran.stderr)

        (self.libraries / "libquorvane_second.so.1").unlink()
        done = self.script("list", str(program))
        self.assertEqual(done.returncode, 1)
        self.assertIn("libquorvane_second.so.1 is needed but not found", done.stderr)

    def test_refuses_what_is_no_program(self):
        done = self.script("list", str(self.folder / "nothing"))
        self.assertEqual(done.returncode, 1)
        self.assertIn("is not a file", done.stderr)


if __name__ == "__main__":
    missing = [] if shutil.which("patchelf") else ["patchelf is not installed (scripts/install_dependencies.sh test installs it)"]
    if not BINARY or not os.path.isfile(BINARY):
        missing.append("QUORVANE_BINARY does not name the built quorvane")
    if missing and sys.platform.startswith("linux"):
        print("; ".join(missing))
        sys.exit(77)
    unittest.main()
