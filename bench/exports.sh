#!/usr/bin/env bash
# The exporters against ffmpeg on the same frames (the intro's 979 boundaries, no text screen),
# RUNS (default 3) alternating runs of each, medians of wall time and, beside it, of processor
# time (user and system, the encoders' included). The video exporter is held against ffmpeg
# encoding, with the same arguments, the very 4:2:0 frames it sends (caught once by a stand-in
# for ffmpeg), with the PSNR of both against those frames; PNG frames against ffmpeg's PNG
# encoder on the same frames; the GIF against ffmpeg's GIF with a palette per frame, and against
# gifsicle -O3's best size for ours. Then the animated pictures of both programs at their
# defaults: our GIF and WebP, medians of wall and processor time, and gifsicle -O3's best size
# for our GIF.
#
# A comparison is a key in `comparisons`, its label, and two functions, ours_KEY and theirs_KEY,
# each writing $work/ours.KEY or $work/theirs.KEY (a file or a folder).
#
# TWO_CORES=1 adds the WebM on two cores (taskset), SETTINGS=1 the lossy settings weighed for
# the defaults, once each (they take many minutes). Usage: bench/exports.sh [BUILD]
# (default build/release).
set -euo pipefail

build=${1:-build/release}
runs=${RUNS:-3}
intro="$build/intro"
work=$(mktemp -d "${TMPDIR:-/tmp}/export-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

tags=(-color_range tv -colorspace smpte170m -color_primaries bt709 -color_trc bt709)
# What the video exporter gives ffmpeg by default (player/export/video_sink.cpp).
mp4_codec=(-c:v libx264 -crf 20 -preset medium -tune animation -pix_fmt yuv420p)
webm_codec=(-c:v libvpx-vp9 -crf 32 -b:v 0 -deadline good -cpu-used 5 -row-mt 1 -g 128 -pix_fmt yuv420p)
ffmpeg=(ffmpeg -hide_banner -nostdin -loglevel error)
from_yuv=("${ffmpeg[@]}" -f rawvideo -pixel_format yuv420p -video_size 1600x1200 -framerate 70
  "${tags[@]}" -i "$work/frames.yuv")

echo "Preparing the frames ..." >&2
# The 4:2:0 frames the exporter sends, caught by a stand-in for ffmpeg (which then fails the
# export, having written no video).
mkdir "$work/catch"
printf '#!/bin/sh\ncat > "%s"\n' "$work/frames.yuv" > "$work/catch/ffmpeg"
chmod +x "$work/catch/ffmpeg"
PATH="$work/catch:$PATH" "$intro" --export "$work/caught.mp4" --hold 0 2>/dev/null || true
"$intro" --export "$work/frames.rgb"
"$intro" --export - --size 640x480 >"$work/frames640.rgb"

ours_mp4() { "$intro" --export "$work/ours.mp4" --hold 0; }
theirs_mp4() {
  "${from_yuv[@]}" "${mp4_codec[@]}" "${tags[@]}" -movflags +faststart -f mp4 -y "$work/theirs.mp4"
}
ours_webm() { "$intro" --export "$work/ours.webm" --hold 0; }
theirs_webm() { "${from_yuv[@]}" "${webm_codec[@]}" "${tags[@]}" -f webm -y "$work/theirs.webm"; }
ours_webm2() { taskset -c 0,1 "$intro" --export "$work/ours.webm2" --format webm --hold 0; }
theirs_webm2() {
  taskset -c 0,1 "${from_yuv[@]}" "${webm_codec[@]}" "${tags[@]}" -f webm -y "$work/theirs.webm2"
}
ours_png() { rm -rf "$work/ours.png" && mkdir "$work/ours.png" && "$intro" --export "$work/ours.png/"; }
theirs_png() {
  rm -rf "$work/theirs.png" && mkdir "$work/theirs.png" &&
    "${ffmpeg[@]}" -f rawvideo -pixel_format rgb24 -video_size 320x200 -i "$work/frames.rgb" \
      -c:v png -f image2 "$work/theirs.png/%04d.png"
}
ours_gif() { "$intro" --export "$work/ours.gif" --hold 0; }
theirs_gif() {
  "${ffmpeg[@]}" -f rawvideo -pixel_format rgb24 -video_size 640x480 -framerate 70 \
    -i "$work/frames640.rgb" -filter_complex \
    "fps=50,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1" \
    -y "$work/theirs.gif"
}

comparisons=(mp4 webm png gif)
declare -A label=([mp4]="intro .mp4, 1600 × 1200" [webm]="intro .webm, 1600 × 1200"
  [webm2]="intro .webm, 1600 × 1200, on 2 cores" [png]="intro PNG frames, 320 × 200"
  [gif]="intro .gif, 640 × 480")
if [[ ${TWO_CORES:-} == 1 ]]; then comparisons+=(webm2); fi

# Runs a command (or function), its output discarded, and appends its wall and processor
# seconds, its children's included, to the lists named by $1.
declare -A wall cpu
measure() {
  local key=$1 times TIMEFORMAT='%R %U %S'
  shift
  times=$({ time "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -n 1)
  wall[$key]+=" $(awk '{ print $1 }' <<<"$times")"
  cpu[$key]+=" $(awk '{ printf "%.2f", $2 + $3 }' <<<"$times")"
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
megabytes() { awk -v b="$(du -sb "$1" | cut -f1)" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }
# PSNR of a video's frames, decoded in order, against the frames it was made from.
psnr() {
  "${ffmpeg[@]}" -i "$1" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p - |
    ffmpeg -nostdin -f rawvideo -pixel_format yuv420p -video_size 1600x1200 -i - \
      -f rawvideo -pixel_format yuv420p -video_size 1600x1200 -i "$work/frames.yuv" \
      -lavfi psnr -f null - 2>&1 | sed -n 's/.*average:\([0-9.inf]*\).*/\1/p'
}

for ((run = 1; run <= runs; ++run)); do
  for key in "${comparisons[@]}"; do
    echo "Run $run of $runs: ${label[$key]} (load $(cut -d ' ' -f 1 /proc/loadavg)) ..." >&2
    measure "ours $key" "ours_$key"
    measure "theirs $key" "theirs_$key"
  done
done
gifsicle -O3 "$work/ours.gif" -o "$work/optimised.gif"

echo
echo "| export | ours: wall (processor) | ffmpeg on the same frames | wall ratio | size | PSNR |"
echo "|---|---|---|---|---|---|"
for key in "${comparisons[@]}"; do
  a=$(median ${wall[ours $key]})
  b=$(median ${wall[theirs $key]})
  quality="" size="$(megabytes "$work/ours.$key") / $(megabytes "$work/theirs.$key")"
  case $key in mp4 | webm*) quality="$(psnr "$work/ours.$key") / $(psnr "$work/theirs.$key") dB" ;; esac
  echo "| ${label[$key]} | $a s ($(median ${cpu[ours $key]}) s) |" \
    "$b s ($(median ${cpu[theirs $key]}) s) | $(ratio "$a" "$b") | $size | $quality |"
done
echo
echo "gifsicle -O3 makes our GIF $(megabytes "$work/optimised.gif"):" \
  "$(awk -v a="$(stat -c %s "$work/optimised.gif")" -v b="$(stat -c %s "$work/ours.gif")" \
    'BEGIN { printf "%.1f %% smaller", 100 * (1 - a / b) }')"

# The animated pictures at their defaults (640 x 480, 50 frames a second, the intro's text
# screen held 3 s), the runs alternating.
for ((run = 1; run <= runs; ++run)); do
  for program in intro burn; do
    echo "Run $run of $runs: $program's GIF and WebP (load $(cut -d ' ' -f 1 /proc/loadavg)) ..." >&2
    for format in gif webp; do
      measure "$program.$format" "$build/$program" --export "$work/$program.$format"
    done
  done
done
echo
echo "| picture, 640 × 480 | GIF: wall (processor) | WebP | WebP / GIF: size, time | gifsicle -O3 on our GIF |"
echo "|---|---|---|---|---|"
for program in intro burn; do
  measure "$program.O3" gifsicle -O3 "$work/$program.gif" -o "$work/$program-O3.gif"
  gif_bytes=$(stat -c %s "$work/$program.gif")
  webp_bytes=$(stat -c %s "$work/$program.webp")
  optimised_bytes=$(stat -c %s "$work/$program-O3.gif")
  gif_wall=$(median ${wall[$program.gif]})
  webp_wall=$(median ${wall[$program.webp]})
  echo "| $program | $gif_wall s ($(median ${cpu[$program.gif]}) s), $(megabytes "$work/$program.gif")" \
    "| $webp_wall s ($(median ${cpu[$program.webp]}) s), $(megabytes "$work/$program.webp")" \
    "| $(ratio "$webp_bytes" "$gif_bytes"), $(ratio "$webp_wall" "$gif_wall")" \
    "| $(megabytes "$work/$program-O3.gif") in ${wall[$program.O3]##* } s: ours" \
    "$(awk -v a="$gif_bytes" -v b="$optimised_bytes" 'BEGIN { printf "%+.1f %%", 100 * (a / b - 1) }') |"
done

[[ ${SETTINGS:-} == 1 ]] || exit 0
echo
echo "Lossy settings, ffmpeg from the same frames, once each (PSNR against them):"
echo
echo "| format | settings | size | time | PSNR |"
echo "|---|---|---|---|---|"
setting() {
  local format=$1 file="$work/setting.$1"
  shift
  measure setting "${from_yuv[@]}" "$@" "${tags[@]}" -y "$file"
  echo "| $format | $* | $(megabytes "$file") | ${wall[setting]##* } s | $(psnr "$file") dB |"
}
setting mp4 -c:v libx264 -crf 18 -preset veryfast -pix_fmt yuv420p
setting mp4 "${mp4_codec[@]}"
setting mp4 -c:v libx264 -crf 23 -preset medium -tune animation -pix_fmt yuv420p
setting webm -c:v libvpx-vp9 -crf 24 -b:v 0 -deadline realtime -cpu-used 8 -row-mt 1 -pix_fmt yuv420p
setting webm "${webm_codec[@]}"
