#!/usr/bin/env bash
# Builds Quorvane.app and a .dmg holding it, and prints the .dmg's path as the
# last line (everything else goes to stderr). The app carries what it needs:
# every library that is not the system's in Contents/Frameworks, named
# @rpath/NAME (scripts/collect_libraries.py); ffmpeg and ffprobe in
# Contents/Helpers with their libraries (linked from Resources/bin); the
# engine's self-contained macOS build, fetched and checked at packaging time
# by Quorvane's own updater, in Contents/Resources/engine (its Python files
# are data, which a code folder such as Helpers may not hold; its programs
# and libraries are signed one by one). Each piece is signed inside-out
# after the last rewrite.
#
# With a signing identity ("Developer ID Application: …") it signs with the
# hardened runtime and a secure timestamp; with a notary profile as well
# (xcrun notarytool store-credentials) it notarizes and staples the app and
# the .dmg. Without an identity it makes an ad-hoc build and says so.
#
# Usage: package_macos.sh [--build FOLDER] [--identity NAME] [--notary-profile NAME] [--arch "arm64 x86_64"]
#   or QUORVANE_SIGN_IDENTITY, QUORVANE_NOTARY_PROFILE, QUORVANE_ARCHS in the environment.
#   --build FOLDER  build there (default build/package-macos), from nothing
#                   unless it is a configured tree already
#   --arch          the architectures (default arm64; x86_64 only where every
#                   library has an Intel slice, which Homebrew's no longer do)
set -euo pipefail
cd "$(dirname "$0")/.."
source_root=$(pwd)

fail() {
  echo "package_macos.sh: $*" >&2
  exit 1
}
say() { echo "== $*" >&2; }

[[ "$(uname -s)" == Darwin ]] || fail "this builds the macOS app; on Linux scripts/make_package.sh builds the .deb"

folder=""
identity=${QUORVANE_SIGN_IDENTITY:-}
notary_profile=${QUORVANE_NOTARY_PROFILE:-}
architectures=${QUORVANE_ARCHS:-arm64}
while (($#)); do
  case $1 in
    --build | --identity | --notary-profile | --arch)
      (($# >= 2)) || fail "$1 needs a value"
      case $1 in
        --build) folder=$2 ;;
        --identity) identity=$2 ;;
        --notary-profile) notary_profile=$2 ;;
        --arch) architectures=$2 ;;
      esac
      shift 2
      ;;
    *) fail "unknown argument: $1 (usage: package_macos.sh [--build FOLDER] [--identity NAME] [--notary-profile NAME] [--arch LIST])" ;;
  esac
done
read -r -a arch_list <<<"${architectures//;/ }"
for arch in "${arch_list[@]}"; do
  [[ $arch == arm64 || $arch == x86_64 ]] || fail "unknown architecture $arch (arm64, x86_64)"
done
[[ -n $notary_profile && -z $identity ]] && fail "notarizing needs a signing identity (--identity) too"
if [[ -n $notary_profile ]]; then
  for tool in notarytool stapler; do
    xcrun --find "$tool" >/dev/null 2>&1 || fail "xcrun finds no $tool (Xcode 13 or later, or its Command Line Tools, has it)"
  done
fi

for tool in cmake codesign otool install_name_tool lipo hdiutil ditto file curl python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (the Xcode Command Line Tools have it: xcode-select --install)"
done

# ---- build ----------------------------------------------------------------
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(sysctl -n hw.ncpu 2>/dev/null || echo 2)}
folder=${folder:-build/package-macos}
if [[ ! -f $folder/CMakeCache.txt ]]; then
  rm -rf "$folder"
  say "building in $folder for ${arch_list[*]}"
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF \
    "-DCMAKE_OSX_ARCHITECTURES=$(IFS=';'; echo "${arch_list[*]}")" >&2
fi
if ! cmake --build "$folder" -j "$jobs" --target quorvane quorvane-app >&2; then
  [[ " ${arch_list[*]} " == *" x86_64 "* ]] &&
    fail "the build failed; the libraries on this Mac may have no x86_64 slice (Homebrew builds no Intel bottles): build for arm64 alone"
  fail "the build failed"
fi
folder=$(cd "$folder" && pwd)
[[ -d $folder/Quorvane.app ]] || fail "Quorvane.app was not built in $folder (QUORVANE_DESKTOP off?)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$folder/CMakeCache.txt")
[[ -n $version ]] || fail "the project's version is not in $folder/CMakeCache.txt"
minimum=$(python3 -c 'import plistlib,sys; print(plistlib.load(open(sys.argv[1], "rb"))["LSMinimumSystemVersion"])' \
  "$source_root/packaging/macos/Info.plist.in") || fail "packaging/macos/Info.plist.in states no LSMinimumSystemVersion"

work=$folder/macos-package
rm -rf "$work"
mkdir -p "$work/stage"
app=$work/stage/Quorvane.app
ditto "$folder/Quorvane.app" "$app"
contents=$app/Contents
mkdir -p "$contents/Frameworks" "$contents/Helpers"

