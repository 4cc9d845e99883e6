#!/usr/bin/env python3
"""Copies the libraries programs need, apart from the system's, beside them and
points the programs at the copies, so that a package runs on a machine that has
only the system. Two back ends, chosen by the running system:

- Linux: the closure from ldd; the copies' and the programs' search path
  (DT_RUNPATH) rewritten with patchelf to $ORIGIN-relative folders.
- macOS: the closure from otool -L (with @rpath, @loader_path and
  @executable_path resolved); every copy's id and every reference to it
  rewritten with install_name_tool to @rpath/NAME, and an @loader_path rpath
  added to each program and copy. Signing is the caller's (inside-out, after
  the last rewrite: a rewrite breaks a signature).

The system's libraries, never copied:
- Linux: glibc's (libc, libm, the loader and the rest of its set) and the
  compiler's runtime (libstdc++, libgcc_s). Every Debian or Ubuntu base has
  them; glibc must be the one that matches its loader, and a copied libstdc++
  older than one a system library in the same process needs breaks that library.
- macOS: whatever lies under /usr/lib or /System (the dyld shared cache:
  since macOS 11 these are not even files on disk). /usr/local is not the
  system's.

Usage:
  collect_libraries.py list PROGRAM...
      the libraries that would be copied, one "NAME PATH" a line
  collect_libraries.py collect --into FOLDER PROGRAM...
      copies them into FOLDER and rewrites the programs and the copies
  collect_libraries.py minimum FILE...
      macOS: "VERSION FILE" for the file that needs the newest macOS
"""

import argparse
import os
import platform
import re
import shutil
import subprocess
import sys
from pathlib import Path

# glibc's libraries and the compiler's runtime, by the name before ".so".
LINUX_SYSTEM_STEMS = {
    "ld-linux", "ld-linux-x86-64", "ld-linux-aarch64", "ld-linux-armhf", "ld64",
    "libc", "libm", "libmvec", "libdl", "libpthread", "librt", "libresolv", "libutil",
    "libanl", "libnsl", "libcrypt", "libBrokenLocale", "libthread_db", "libnss_files",
    "libnss_dns", "libc_malloc_debug", "libmemusage", "libpcprofile",
    "libstdc++", "libgcc_s", "libatomic",
}
MACOS_SYSTEM_PREFIXES = ("/usr/lib/", "/System/")


class CollectionError(Exception):
    pass


def library_stem(name):
    """'libstdc++.so.6' -> 'libstdc++'; 'ld-linux-x86-64.so.2' -> 'ld-linux-x86-64'."""
    base = os.path.basename(name)
    return base.split(".so", 1)[0]


def is_system_library(system, path):
    if system == "Linux":
        return library_stem(path) in LINUX_SYSTEM_STEMS
    if system == "Darwin":
        return path.startswith(MACOS_SYSTEM_PREFIXES)
    raise CollectionError(f"no library rule for {system}")


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise CollectionError(f"{' '.join(map(str, command))} failed: {done.stderr.strip() or done.returncode}")
    return done.stdout


# ---- Linux ----------------------------------------------------------------

LDD_LINE = re.compile(r"^\s*(\S+)\s+=>\s+(\S+)\s+\(0x[0-9a-f]+\)\s*$")
LDD_MISSING = re.compile(r"^\s*(\S+)\s+=>\s+not found\s*$")


def parse_ldd(text):
    """ldd's output as (name, path) for each library it resolved. A library it
    could not find is an error: the package would not run."""
    found = []
    for line in text.splitlines():
        missing = LDD_MISSING.match(line)
        if missing:
            raise CollectionError(f"{missing.group(1)} is needed but not found")
        match = LDD_LINE.match(line)
        if match:
            found.append((match.group(1), match.group(2)))
    return found


def linux_needed(programs):
    needed = {}
    for program in programs:
        for name, path in parse_ldd(run(["ldd", str(program)])):
            if not is_system_library("Linux", path):
                needed.setdefault(name, os.path.realpath(path))
    return needed


def linux_collect(programs, into):
    needed = linux_needed(programs)
    into.mkdir(parents=True, exist_ok=True)
    for name, path in needed.items():
        copy = into / name
        shutil.copyfile(path, copy)
        copy.chmod(0o644)
        # The copies find each other where they lie (RUNPATH is not inherited).
        run(["patchelf", "--set-rpath", "$ORIGIN", str(copy)])
    for program in programs:
        relative = os.path.relpath(into, Path(program).resolve().parent)
        run(["patchelf", "--set-rpath", f"$ORIGIN/{relative}", str(program)])
    return needed


# ---- macOS ----------------------------------------------------------------


def parse_otool_libraries(text):
    """otool -L's output: the install names after the first line (the file's own
    name), and for a library its own id first, which is skipped by the caller."""
    names = []
    for line in text.splitlines()[1:]:
        line = line.strip()
        # A universal file's other slices begin with "FILE (architecture arm64):".
        if line and not line.endswith(":"):
            name = line.split(" (compatibility", 1)[0].strip()
            if name not in names:
                names.append(name)
    return names


def parse_otool_rpaths(text):
    """The LC_RPATH paths in otool -l's output, in order."""
    rpaths = []
    lines = text.splitlines()
    for index, line in enumerate(lines):
        if line.strip() == "cmd LC_RPATH":
            for following in lines[index + 1:index + 4]:
                match = re.match(r"\s*path (.+) \(offset \d+\)", following)
                if match:
                    rpaths.append(match.group(1))
                    break
    return rpaths


