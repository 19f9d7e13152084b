#!/usr/bin/env bash
# The libretro core in RetroArch itself, on the display that run_with_xvfb.sh gives: after N
# frames RetroArch's screenshot is the core's own picture, which must be boundary N exactly; its
# recording holds N frames. RetroArch wants a D-Bus session, which dbus-run-session gives it.
# Usage: retroarch_test.sh CORE GOLDEN_DIR
set -euo pipefail
core=$1
golden=$2

for program in retroarch dbus-run-session ffmpeg python3; do
  if ! command -v "$program" >/dev/null; then
    echo "retroarch_test: $program is not installed (tools/install-deps test); skipping" >&2
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The 6-bit RGB hash of a 320 x 200 PNG, as the golden files hold it.
six_bit_hash() {
  ffmpeg -loglevel error -i "$1" -f rawvideo -pix_fmt rgb24 - |
    python3 -c 'import hashlib, sys; print(hashlib.sha256(bytes(b >> 2 for b in sys.stdin.buffer.read())).hexdigest())'
}

# RetroArch with a home of its own, the core's options in a file, no sound device, and the
# screenshot taken of the core's picture rather than of the window.
retroarch_run() { # PROGRAM FRAMES EXTRA...
  local program=$1 frames=$2
  shift 2
  local home=$work/home-$program-$frames
  mkdir -p "$home"
  printf 'vga_demos_program = "%s"\n' "$program" >"$home/options.cfg"
  cat >"$home/append.cfg" <<EOF
audio_driver = "null"
gamemode_enable = "false"
video_gpu_screenshot = "false"
global_core_options = "true"
core_options_path = "$home/options.cfg"
EOF
  HOME=$home XDG_CONFIG_HOME=$home/config timeout 120 dbus-run-session -- \
    retroarch -L "$core" --appendconfig="$home/append.cfg" --max-frames="$frames" \
    --max-frames-ss --max-frames-ss-path="$work/$program-$frames.png" "$@" \
    >"$home/log" 2>&1 || {
    echo "retroarch_test: RetroArch failed for $program at frame $frames:" >&2
    tail -n 20 "$home/log" >&2
    return 1
  }
}

failures=0
for case in intro:1 intro:340 intro:560 intro:979 burn:1 burn:700; do
  program=${case%%:*}
  frames=${case##*:}
  retroarch_run "$program" "$frames" || { failures=$((failures + 1)); continue; }
  expected=$(sed -n "${frames}p" "$golden/$program.framehash" | cut -d' ' -f4)
  actual=$(six_bit_hash "$work/$program-$frames.png")
  if [[ $actual == "$expected" ]]; then
    echo "retroarch_test: $program frame $frames is boundary $frames"
  else
    echo "retroarch_test: $program frame $frames is not boundary $frames" >&2
    failures=$((failures + 1))
  fi
done

# Its recording: one video frame a refresh, of the core's size.
retroarch_run burn 140 --record="$work/burn.mkv" || failures=$((failures + 1))
facts=$(ffprobe -v error -count_frames -select_streams v:0 \
  -show_entries stream=width,height,nb_read_frames -of csv=p=0 "$work/burn.mkv" 2>&1 || true)
if [[ $facts == "320,200,140" ]]; then
  echo "retroarch_test: the recording holds 140 frames of 320 x 200"
else
  echo "retroarch_test: the recording is '$facts', not 140 frames of 320 x 200" >&2
  failures=$((failures + 1))
fi

[[ $failures -eq 0 ]]