# ---- ffmpeg and ffprobe ---------------------------------------------------
find_tool() {
  local name=$1 candidate
  for candidate in "$(command -v "$name" || true)" /opt/homebrew/bin/$name /usr/local/bin/$name; do
    [[ -n $candidate && -x $candidate ]] && { python3 -c 'import os,sys; print(os.path.realpath(sys.argv[1]))' "$candidate"; return 0; }
  done
  return 1
}
# Only ours: an ffmpeg the source's bin/ may hold would be found first otherwise.
rm -f "$contents/Resources/bin/"ffmpeg* "$contents/Resources/bin/"ffprobe*
for tool in ffmpeg ffprobe; do
  path=$(find_tool "$tool") || fail "$tool is not installed (brew install ffmpeg)"
  cp "$path" "$contents/Helpers/$tool"
  chmod 0755 "$contents/Helpers/$tool"
  # The engine is told where ffmpeg is and finds ffprobe beside it; Quorvane
  # looks in Resources/bin for a file whose name begins with "ffmpeg".
  ln -s "../../Helpers/$tool" "$contents/Resources/bin/$tool"
done

# ---- the engine -----------------------------------------------------------
say "fetching the engine with Quorvane's updater"
engine_version=$(scripts/fetch_packaged_engine.sh "$folder/quorvane" "$contents/Resources/engine" | tail -n 1) ||
  fail "the engine could not be fetched"
say "engine $engine_version"

# ---- libraries --------------------------------------------------------------
say "collecting libraries into Contents/Frameworks"
python3 scripts/collect_libraries.py collect --into "$contents/Frameworks" \
  "$contents/MacOS/Quorvane" "$contents/Helpers/ffmpeg" "$contents/Helpers/ffprobe" >&2 ||
  fail "the libraries could not be collected"

machos=()
while IFS= read -r -d '' file; do
  [[ -L $file ]] && continue
  if file -b "$file" | grep -q 'Mach-O'; then machos+=("$file"); fi
done < <(find "$contents" -type f -print0)

# Every piece carries every architecture asked for.
for file in "${machos[@]}"; do
  slices=$(lipo -archs "$file")
  for arch in "${arch_list[@]}"; do
    [[ " $slices " == *" $arch "* ]] ||
      fail "${file#"$work/stage/"} has no $arch slice ($slices): build for ${slices// /, } alone"
  done
done
# None asks for a newer macOS than Info.plist says the app runs on.
read -r needed needed_by < <(python3 scripts/collect_libraries.py minimum "${machos[@]}") ||
  fail "the macOS the pieces need could not be read"
if python3 -c 'import sys; k=lambda v: tuple(map(int, v.split("."))); sys.exit(0 if k(sys.argv[1]) > k(sys.argv[2]) else 1)' \
  "$needed" "$minimum"; then
  fail "${needed_by#"$work/stage/"} needs macOS $needed, newer than the $minimum Info.plist states: package on a Mac whose Homebrew bottles are for macOS $minimum, or raise LSMinimumSystemVersion (and the README) to $needed"
fi

# ---- signing, inside-out ----------------------------------------------------
if [[ -n $identity ]]; then
  sign=(codesign --force --timestamp --options runtime --sign "$identity")
else
  sign=(codesign --force --sign -)
fi
say "signing ${identity:+as $identity}${identity:-ad hoc}"
# Deepest first, so that what contains a piece is signed after it.
while IFS= read -r file; do
  case $file in
    # The engine's program, at the top of its folder, runs Python: it gets the engine's entitlements.
    "$contents/Resources/engine/"*/*) "${sign[@]}" "$file" >&2 ;;
    "$contents/Resources/engine/"*) "${sign[@]}" --entitlements packaging/macos/engine.entitlements "$file" >&2 ;;
    "$contents/MacOS/Quorvane") ;;  # with the bundle, last
    *) "${sign[@]}" "$file" >&2 ;;
  esac
done < <(printf '%s\n' "${machos[@]}" | awk -F/ '{ print NF "\t" $0 }' | sort -rn | cut -f2-)
"${sign[@]}" "$app" >&2
codesign --verify --deep --strict --verbose=2 "$app" >&2 || fail "the app's signature does not verify"

notarize() {
  xcrun notarytool submit "$1" --keychain-profile "$notary_profile" --wait >&2 ||
    fail "notarization of $(basename "$1") failed (xcrun notarytool log shows why)"
}
if [[ -n $notary_profile ]]; then
  say "notarizing the app"
  ditto -c -k --keepParent "$app" "$work/Quorvane.zip"
  notarize "$work/Quorvane.zip"
  xcrun stapler staple "$app" >&2 || fail "the app's notarization ticket could not be stapled"
fi

# ---- the .dmg ---------------------------------------------------------------
ln -s /Applications "$work/stage/Applications"
dmg=$folder/Quorvane-$version-$(IFS=-; echo "${arch_list[*]}").dmg
rm -f "$dmg"
hdiutil create -volname Quorvane -srcfolder "$work/stage" -ov -format UDZO "$dmg" >&2 ||
  fail "hdiutil could not make the disk image"
if [[ -n $identity ]]; then
  codesign --force --timestamp --sign "$identity" "$dmg" >&2
fi
if [[ -n $notary_profile ]]; then
  say "notarizing the disk image"
  notarize "$dmg"
  xcrun stapler staple "$dmg" >&2 || fail "the disk image's notarization ticket could not be stapled"
  say "signed as $identity, notarized and stapled; runs on macOS $minimum or later (${arch_list[*]})"
elif [[ -n $identity ]]; then
  say "signed as $identity but NOT notarized (no --notary-profile): Gatekeeper refuses it on other Macs until it is"
else
  say "AD-HOC BUILD: not signed with a Developer ID nor notarized (no --identity). It runs on this Mac; elsewhere macOS refuses it until Open Anyway in System Settings › Privacy & Security"
fi
echo "$dmg"
