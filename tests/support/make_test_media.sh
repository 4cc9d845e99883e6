#!/usr/bin/env bash
# Makes the local media that tests download instead of the video service's,
# once per folder: DashVideo01.mpd, a DASH presentation with 240p and 360p
# H.264 video and AAC audio, as the engine sees on the service, and
# ProgVideo01.mp4, one progressive file with picture and sound,
# ShortClip01.mpd, a vertical video at 240x426 and 144x256, WideClip001.mpd,
# a letterboxed film at 320x134 and 214x90, LiveClip001.mpd, the latter
# announced as a live stream, and thumbnail.jpg, a picture that browser tests
# hand out for the service's thumbnail addresses.
# Usage: make_test_media.sh FOLDER
set -euo pipefail
folder=$1
id=DashVideo01
mkdir -p "$folder"
if command -v flock >/dev/null; then  # tests running side by side make it once
  exec 9>"$folder/.lock"
  flock 9
fi
made=("$id.mpd" ProgVideo01.mp4 ShortClip01.mpd WideClip001.mpd LiveClip001.mpd thumbnail.jpg)
missing=0
for name in "${made[@]}"; do [[ -f "$folder/$name" ]] || missing=1; done
[[ $missing == 0 ]] && exit 0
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
# DASH_PAIR NAME WxH WxH: two picture sizes and one sound track, 2 s.
dash_pair() {
  ffmpeg -loglevel error -nostdin \
    -f lavfi -i "testsrc2=size=$2:rate=15:duration=2" \
    -f lavfi -i sine=frequency=550:sample_rate=48000:duration=2 \
    -filter_complex "[0:v]split=2[a][b];[b]scale=${3/x/:}[small]" \
    -map "[a]" -map "[small]" -map 1:a -c:v libx264 -preset veryfast -pix_fmt yuv420p \
    -g 30 -b:v:0 300k -b:v:1 150k -c:a aac -b:a 96k \
    -seg_duration 2 -use_template 1 -use_timeline 1 \
    -init_seg_name "$1-init-\$RepresentationID\$.m4s" \
    -media_seg_name "$1-chunk-\$RepresentationID\$-\$Number%05d\$.m4s" \
    -adaptation_sets "id=0,streams=v id=1,streams=a" -f dash "$work/$1.mpd"
}
dash_pair ShortClip01 240x426 144x256
dash_pair WideClip001 320x134 214x90
# The same media, announced as live ("dynamic"): engines that read that refuse it.
sed 's/type="static"/type="dynamic"/' "$work/WideClip001.mpd" > "$work/LiveClip001.mpd"
ffmpeg -loglevel error -nostdin -f lavfi -i testsrc2=size=480x270 -frames:v 1 "$work/thumbnail.jpg"
mv "$work"/* "$folder"/
rmdir "$work"