def resolve_install_name(name, loader, executable, rpaths, exists=os.path.exists):
    """Where dyld finds `name` referenced by the file `loader` of the program
    `executable`, given the rpaths in force; None when nowhere."""
    loader_folder = os.path.dirname(loader)
    executable_folder = os.path.dirname(executable)

    def expand(path):
        if path.startswith("@loader_path/"):
            return os.path.normpath(os.path.join(loader_folder, path[len("@loader_path/"):]))
        if path.startswith("@executable_path/"):
            return os.path.normpath(os.path.join(executable_folder, path[len("@executable_path/"):]))
        return path

    if name.startswith("@rpath/"):
        for rpath in rpaths:
            candidate = os.path.normpath(os.path.join(expand(rpath), name[len("@rpath/"):]))
            if exists(candidate):
                return candidate
        return None
    expanded = expand(name)
    return expanded if is_system_library("Darwin", expanded) or exists(expanded) else None


def macos_install_name(path):
    """The name a copy is known by: @rpath and its file name. Frameworks other
    than the system's are not collected."""
    if ".framework/" in path:
        raise CollectionError(f"{path} is a framework, which this collection does not copy")
    return "@rpath/" + os.path.basename(path)


def macos_closure(programs):
    """{real path: [install names it is referenced by]} for every non-system library."""
    found = {}
    for program in programs:
        program = os.path.realpath(program)
        pending = [(program, [])]
        seen = set()
        while pending:
            current, inherited = pending.pop()
            if current in seen:
                continue
            seen.add(current)
            rpaths = parse_otool_rpaths(run(["otool", "-l", current])) + inherited
            names = parse_otool_libraries(run(["otool", "-L", current]))
            if current != program and names:
                names = names[1:]  # a library's own id comes first
            for name in names:
                if is_system_library("Darwin", name):
                    continue
                where = resolve_install_name(name, current, program, rpaths)
                if where is None:
                    raise CollectionError(f"{name}, needed by {current}, is not found")
                where = os.path.realpath(where)
                if is_system_library("Darwin", where):
                    continue
                found.setdefault(where, set()).add(name)
                pending.append((where, rpaths))
    return found


def macos_collect(programs, into):
    found = macos_closure(programs)
    into.mkdir(parents=True, exist_ok=True)
    by_name = {}
    for path in found:
        base = os.path.basename(path)
        if base in by_name and by_name[base] != path:
            raise CollectionError(f"two libraries are called {base}: {by_name[base]} and {path}")
        by_name[base] = path
    copies = []
    for base, path in by_name.items():
        copy = into / base
        shutil.copyfile(path, copy)
        copy.chmod(0o644)
        run(["install_name_tool", "-id", macos_install_name(path), str(copy)])
        copies.append(copy)
    # Every reference, in the programs and the copies, to the copies' new names.
    for target in [Path(p) for p in programs] + copies:
        names = parse_otool_libraries(run(["otool", "-L", str(target)]))
        for name in names:
            if is_system_library("Darwin", name):
                continue
            for path, references in found.items():
                if name in references:
                    run(["install_name_tool", "-change", name, macos_install_name(path), str(target)])
                    break
        relative = os.path.relpath(into, Path(target).resolve().parent)
        rpath = "@loader_path" if relative == "." else f"@loader_path/{relative}"
        existing = parse_otool_rpaths(run(["otool", "-l", str(target)]))
        if rpath not in existing:
            run(["install_name_tool", "-add_rpath", rpath, str(target)])
    return {os.path.basename(p): p for p in found}


def version_key(text):
    return tuple(int(part) for part in text.split("."))


def parse_minimum_macos(text):
    """The highest macOS a Mach-O file's slices ask for, from otool -l
    (LC_BUILD_VERSION's minos, or LC_VERSION_MIN_MACOSX's version); None
    when it names none."""
    highest = None
    lines = text.splitlines()
    for index, line in enumerate(lines):
        command = line.strip()
        if command not in ("cmd LC_BUILD_VERSION", "cmd LC_VERSION_MIN_MACOSX"):
            continue
        field = "minos" if command.endswith("LC_BUILD_VERSION") else "version"
        for following in lines[index + 1:index + 6]:
            match = re.match(rf"\s*{field} (\d+(?:\.\d+)*)\s*$", following)
            if match:
                if highest is None or version_key(match.group(1)) > version_key(highest):
                    highest = match.group(1)
                break
    return highest


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    listing = commands.add_parser("list")
    listing.add_argument("programs", nargs="+")
    collecting = commands.add_parser("collect")
    collecting.add_argument("--into", required=True, type=Path)
    collecting.add_argument("programs", nargs="+")
    minimum = commands.add_parser("minimum")
    minimum.add_argument("programs", nargs="+")
    options = parser.parse_args(arguments)

    system = platform.system()
    try:
        for program in options.programs:
            if not os.path.isfile(program):
                raise CollectionError(f"{program} is not a file")
        if options.command == "minimum":
            # "VERSION FILE" for the file that asks for the newest macOS, of all slices.
            found = []
            for program in options.programs:
                version = parse_minimum_macos(run(["otool", "-arch", "all", "-l", program]))
                if version:
                    found.append((version_key(version), version, program))
            if not found:
                raise CollectionError("none of the files names the macOS it needs")
            _, version, program = max(found)
            print(f"{version} {program}")
            return 0
        if options.command == "list":
            if system == "Linux":
                needed = linux_needed(options.programs)
            elif system == "Darwin":
                needed = {os.path.basename(p): p for p in macos_closure(options.programs)}
            else:
                raise CollectionError(f"no library rule for {system}")
        elif system == "Linux":
            needed = linux_collect(options.programs, options.into)
        elif system == "Darwin":
            needed = macos_collect(options.programs, options.into)
        else:
            raise CollectionError(f"no library rule for {system}")
    except CollectionError as error:
        print(f"collect_libraries.py: {error}", file=sys.stderr)
        return 1
    for name in sorted(needed):
        print(f"{name} {needed[name]}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
