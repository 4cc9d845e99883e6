#!/usr/bin/env bash
# Makes the local media that tests download instead of the video service's,
# once per folder: DashVideo01.mpd, a DASH presentation with 240p and 360p
# H.264 video and AAC audio, as the engine sees on the service, and
# ProgVideo01.mp4, one progressive file with picture and sound, and
# thumbnail.jpg, a picture that browser tests hand out for the service's
# thumbnail addresses.
# Usage: make_test_media.sh FOLDER
set -euo pipefail
folder=$1
id=DashVideo01
mkdir -p "$folder"
if command -v flock >/dev/null; then  # tests running side by side make it once
  exec 9>"$folder/.lock"
  flock 9
fi
[[ -f "$folder/$id.mpd" && -f "$folder/ProgVideo01.mp4" && -f "$folder/thumbnail.jpg" ]] && exit 0
work=$(mktemp -d "$folder/.making-XXXXXX")
ffmpeg -loglevel error -nostdin \
  -f lavfi -i testsrc2=size=640x360:rate=15:duration=4 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 \
  -filter_complex "[0:v]split=2[a][b];[a]scale=-2:240[v240];[b]scale=-2:360[v360]" \
  -map "[v240]" -map "[v360]" -map 1:a -c:v libx264 -preset veryfast -pix_fmt yuv420p \
  -g 30 -b:v:0 300k -b:v:1 600k -c:a aac -b:a 96k \
  -seg_duration 2 -use_template 1 -use_timeline 1 \
  -adaptation_sets "id=0,streams=v id=1,streams=a" -f dash "$work/$id.mpd"
ffmpeg -loglevel error -nostdin \
  -f lavfi -i testsrc2=size=426x240:rate=15:duration=3 \
  -f lavfi -i sine=frequency=660:sample_rate=44100:duration=3 \
  -map 0:v -map 1:a -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 96k \
  -movflags +faststart "$work/ProgVideo01.mp4"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=480x270 -frames:v 1 "$work/thumbnail.jpg"
mv "$work"/* "$folder"/
rmdir "$work"
