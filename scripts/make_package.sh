#!/usr/bin/env bash
# Builds Quorvane's package and prints its path as the last line: on Debian a
# .deb built from nothing in build/package (quorvane and quorvane-app in
# /usr/bin, the page in /usr/share/quorvane, the launcher entry, icons,
# metainfo and man page in their freedesktop places, Depends computed from
# the programs' libraries); on macOS the app's package, by package_macos.sh.
# Usage: make_package.sh [--build FOLDER]
#   --build FOLDER  build there instead: a configured tree is used as it is
#                   (the package test uses the tree it was built in), any
#                   other folder gets a build from nothing
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022  # the package's files readable by all, whatever the caller's mask

if [[ "$(uname -s)" == Darwin ]]; then
  exec scripts/package_macos.sh "$@"
fi

fail() {
  echo "make_package.sh: $*" >&2
  exit 1
}

folder=""
while (($#)); do
  case $1 in
    --build)
      (($# >= 2)) || fail "--build needs a folder"
      folder=$2
      shift 2
      ;;
    *) fail "unknown argument: $1 (usage: make_package.sh [--build FOLDER])" ;;
  esac
done

for tool in cmake dpkg-deb dpkg-shlibdeps gzip; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing; scripts/install_dependencies.sh test installs it (dpkg-shlibdeps is in dpkg-dev)"
done

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
if [[ -z $folder || ! -f $folder/CMakeCache.txt ]]; then
  if [[ -z $folder ]]; then
    folder=build/package
    rm -rf "$folder"
  elif [[ -e $folder && -n "$(ls -A "$folder")" ]]; then
    fail "$folder is neither a configured build folder nor empty"
  fi
  echo "== building in $folder" >&2
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >&2
  cmake --build "$folder" -j "$jobs" >&2
else
  # Only what the package holds: a test tree's tests are not needed here.
  targets=(quorvane quorvane-app)
  cmake --build "$folder" --target help | grep quorvane_icons >/dev/null && targets+=(quorvane_icons)
  cmake --build "$folder" -j "$jobs" --target "${targets[@]}" >&2
fi
folder=$(cd "$folder" && pwd)
[[ -x $folder/quorvane-app ]] ||
  fail "quorvane-app was not built (WebKitGTK 4.1, GTK 3 or libnotify is missing: scripts/install_dependencies.sh desktop installs them)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$folder/CMakeCache.txt")
[[ -n $version ]] || fail "the project's version is not in $folder/CMakeCache.txt"
architecture=$(dpkg --print-architecture)

# The tree dpkg-shlibdeps expects: debian/control and the package's files in
# debian/PACKAGE, here in the build folder.
work=$folder/deb
root=$work/debian/quorvane
rm -rf "$work"
mkdir -p "$work/debian"
mkdir -m 0755 "$root"
printf 'Source: quorvane\n\nPackage: quorvane\nArchitecture: any\n' >"$work/debian/control"
DESTDIR=$root cmake --install "$folder" --prefix /usr --strip >&2
# Debian keeps man pages compressed, without a name or time in the header.
find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} +

# The libraries' packages, as dpkg-shlibdeps finds them for the installed
# programs (it knows the package's folder by its DEBIAN folder).
mkdir -m 0755 "$root/DEBIAN"
libraries=$(cd "$work" && dpkg-shlibdeps -O debian/quorvane/usr/bin/quorvane debian/quorvane/usr/bin/quorvane-app |
            sed -n 's/^shlibs:Depends=//p')
[[ -n $libraries ]] || fail "dpkg-shlibdeps found no libraries for the programs"
# What the programs run as child processes no library names: ffmpeg (the
# engine merges picture and sound and makes MP3s with it), xdg-utils
# (xdg-open shows the page, the folder and the file) and ca-certificates
# (Quorvane fetches the engine and deno over HTTPS). The engine itself is no
# dependency: Quorvane fetches a current one, and Debian's is too old for YouTube.
depends="$libraries, ffmpeg, xdg-utils, ca-certificates"

(cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2) >"$root/DEBIAN/md5sums"
installed_size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<EOF
Package: quorvane
Version: $version
Architecture: $architecture
Maintainer: ${DEBFULLNAME:-Quorvane developers} <${DEBEMAIL:-maintainers@quorvane.invalid}>
Installed-Size: $installed_size
Depends: $depends
Section: video
Priority: optional
Description: save a YouTube video as an MP4 or an MP3
 Paste a YouTube link and Quorvane shows the video's title, channel, length
 and the qualities on offer; choose a video up to a picture height, or the
 sound alone at a bitrate, and it is saved to your download folder.
 .
 quorvane-app shows the page in a window of its own; quorvane serves it on
 127.0.0.1 for your browser. Quorvane keeps a current downloader engine of
 its own.
EOF

package=$folder/quorvane_${version}_${architecture}.deb
dpkg-deb --root-owner-group --build "$root" "$package" >&2
echo "$package"
