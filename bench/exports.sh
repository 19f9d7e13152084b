#!/usr/bin/env bash
# The exporters against ffmpeg on the same frames, RUNS (default 3) alternating runs each
# (WebM and ffmpeg's GIF once, as they take minutes), medians of wall time: the video exporter against ffmpeg encoding, with the same arguments,
# the 4:2:0 frames it sends from a file; PNG frames against ffmpeg's PNG encoder on the same
# frames; the GIF against ffmpeg's GIF with a palette per frame, and against gifsicle -O3's
# best size for ours. Then the animated pictures of both programs: our GIF and WebP, medians of
# wall and processor time, and gifsicle -O3's best size for our GIF. Then the lossy video
# settings that were weighed for the defaults, once each. Usage: bench/exports.sh [BUILD]
# (default build/release).
set -euo pipefail

build=${1:-build/release}
runs=${RUNS:-3}
intro="$build/intro"
work=$(mktemp -d "${TMPDIR:-/tmp}/export-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

tags=(-color_range tv -colorspace bt709 -color_primaries bt709 -color_trc bt709)
# What the video exporter gives ffmpeg by default (player/export/video_sink.cpp).
mp4_codec=(-c:v libx264 -crf 20 -preset medium -tune animation -pix_fmt yuv420p)
webm_codec=(-c:v libvpx-vp9 -crf 32 -b:v 0 -deadline good -cpu-used 5 -row-mt 1 -pix_fmt yuv420p)
ffmpeg=(ffmpeg -hide_banner -nostdin -loglevel error)

# Wall seconds of a command, its output discarded.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 1e9 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
megabytes() { awk -v b="$(du -sb "$1" | cut -f1)" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }

echo "Preparing the frames (the intro's 979 boundaries) ..." >&2
"$intro" --export - --size 1600x1200 |
  "${ffmpeg[@]}" -f rawvideo -pixel_format rgb24 -video_size 1600x1200 -i - \
    -vf scale=out_color_matrix=bt709:out_range=tv -pix_fmt yuv420p -f rawvideo "$work/frames.yuv"
"$intro" --export "$work/frames.rgb"
"$intro" --export - --size 640x480 >"$work/frames640.rgb"
from_yuv=("${ffmpeg[@]}" -f rawvideo -pixel_format yuv420p -video_size 1600x1200 -framerate 70
  "${tags[@]}" -i "$work/frames.yuv")

declare -A ours theirs
for format in mp4 webm png gif; do ours[$format]=""; theirs[$format]=""; done
fresh() { rm -rf "$1" && mkdir "$1"; }
for ((run = 1; run <= runs; ++run)); do
  echo "Run $run of $runs ..." >&2
  ours[mp4]+=" $(seconds "$intro" --export "$work/ours.mp4" --hold 0)"
  theirs[mp4]+=" $(seconds "${from_yuv[@]}" "${mp4_codec[@]}" "${tags[@]}" -movflags +faststart \
    -f mp4 -y "$work/theirs.mp4")"
  if ((run == 1)); then # minutes each: VP9 at the good deadline
    ours[webm]=" $(seconds "$intro" --export "$work/ours.webm" --hold 0)"
    theirs[webm]=" $(seconds "${from_yuv[@]}" "${webm_codec[@]}" "${tags[@]}" -f webm \
      -y "$work/theirs.webm")"
  fi
  fresh "$work/ours-png"
  ours[png]+=" $(seconds "$intro" --export "$work/ours-png/")"
  fresh "$work/theirs-png"
  theirs[png]+=" $(seconds "${ffmpeg[@]}" -f rawvideo -pixel_format rgb24 -video_size 320x200 \
    -i "$work/frames.rgb" -c:v png -f image2 "$work/theirs-png/%04d.png")"
  ours[gif]+=" $(seconds "$intro" --export "$work/ours.gif" --hold 0)"
  if ((run == 1)); then # 15 seconds or more, and always the same
    theirs[gif]=" $(seconds "${ffmpeg[@]}" -f rawvideo -pixel_format rgb24 -video_size 640x480 \
      -framerate 70 -i "$work/frames640.rgb" -filter_complex \
      "fps=50,split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1" \
      -y "$work/theirs.gif")"
  fi
done

echo
echo "| export | ours | ffmpeg on the same frames | ratio |"
echo "|---|---|---|---|"
row() {
  local a b
  a=$(median ${ours[$1]})
  b=$(median ${theirs[$1]})
  echo "| $2 | $a s, $(megabytes "$3") | $b s, $(megabytes "$4") | $(ratio "$a" "$b") |"
}
row mp4 "intro .mp4, 1600 × 1200" "$work/ours.mp4" "$work/theirs.mp4"
row webm "intro .webm, 1600 × 1200" "$work/ours.webm" "$work/theirs.webm"
row png "intro PNG frames, 320 × 200" "$work/ours-png" "$work/theirs-png"
row gif "intro .gif, 640 × 480" "$work/ours.gif" "$work/theirs.gif"

# Animated pictures at their defaults (640 x 480, 50 frames a second, the intro's text screen
# held 3 s): wall and processor seconds of each run, the runs alternating.
wall_and_cpu() {
  /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" >/dev/null 2>&1
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
}
declare -A wall cpu
echo "Animated pictures ..." >&2
for ((run = 1; run <= runs; ++run)); do
  for program in intro burn; do
    for format in gif webp; do
      read -r w c < <(wall_and_cpu "$build/$program" --export "$work/$program.$format")
      wall[$program.$format]+=" $w"
      cpu[$program.$format]+=" $c"
    done
  done
done
echo
echo "| picture, 640 × 480 | GIF | WebP | WebP / GIF: size, time | gifsicle -O3 on our GIF |"
echo "|---|---|---|---|---|"
for program in intro burn; do
  read -r optimiser_wall _ < <(wall_and_cpu gifsicle -O3 "$work/$program.gif" -o "$work/$program-O3.gif")
  gif_bytes=$(stat -c %s "$work/$program.gif")
  webp_bytes=$(stat -c %s "$work/$program.webp")
  optimised_bytes=$(stat -c %s "$work/$program-O3.gif")
  gif_wall=$(median ${wall[$program.gif]})
  webp_wall=$(median ${wall[$program.webp]})
  echo "| $program | $gif_wall s ($(median ${cpu[$program.gif]}) s CPU), $(megabytes "$work/$program.gif")" \
    "| $webp_wall s ($(median ${cpu[$program.webp]}) s CPU), $(megabytes "$work/$program.webp")" \
    "| $(ratio "$webp_bytes" "$gif_bytes"), $(ratio "$webp_wall" "$gif_wall")" \
    "| $(megabytes "$work/$program-O3.gif") in $optimiser_wall s: ours" \
    "$(awk -v a="$gif_bytes" -v b="$optimised_bytes" 'BEGIN { printf "%+.1f %%", 100 * (a / b - 1) }') |"
done

echo
echo "Lossy settings, ffmpeg from the same frames, once each (PSNR against them):"
echo
echo "| format | settings | size | time | PSNR |"
echo "|---|---|---|---|---|"
setting() {
  local format=$1 file="$work/setting.$1" time psnr
  shift
  time=$(seconds "${from_yuv[@]}" "$@" "${tags[@]}" -y "$file")
  # Decoded frame by frame (no container's times) and held against the frames in order.
  psnr=$("${ffmpeg[@]}" -i "$file" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p - |
    ffmpeg -nostdin -f rawvideo -pixel_format yuv420p -video_size 1600x1200 -i - \
      -f rawvideo -pixel_format yuv420p -video_size 1600x1200 -i "$work/frames.yuv" \
      -lavfi psnr -f null - 2>&1 | sed -n 's/.*average:\([0-9.inf]*\).*/\1/p')
  echo "| $format | $* | $(megabytes "$file") | $time s | $psnr dB |"
}
setting mp4 -c:v libx264 -crf 18 -preset veryfast -pix_fmt yuv420p
setting mp4 "${mp4_codec[@]}"
setting mp4 -c:v libx264 -crf 23 -preset medium -tune animation -pix_fmt yuv420p
setting webm -c:v libvpx-vp9 -crf 24 -b:v 0 -deadline realtime -cpu-used 8 -row-mt 1 -pix_fmt yuv420p
setting webm "${webm_codec[@]}"
