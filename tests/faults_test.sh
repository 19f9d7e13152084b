#!/usr/bin/env bash
# The fault table: faults as a person, a broken machine or another user meets them. Each row of
# the table asserts the exit status and the first line of the message, that no temporary file
# remains and that every existing target is as it was; the blocks after it check what a row
# cannot (what is on disk, which processes are left, signals). Every command has a deadline, so
# that a hang fails the test instead of holding it.
set -u
intro=$1 burn=$2 hack=$3
export intro burn hack
failures=0 passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passed=$((passed + 1)); }
deadline=60 # seconds any one command may take before it counts as hung

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  # Stand-ins that are still running are stopped here at the latest.
  for pid_file in "$work"/pids/*; do [[ -f $pid_file ]] && kill -9 "$(cat "$pid_file")" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/pids"
export pids="$work/pids"

# Stand-ins for ffmpeg, each recording its process id where it may outlive a case.
stand_in() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  printf '%s\n' '#!/bin/sh' "$@" > "$work/$name/ffmpeg"
  chmod +x "$work/$name/ffmpeg"
}
mkdir "$work/no-ffmpeg"
stand_in failing-ffmpeg "echo \"Unknown encoder 'libnothing'\" >&2" 'exit 1'
stand_in dying-ffmpeg 'head -c 300000 > /dev/null' 'echo "Conversion failed!" >&2' 'kill -9 $$'
stand_in noisy-ffmpeg "printf '\\033[31mred\\033[0m\\a\\n' >&2" 'exit 1'
stand_in empty-ffmpeg 'cat > /dev/null' 'exit 0'
stand_in stalled-ffmpeg 'echo $$ > "$pids/ffmpeg"' 'exec sleep 600'
stand_in lingering-ffmpeg 'echo $$ > "$pids/ffmpeg"' 'cat > /dev/null' 'exec sleep 600'
stand_in reading-ffmpeg 'echo $$ > "$pids/ffmpeg"' 'exec cat > /dev/null'
# Ends well, but leaves a child of its own holding its standard error open.
stand_in holding-ffmpeg 'sleep 600 & echo $! > "$pids/holder"' 'cat > /dev/null' \
  'for out; do :; done' "printf '\\032\\105\\337\\243 matroska' > \"\${out#file:}\"" 'exit 0'
# The real ffmpeg, each start recorded, and one that fails for the third part of a video made
# in parts.
real_ffmpeg=$(command -v ffmpeg)
stand_in counted-ffmpeg 'echo $$ >> "$pids/encoders"' "exec \"$real_ffmpeg\" \"\$@\""
stand_in third-part-failing-ffmpeg 'echo $$ >> "$pids/encoders"' \
  'case "$*" in *part-2.mkv*) echo "Encoder broke" >&2; exit 1;; esac' "exec \"$real_ffmpeg\" \"\$@\""
for name in no failing dying noisy empty stalled lingering reading holding counted third-part-failing; do
  export "${name//-/_}_ffmpeg=$work/$name-ffmpeg"
done
# The frames a video holds, decoded (0 when it holds none that can be read).
video_frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1" 2>/dev/null || echo 0
}
export -f video_frames

# A folder the export may not write to, and a way to run as someone who is refused.
as_user=()
if [[ $(id -u) -eq 0 ]]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
# Memory limits do not go with the sanitizers' shadow memory.
sanitized=false
ldd "$intro" | grep -q 'libasan' && sanitized=true

# Fresh targets that already exist, with content that must survive a failed export.
fresh_case_folder() {
  dir=$(mktemp -d "$work/case-XXXXXX")
  chmod 755 "$dir"
  for name in keep.gif keep.webp keep.png keep.rgb keep.mkv keep.mp4 keep.webm keep.html "keep frames/0001.png"; do
    mkdir -p "$(dirname "$dir/$name")"
    echo "precious $name" > "$dir/$name"
  done
  mkdir "$dir/locked" && chmod 555 "$dir/locked"
  mkdir "$dir/sub"
  export dir
}

# Nothing left behind: no temporary file, every existing target as it was.
check_nothing_lost() {
  local label=$1 leftovers
  leftovers=$(find "$dir" -name '.*.tmp-*' | head -3)
  [[ -z $leftovers ]] || fail "$label: temporary files left: $leftovers"
  for name in keep.gif keep.webp keep.png keep.rgb keep.mkv keep.mp4 keep.webm keep.html "keep frames/0001.png"; do
    [[ $(cat "$dir/$name") == "precious $name" ]] || fail "$label: '$name' was changed"
  done
}

# expect STATUS MESSAGE_REGEX LABEL COMMAND: COMMAND runs under bash with $intro, $burn and $dir.
expect() {
  local status=$1 message=$2 label=$3 command=$4 actual first_line
  fresh_case_folder
  timeout -s KILL "$deadline" bash -c "$command" < /dev/null > "$dir/.out" 2> "$dir/.err"
  actual=$?
  first_line=$(head -n 1 "$dir/.err")
  if [[ $actual -eq 137 ]]; then
    fail "$label: hung (killed after $deadline s)"
  elif [[ $actual -ne $status ]]; then
    fail "$label: status $actual, expected $status ($first_line)"
  elif [[ -n $message && ! $first_line =~ $message ]]; then
    fail "$label: message '$first_line' does not match '$message'"
  elif [[ -z $message && -s "$dir/.err" ]]; then
    fail "$label: expected no message, got '$first_line'"
  else
    pass
  fi
  rm -f "$dir/.out" "$dir/.err"
  check_nothing_lost "$label"
}

as_nobody="${as_user[*]}"
while IFS='|' read -r status message label command; do
  [[ -z $status || $status == \#* ]] && continue
  expect "$status" "$message" "$label" "$command"
done <<EOF_CASES
# Targets that cannot be written.
1|^intro: cannot write '.*/missing/x\.gif': No such file or directory$|folder missing (gif)|"\$intro" --export "\$dir/missing/x.gif"
1|^intro: cannot write to the folder '.*/missing': No such file or directory$|folder missing (png)|"\$intro" --export "\$dir/missing/"
1|^intro: cannot write to the folder '.*/missing': No such file or directory$|pattern's folder missing|"\$intro" --export "\$dir/missing/%04d.png"
1|^intro: cannot write '.*/locked/x\.gif': Permission denied$|folder not writable (gif)|$as_nobody "\$intro" --export "\$dir/locked/x.gif" --frames 1-3
1|^intro: cannot write to the folder '.*/locked': Permission denied$|folder not writable (png)|$as_nobody "\$intro" --export "\$dir/locked/" --frames 1-3
1|^burn: cannot write '.*/locked/x\.mkv': Permission denied$|folder not writable (video)|$as_nobody "\$burn" --export "\$dir/locked/x.mkv" --frames 1-3
1|^intro: cannot write '.*/missing/x\.webp': No such file or directory$|folder missing (webp)|"\$intro" --export "\$dir/missing/x.webp"
1|^burn: cannot write '.*/locked/x\.webp': Permission denied$|folder not writable (webp)|$as_nobody "\$burn" --export "\$dir/locked/x.webp" --frames 1-3
1|^intro: cannot write '/dev/full': No space left on device$|/dev/full as WebP target|"\$intro" --export /dev/full --format webp --frames 1-20
1|^intro: cannot write '.*/keep\.webp': File too large$|failing write over an existing WebP|ulimit -f 200; "\$intro" --export "\$dir/keep.webp"
1|^intro: cannot write '.*/keep\.png': File too large$|failing write over an existing PNG file|ulimit -f 1; "\$intro" --export "\$dir/keep.png" --frames 560 --size 1280x800
1|^intro: cannot write '/dev/full': No space left on device$|/dev/full as raw target|"\$intro" --export /dev/full --format rgb
1|^intro: cannot write '/dev/full': No space left on device$|/dev/full as GIF target|"\$intro" --export /dev/full --format gif --frames 1-20
1|^intro: cannot write to standard output: No space left on device$|stdout redirected to /dev/full|"\$intro" --export - > /dev/full
1|^intro: cannot write '.*/keep\.gif': File too large$|failing write over an existing GIF|ulimit -f 200; "\$intro" --export "\$dir/keep.gif"
1|^intro: cannot write '.*/keep\.rgb': File too large$|failing write over an existing raw file|ulimit -f 200; "\$intro" --export "\$dir/keep.rgb"
1|^intro: cannot write '.*/keep frames/0001\.png': File too large$|failing PNG write over an existing one|ulimit -f 1; "\$intro" --export "\$dir/keep frames/" --size 640x400
1|^burn: cannot write '.*/sub': Is a directory$|folder as GIF target|"\$burn" --export "\$dir/sub" --format gif
1|^burn: cannot write '.*/sub': Is a directory$|folder as raw target|"\$burn" --export "\$dir/sub" --format rgb
1|^burn: cannot write '.*/sub': Is a directory$|folder as video target|"\$burn" --export "\$dir/sub" --format mkv
1|^intro: cannot write '/dev/full': No space left on device$|/dev/full as page target|"\$intro" --export /dev/full --format html
1|^intro: cannot write '.*/keep\.html': File too large$|failing write over an existing page|ulimit -f 10; "\$intro" --export "\$dir/keep.html"
1|^burn: cannot write '.*/sub': Is a directory$|folder as page target|"\$burn" --export "\$dir/sub" --format html
1|^intro: standard output is closed or not open for writing$|stdout closed at start|"\$intro" --export - >&-
0||raw reader closes early|"\$intro" --export - | head -c 1000 > /dev/null; exit \${PIPESTATUS[0]}
0||raw reader closes before the first frame|"\$burn" --export - --size 1600x1200 | true; exit \${PIPESTATUS[0]}
2|^intro: refusing to write frames to a terminal|frames to a terminal|script -qec '"\$intro" --export -' /dev/null | tr -d '\r' >&2; exit \${PIPESTATUS[0]}
# Video to a stream (standard output by any name, a device, a pipe): ffmpeg writes to the
# descriptor we opened, in a form that needs no going back; every frame arrives.
0|^burn: wrote 5 frames to|video to /dev/stdout, a pipe (mkv)|"\$burn" --export /dev/stdout --format mkv --frames 1-5 | cat > "\$dir/got"; s=\${PIPESTATUS[0]}; [[ \$(video_frames "\$dir/got") -eq 5 ]] && exit \$s
0|^burn: wrote 5 frames to|video to /dev/stdout, a pipe (mp4)|"\$burn" --export /dev/stdout --format mp4 --frames 1-5 | cat > "\$dir/got"; s=\${PIPESTATUS[0]}; [[ \$(video_frames "\$dir/got") -eq 5 ]] && exit \$s
0|^burn: wrote 5 frames to|video to /dev/stdout, a pipe (webm)|"\$burn" --export /dev/stdout --format webm --frames 1-5 | cat > "\$dir/got"; s=\${PIPESTATUS[0]}; [[ \$(video_frames "\$dir/got") -eq 5 ]] && exit \$s
0|^burn: wrote 5 frames to|video to /dev/stdout, a pipe (mov)|"\$burn" --export /dev/stdout --format mov --frames 1-5 | cat > "\$dir/got"; s=\${PIPESTATUS[0]}; [[ \$(video_frames "\$dir/got") -eq 5 ]] && exit \$s
0|^burn: wrote 5 frames to|video to /proc/self/fd/1, a pipe|"\$burn" --export /proc/self/fd/1 --format mp4 --frames 1-5 | cat > "\$dir/got"; s=\${PIPESTATUS[0]}; [[ \$(video_frames "\$dir/got") -eq 5 ]] && exit \$s
0|^burn: wrote 5 frames to|video to /dev/fd/1, a pipe|"\$burn" --export /dev/fd/1 --format webm --frames 1-5 | cat > "\$dir/got"; s=\${PIPESTATUS[0]}; [[ \$(video_frames "\$dir/got") -eq 5 ]] && exit \$s
0|^burn: wrote 5 frames to|video through a link to /dev/stdout|ln -s /dev/stdout "\$dir/out"; "\$burn" --export "\$dir/out" --format mkv --frames 1-5 | cat > "\$dir/got"; s=\${PIPESTATUS[0]}; [[ -L "\$dir/out" && \$(video_frames "\$dir/got") -eq 5 ]] && exit \$s
0||video to /dev/stderr, a pipe|{ "\$burn" --export /dev/stderr --format mkv --frames 1-5 2>&1 >&3 | cat > "\$dir/got"; } 3>&1; s=\${PIPESTATUS[0]}; [[ \$(video_frames "\$dir/got") -eq 5 ]] && ! grep -q "wrote 5 frames" "\$dir/got" && exit \$s
0|^burn: wrote 5 frames to|video to standard output (-), a pipe|"\$burn" --export - --format mp4 --frames 1-5 | cat > "\$dir/got"; s=\${PIPESTATUS[0]}; [[ \$(video_frames "\$dir/got") -eq 5 ]] && exit \$s
0|^burn: wrote 5 frames to|video to a named pipe|mkfifo "\$dir/pipe"; cat "\$dir/pipe" > "\$dir/got" & "\$burn" --export "\$dir/pipe" --format mkv --frames 1-5; s=\$?; wait; [[ -p "\$dir/pipe" && \$(video_frames "\$dir/got") -eq 5 ]] && exit \$s
0|^burn: wrote 5 frames to|video to /dev/null|"\$burn" --export /dev/null --format mp4 --frames 1-5 && [[ -c /dev/null ]]
0||video reader closes early|"\$intro" --export - --format mkv | head -c 1000 > /dev/null; exit \${PIPESTATUS[0]}
2|^intro: refusing to write frames to a terminal|video to a terminal|script -qec '"\$intro" --export - --format mkv' /dev/null | tr -d '\r' >&2; exit \${PIPESTATUS[0]}
1|^intro: ffmpeg failed \(exit status 1\)$|video to /dev/full|"\$intro" --export /dev/full --format webm --frames 1-20
# ffmpeg missing, failing, or saying it succeeded with nothing written.
1|^intro: cannot export video: ffmpeg not found \(install the Debian package ffmpeg\)$|ffmpeg missing|PATH="\$no_ffmpeg" "\$intro" --export "\$dir/keep.mkv" --frames 1-10
1|^intro: ffmpeg failed \(exit status 1\)$|ffmpeg failing at start|PATH="\$failing_ffmpeg:\$PATH" "\$intro" --export "\$dir/keep.mp4" --frames 1-10
1|^intro: ffmpeg failed \(killed by signal 9\)$|ffmpeg dying mid-stream|PATH="\$dying_ffmpeg:\$PATH" "\$intro" --export "\$dir/keep.webm"
1|^intro: ffmpeg reported success but wrote no usable video; nothing was replaced$|ffmpeg writing nothing|PATH="\$empty_ffmpeg:\$PATH" "\$intro" --export "\$dir/keep.mp4" --frames 1-10
# Names: only a PNG target is a pattern.
2|^intro: cannot tell the format of '.*x\.avi' from its name; choose one with --format png.gif.webp.mp4.webm.mkv.mov.rgb.html$|unknown extension|"\$intro" --export "\$dir/x.avi"
2|^intro: '.*one\.png' is one file, for one boundary \(--frames N\) or the text screen \(--frames text\); PNG frames go to a folder or a numbered name|a range into one PNG file|"\$intro" --export "\$dir/one.png" --frames 1-2
2|^intro: '.*%s\.png': only %d and %0Nd are understood|printf conversion other than %d|"\$intro" --export "\$dir/%s.png"
2|^intro: '.*%d-%d\.png': more than one number|two numbers in a pattern|"\$intro" --export "\$dir/%d-%d.png"
# Options that mean nothing for the format, and what a format cannot do.
2|^intro: lossy video needs an even width and height, not 321x200$|odd size for lossy video|"\$intro" --export "\$dir/keep.mp4" --size 321x200
2|^intro: --lossless is for video|--lossless for a GIF|"\$intro" --export "\$dir/keep.gif" --lossless
2|^intro: --lossless is for video|--lossless for a WebP|"\$intro" --export "\$dir/keep.webp" --lossless
2|^intro: a WebP plays at most 90 frames a second: browsers show frames of 10 milliseconds or less for 100|WebP above 90 fps|"\$intro" --export "\$dir/keep.webp" --fps 91
2|^intro: a WebP is at most 16383 pixels wide and high$|WebP too wide|"\$intro" --export "\$dir/keep.webp" --size 16384x100
2|^intro: --crt needs at least 800 lines to show the monitor's 400 scan lines, not 960x720$|--crt for a small WebP|"\$intro" --export "\$dir/keep.webp" --crt --size 960x720
2|^intro: --fps has no effect on PNG frames|--fps for one PNG file|"\$intro" --export "\$dir/keep.png" --frames 5 --fps 30
2|^intro: --lossless has no .mov that players show exactly|--lossless for a .mov|"\$intro" --export "\$dir/keep.mp4" --format mov --lossless
2|^intro: --crf tunes lossy video; a GIF keeps every pixel$|--crf for a GIF|"\$intro" --export "\$dir/keep.gif" --crf 20
2|^intro: --crf has no effect with --lossless: it keeps every pixel$|--crf with --lossless|"\$intro" --export "\$dir/keep.mkv" --lossless --crf 20
2|^intro: --crf for H.264 \(.mp4, .mkv, .mov\) is 0 to 51, not 60$|--crf beyond H.264's|"\$intro" --export "\$dir/keep.mp4" --crf 60
2|^intro: --crf: expected a rate factor from 0 to 63, got '64'|--crf beyond VP9's|"\$intro" --export "\$dir/keep.webm" --crf 64
2|^intro: --preset names x264's speeds, for .mp4, .mkv and .mov; VP9 in .webm has none$|--preset for WebM|"\$intro" --export "\$dir/keep.webm" --preset slow
2|^intro: --preset: expected one of x264's presets|unknown --preset|"\$intro" --export "\$dir/keep.mp4" --preset fastest
2|^intro: --preset tunes lossy video; PNG frames keep every pixel$|--preset for PNG frames|"\$intro" --export "\$dir/keep frames/" --preset slow
2|^intro: --crf has no effect on the web page|--crf for the page|"\$intro" --export "\$dir/keep.html" --crf 20
2|^intro: a GIF plays at most 50 frames a second: browsers show delays under 2 centiseconds as 10|GIF above 50 fps|"\$intro" --export "\$dir/keep.gif" --fps 60
2|^intro: --fps max means nothing for an export|--fps max|"\$intro" --export "\$dir/keep.gif" --fps max
2|^intro: --fps has no effect on PNG frames: they hold one picture per boundary$|--fps for PNG frames|"\$intro" --export "\$dir/keep frames/" --fps 30
2|^intro: --fps has no effect on raw frames|--fps for raw frames|"\$intro" --export "\$dir/keep.rgb" --fps 30
2|^intro: --hold has no effect on PNG frames: only a GIF, a WebP or a video plays in time$|--hold for PNG frames|"\$intro" --export "\$dir/keep frames/" --hold 1
2|^intro: --no-aspect has no effect on raw frames: they fill their size and say nothing of its shape$|--no-aspect for raw frames|"\$intro" --export "\$dir/keep.rgb" --no-aspect
2|^intro: --loop has no effect on a video: players and sites choose whether a video repeats$|--loop for a video|"\$intro" --export "\$dir/keep.mp4" --loop
2|^intro: --loop has no effect on PNG frames: they hold one picture per boundary$|--loop for PNG frames|"\$intro" --export "\$dir/keep frames/" --loop
2|^intro: --size 1080p, 1440p and 4k are for a GIF, a WebP or a video; PNG frames fill a size given as WxH$|--size 4k for PNG frames|"\$intro" --export "\$dir/keep frames/" --size 4k
2|^intro: --font has no effect: this export holds no text screen$|--font without a text screen|"\$intro" --export "\$dir/keep.gif" --frames 1-3 --font "\$dir/no-font"
2|^burn: burn leaves no text screen; --frames text selects nothing$|burn's empty text selection|"\$burn" --export "\$dir/keep.gif" --frames text
2|^intro: --frames has no effect on the web page: it holds both whole programs; its address chooses a boundary \(frame=N\)$|--frames for the page|"\$intro" --export "\$dir/keep.html" --frames 1-3
2|^intro: --fps has no effect on the web page|--fps for the page|"\$intro" --export "\$dir/keep.html" --fps 35
2|^intro: --hold has no effect on the web page|--hold for the page|"\$intro" --export "\$dir/keep.html" --hold 1
2|^intro: --size has no effect on the web page|--size for the page|"\$intro" --export "\$dir/keep.html" --size 640x480
2|^burn: --no-aspect has no effect on the web page|--no-aspect for the page|"\$burn" --export "\$dir/keep.html" --no-aspect
2|^intro: --font has no effect on the web page|--font for the page|"\$intro" --export "\$dir/keep.html" --font /usr/share/consolefonts/default8x16.psf.gz
2|^intro: --plain has no effect on the web page|--plain for the page|"\$intro" --export "\$dir/keep.html" --plain
2|^intro: --lossless has no effect on the web page|--lossless for the page|"\$intro" --export "\$dir/keep.html" --lossless
2|^intro: --loop has no effect on the web page: its address chooses it \(loop=1\)$|--loop for the page|"\$intro" --export "\$dir/keep.html" --loop
2|^intro: --crt has no effect on the web page: its address chooses the monitor's picture \(crt=1\)$|--crt for the page|"\$intro" --export "\$dir/keep.html" --crt
2|^intro: --crt needs more than a GIF's 256 colours a frame for the monitor's shades$|--crt for a GIF|"\$intro" --export "\$dir/keep.gif" --crt
2|^burn: --crt is for PNG frames, WebP and video; raw frames hold the exact picture$|--crt for raw frames|"\$burn" --export "\$dir/keep.rgb" --crt
2|^intro: --crt needs at least 800 lines to show the monitor's 400 scan lines, not 960x720$|--crt below 800 lines|"\$intro" --export "\$dir/keep.mkv" --crt --size 960x720
2|^intro: --crt needs at least 800 lines to show the monitor's 400 scan lines, not 1000x750 \(the picture in 1000x1000\)$|--crt with a picture below 800 lines in a frame of more|"\$intro" --export "\$dir/keep.mkv" --crt --size 1000x1000
1|^intro: cannot read font '.*/no-font': No such file or directory$|font missing|"\$intro" --export "\$dir/keep.gif" --frames 970- --font "\$dir/no-font"
# Where the viewers put pictures is checked before the first frame, and before any display.
1|^intro: cannot write '.*/missing/x\.png': No such file or directory$|screenshot into a missing folder|"\$intro" --screenshot "\$dir/missing/x.png"
1|^burn: cannot write '.*/locked/x\.png': Permission denied$|screenshot into a folder not writable|$as_nobody "\$burn" --screenshot "\$dir/locked/x.png"
1|^intro: cannot write to the folder '.*/missing': No such file or directory$|pictures into a missing folder (window)|"\$intro" --window --screenshot-dir "\$dir/missing"
1|^burn: cannot write to the folder '.*/locked': Permission denied$|pictures into a folder not writable (window)|$as_nobody "\$burn" --window --screenshot-dir "\$dir/locked"
1|^intro: cannot write to '.*/keep\.gif': it is not a folder$|pictures into a file (window)|"\$intro" --window --screenshot-dir "\$dir/keep.gif"
1|^intro: cannot write to the folder '.*/missing': No such file or directory|pictures into a missing folder (terminal)|script -qec '"\$intro" --terminal --screenshot-dir "\$dir/missing"' /dev/null | tr -d '\r' >&2; exit \${PIPESTATUS[0]}
# --no-clobber keeps every target that exists, as ffmpeg -n does.
1|^intro: '.*/keep\.gif' exists; --no-clobber keeps it$|--no-clobber over a GIF|"\$intro" --export "\$dir/keep.gif" --frames 1-3 --no-clobber
1|^intro: '.*/keep\.webp' exists; --no-clobber keeps it$|--no-clobber over a WebP|"\$intro" --export "\$dir/keep.webp" --frames 1-3 --no-clobber
1|^intro: '.*/keep\.png' exists; --no-clobber keeps it$|--no-clobber over one PNG file|"\$intro" --export "\$dir/keep.png" --frames 3 --no-clobber
1|^intro: '.*/keep frames/0001\.png' exists; --no-clobber keeps it$|--no-clobber over a PNG set|"\$intro" --export "\$dir/keep frames/" --frames 5 --no-clobber
1|^burn: '.*/keep\.rgb' exists; --no-clobber keeps it$|--no-clobber over raw frames|"\$burn" --export "\$dir/keep.rgb" --no-clobber
1|^burn: '.*/keep\.mkv' exists; --no-clobber keeps it$|--no-clobber over a video|PATH="\$stalled_ffmpeg:\$PATH" "\$burn" --export "\$dir/keep.mkv" --no-clobber
1|^intro: '.*/keep\.html' exists; --no-clobber keeps it$|--no-clobber over the page|"\$intro" --export "\$dir/keep.html" --no-clobber
1|^intro: '.*/link\.gif' exists; --no-clobber keeps it$|--no-clobber over a link to a file|ln -s keep.gif "\$dir/link.gif"; "\$intro" --export "\$dir/link.gif" --frames 1-3 --no-clobber
2|^intro: --no-clobber has no effect on standard output|--no-clobber to standard output|"\$intro" --export - --no-clobber > /dev/null
# A display named but not there, or one that shows nothing, is no display.
2|^intro: no display for a window and standard output is not a terminal|a display nobody answers, no terminal|DISPLAY=:1234 "\$intro"
1|^intro: cannot open a window: the display ':1234' does not answer$|--window on a display nobody answers|DISPLAY=:1234 "\$intro" --window
1|^burn: cannot open a window: the display ':1234' does not answer$|screenshot on a display nobody answers|DISPLAY=:1234 "\$burn" --screenshot "\$dir/shot.png"; status=\$?; [[ ! -e "\$dir/shot.png" ]] && exit \$status
1|^intro: cannot open a window: SDL's offscreen video driver shows nothing on a screen$|SDL's off-screen driver|SDL_VIDEODRIVER=offscreen "\$intro" --window
# The XScreenSaver hack: where to draw, and what.
2|^vga-demos: no window to draw in: XScreenSaver runs it with one, else give --root or --window-id ID|hack without a window|env -u XSCREENSAVER_WINDOW "\$hack"
2|^vga-demos: --window-id expects a window id, decimal or 0x hex, got 'x1f'|hack's window id not a number|"\$hack" --window-id x1f
2|^vga-demos: XSCREENSAVER_WINDOW is not a window id: 'window'|hack's XSCREENSAVER_WINDOW not a number|XSCREENSAVER_WINDOW=window "\$hack" --root
2|^vga-demos: --speed expects a percentage from 10 to 1000, got '5'|hack's speed too slow|"\$hack" --root --speed 5
2|^vga-demos: --program expects both, intro or burn, got 'all'|hack's unknown program|"\$hack" --root --program all
2|^vga-demos: unknown option '--fps'|hack given another hack's option|"\$hack" --root --fps
1|^vga-demos: the X display ':1234' does not answer$|hack on a display nobody answers|DISPLAY=:1234 "\$hack" --root
1|^vga-demos: cannot open an X display: DISPLAY is not set$|hack with no display named|env -u DISPLAY "\$hack" --root
EOF_CASES

if [[ $sanitized == false ]]; then
  expect 1 '^intro: out of memory$' 'frames larger than the memory limit' \
    'ulimit -v 1000000; "$intro" --export "$dir/keep.gif" --size 16384x16384 --frames 1-2'
fi

# The ffmpeg cases name what ffmpeg said, control bytes made visible.
fresh_case_folder
PATH="$failing_ffmpeg:$PATH" "$intro" --export "$dir/keep.mp4" --frames 1-10 2> "$dir/.err"
grep -q "^  ffmpeg: Unknown encoder 'libnothing'$" "$dir/.err" || fail "ffmpeg's own message is not shown: $(cat "$dir/.err")"
PATH="$dying_ffmpeg:$PATH" "$intro" --export "$dir/keep.mkv" 2> "$dir/.err"
grep -q "^  ffmpeg: Conversion failed!$" "$dir/.err" || fail "the dying ffmpeg's message is not shown: $(cat "$dir/.err")"
PATH="$noisy_ffmpeg:$PATH" "$intro" --export "$dir/keep.mkv" --frames 1-3 2> "$dir/.err"
grep -qF '  ffmpeg: \x1B[31mred\x1B[0m\x07' "$dir/.err" && ! grep -q $'\e' "$dir/.err" ||
  fail "ffmpeg's escape sequences reach the terminal: $(cat -v "$dir/.err")"
rm -f "$dir/.err"
check_nothing_lost "ffmpeg messages"
pass

# Waits for a path to exist, for at most 10 s.
wait_for_path() {
  local tries=0
  until compgen -G "$1" > /dev/null || ((tries++ > 1000)); do sleep 0.01; done
}

# Waits for a process to end, for at most `deadline`; its status, or 137 after killing it.
wait_with_deadline() {
  local pid=$1 tries=0
  while kill -0 "$pid" 2>/dev/null && ((tries++ < deadline * 20)); do sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
  wait "$pid"
}

# Whether a stand-in recorded under $pids/NAME has gone.
gone() {
  local pid
  pid=$(cat "$pids/$1" 2>/dev/null) || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.02
  done
  return 1
}

# Every signal that asks a program to stop, in the middle of every kind of export: status
# 128 + signal, the temporary file removed, the existing target untouched, no encoder left.
interrupt_case() {
  local signal=$1 target=$2 started=$3
  shift 3
  fresh_case_folder
  rm -f "$pids/ffmpeg"
  "$@" --export "$dir/$target" 2> "$dir/.err" > /dev/null &
  local pid=$!
  wait_for_path "$dir/$started"
  kill -s "$signal" "$pid"
  wait_with_deadline "$pid"
  local status=$? expected=$((128 + $(kill -l "$signal")))
  local label="$signal during $target export"
  if [[ $status -ne $expected ]]; then
    fail "$label: status $status, expected $expected ($(head -n 1 "$dir/.err"))"
  elif ! grep -q "interrupted$" "$dir/.err"; then
    fail "$label: message '$(cat "$dir/.err")'"
  elif ! gone ffmpeg; then
    fail "$label: ffmpeg was left running"
  else
    pass
  fi
  rm -f "$dir/.err"
  check_nothing_lost "$label"
}
for signal in INT TERM HUP QUIT USR1 USR2 ALRM XCPU XFSZ; do
  interrupt_case $signal keep.gif '.keep.gif.tmp-*' "$intro" --size 1600x1200
  interrupt_case $signal keep.mkv '.keep.mkv.tmp-*' env PATH="$reading_ffmpeg:$PATH" "$burn"
done
for signal in INT TERM; do
  interrupt_case $signal keep.webp '.keep.webp.tmp-*' "$intro" --size 1600x1200
done
for signal in INT TERM; do
  interrupt_case $signal keep.rgb '.keep.rgb.tmp-*' "$intro" --size 1600x1200
  interrupt_case $signal keep.mkv '.keep.mkv.tmp-*' "$burn"
  interrupt_case $signal "keep frames/" 'keep frames/.sequence.tmp-*/0101.png' "$intro" --size 1600x1200 \
    --frames 100-
  # Raw frames to a pipe: nothing to remove, the status still tells.
  fresh_case_folder
  ( "$intro" --export - --size 1600x1200 2> "$dir/.err" & echo $! > "$dir/.pid"; wait $! ; echo $? > "$dir/.status" ) | cat > /dev/null &
  reader=$!
  sleep 0.3
  kill -s $signal "$(cat "$dir/.pid")"
  wait $reader
  [[ $(cat "$dir/.status") -eq $((128 + $(kill -l $signal))) ]] || fail "$signal during raw export to a pipe: status $(cat "$dir/.status")"
  pass
done

# WebM is encoded in parts side by side where the machine has the cores (one part for every
# two): a stop signal while they run, or one part failing, leaves no part, no temporary file or
# folder and no encoder running.
encoders_gone() {
  local pid
  for pid in $(cat "$pids/encoders" 2>/dev/null); do
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || continue 2; sleep 0.02; done
    return 1
  done
}
for signal in INT TERM; do
  rm -f "$pids/encoders"
  interrupt_case $signal keep.webm '.keep.webm.tmp-*/part-1.mkv' env PATH="$counted_ffmpeg:$PATH" "$burn"
  encoders_gone || fail "$signal during a WebM made in parts: an encoder was left running"
done
if (($(nproc) >= 6)); then
  rm -f "$pids/encoders"
  expect 1 '^burn: ffmpeg failed \(exit status 1\)$' 'one part of a WebM failing' \
    'PATH="$third_part_failing_ffmpeg:$PATH" "$burn" --export "$dir/keep.webm" --size 640x480'
  encoders_gone || fail "one part of a WebM failing: the other encoders were left running"
fi

# Every blocking step gives way to Ctrl+C within a fraction of a second, whatever it waits for.
hang_case() {
  local label=$1 signal=$2 ready=$3
  shift 3
  rm -f "$pids/ffmpeg"
  "$@" 2> "$dir/.err" > /dev/null &
  local pid=$!
  eval "$ready"
  sleep 0.3
  local sent=$SECONDS
  kill -s "$signal" "$pid"
  wait_with_deadline "$pid"
  local status=$? expected=$((128 + $(kill -l "$signal")))
  if [[ $status -ne $expected ]]; then
    fail "$label: status $status after $signal, expected $expected ($(head -n 1 "$dir/.err"))"
  elif ((SECONDS - sent > 2)); then
    fail "$label: took $((SECONDS - sent)) s to end after $signal"
  elif ! gone ffmpeg; then
    fail "$label: ffmpeg was left running"
  else
    pass
  fi
  rm -f "$dir/.err"
}
fresh_case_folder
mkfifo "$dir/no-reader" "$dir/slow-reader" "$dir/font-pipe"
hang_case "a named pipe nobody opens" INT true "$intro" --export "$dir/no-reader" --format rgb
[[ -p "$dir/no-reader" ]] || fail "the named pipe was replaced"
sleep 600 < "$dir/slow-reader" & echo $! > "$pids/reader"
hang_case "a named pipe nobody reads" TERM true "$intro" --export "$dir/slow-reader" --format rgb
kill "$(cat "$pids/reader")" 2>/dev/null
hang_case "a font from a pipe nobody writes" INT true "$intro" --export "$dir/x.gif" --frames 979 \
  --font "$dir/font-pipe"
hang_case "ffmpeg that stops reading" INT 'wait_for_path "$pids/ffmpeg"' \
  env PATH="$stalled_ffmpeg:$PATH" "$burn" --export "$dir/keep.mkv"
hang_case "ffmpeg that never ends" TERM 'wait_for_path "$pids/ffmpeg"' \
  env PATH="$lingering_ffmpeg:$PATH" "$burn" --export "$dir/keep.mkv" --frames 1-5
check_nothing_lost "blocking steps"

# An ffmpeg whose own child keeps its standard error open does not hold the export.
fresh_case_folder
timeout -s KILL "$deadline" env PATH="$holding_ffmpeg:$PATH" "$burn" --export "$dir/held.mkv" --frames 1-5
status=$?
[[ $status -eq 0 && -s "$dir/held.mkv" ]] || fail "ffmpeg's lingering child held the export: status $status"
kill "$(cat "$pids/holder")" 2>/dev/null
pass

# A named pipe whose reader comes later is waited for, as the shell's > waits.
fresh_case_folder
mkfifo "$dir/later"
( sleep 0.5; cat "$dir/later" > "$dir/from-later" ) &
timeout -s KILL "$deadline" "$burn" --export "$dir/later" --format rgb --frames 1-2 ||
  fail "raw frames to a named pipe with a late reader failed"
wait
[[ $(stat -c %s "$dir/from-later") -eq $((2 * 320 * 200 * 3)) ]] || fail "the late reader did not get 2 frames"
pass

# What a name names is written through, as the shell's > would; nothing else is replaced.
fresh_case_folder
"$intro" --export /dev/null --format gif --frames 1-5 || fail "GIF to /dev/null failed"
[[ -c /dev/null ]] || fail "/dev/null is no longer a device"
"$intro" --export /dev/null --format webp --frames 1-5 --no-clobber 2> /dev/null ||
  fail "--no-clobber refused a device, which it does not replace"
"$burn" --export "$dir/fresh.gif" --frames 1-3 --no-clobber 2> /dev/null && [[ -s "$dir/fresh.gif" ]] ||
  fail "--no-clobber refused a name where nothing is"
mkfifo "$dir/pipe"
cat "$dir/pipe" > "$dir/from-pipe" &
"$burn" --export "$dir/pipe" --format rgb --frames 1-3 || fail "raw frames to a named pipe failed"
wait
[[ -p "$dir/pipe" ]] || fail "the named pipe was replaced"
[[ $(stat -c %s "$dir/from-pipe") -eq $((3 * 320 * 200 * 3)) ]] || fail "the named pipe did not get 3 frames"
ln -s /dev/null "$dir/to-null"
"$burn" --export "$dir/to-null" --format rgb --frames 1-3 || fail "raw frames through a link to a device failed"
[[ -L "$dir/to-null" && -c /dev/null ]] || fail "a link to a device was replaced"
echo "old" > "$dir/real.gif"
ln -s real.gif "$dir/link.gif"
"$burn" --export "$dir/link.gif" --frames 1-3 || fail "GIF through a link failed"
[[ -L "$dir/link.gif" && $(head -c 6 "$dir/real.gif") == GIF89a ]] || fail "the link was replaced, not its file"
ln -s "new.gif" "$dir/dangling.gif"
"$burn" --export "$dir/dangling.gif" --frames 1-3 || fail "GIF through a dangling link failed"
[[ -L "$dir/dangling.gif" && $(head -c 6 "$dir/new.gif") == GIF89a ]] || fail "a dangling link was not written through"
"$burn" --export /proc/self/fd/1 --format rgb --frames 1-2 > "$dir/stdout.rgb" || fail "raw frames to /proc/self/fd/1 failed"
[[ $(stat -c %s "$dir/stdout.rgb") -eq $((2 * 320 * 200 * 3)) ]] || fail "/proc/self/fd/1 did not get 2 frames"
echo "secret" > "$dir/private.gif" && chmod 600 "$dir/private.gif"
"$burn" --export "$dir/private.gif" --frames 1-3 || fail "export over a private file failed"
[[ $(stat -c %a "$dir/private.gif") == 600 ]] || fail "a 0600 target came back $(stat -c %a "$dir/private.gif")"
if [[ ${#as_user[@]} -gt 0 ]]; then
  echo "theirs" > "$dir/theirs.gif" && chown 65534:65534 "$dir/theirs.gif"
  "$burn" --export "$dir/theirs.gif" --frames 1-3 || fail "export over another user's file failed"
  [[ $(stat -c %u "$dir/theirs.gif") == 65534 ]] || fail "another user's file changed owner"
  chmod 777 "$dir" && echo "read only" > "$dir/read-only.gif" && chmod 444 "$dir/read-only.gif" &&
    chown 65534:65534 "$dir/read-only.gif"
  "${as_user[@]}" "$burn" --export "$dir/read-only.gif" --frames 1-3 2> "$dir/.err" &&
    fail "a file the shell's > refuses was replaced"
  grep -q "Permission denied" "$dir/.err" && [[ $(cat "$dir/read-only.gif") == "read only" ]] ||
    fail "read-only target: $(cat "$dir/.err")"
  chmod 755 "$dir"
fi
long=$(printf 'n%.0s' $(seq 250))
"$burn" --export "$dir/$long.gif" --frames 1-2 || fail "a 254-byte name was refused"
"$burn" --export "$dir/50%.gif" --frames 1-2 && [[ -s "$dir/50%.gif" ]] || fail "'50%.gif' is not a plain name"
"$burn" --export "$dir/clip-%03d.rgb" --frames 1-2 && [[ -s "$dir/clip-%03d.rgb" ]] ||
  fail "'clip-%03d.rgb' is not a plain name"
rm -f "$dir/.err"
check_nothing_lost "targets that are not ours"
pass

# A PNG set is never a mixture: after a success the numbered files of its name (and its text
# screen) are exactly the new run's, after a failure the folder is as it was, and files of
# other names are never touched.
png_set() { (cd "$1" && find . -maxdepth 1 -type f -not -name '.*' | sort | tr '\n' ' '); }
fresh_case_folder
set_dir="$dir/set"
mkdir "$set_dir"
"$intro" --export "$set_dir/" --frames 975- || fail "the first PNG set failed"
echo "notes" > "$set_dir/notes.txt"
echo "unrelated" > "$dir/text.png"
before=$(png_set "$set_dir")
sha_before=$(cat "$set_dir"/*.png | sha256sum)
ulimit_case() ( ulimit -f 20; "$intro" --export "$set_dir/" --frames 300-310 --size 1280x800 )
ulimit_case 2> /dev/null && fail "the export under a file size limit succeeded"
[[ $(png_set "$set_dir") == "$before" && $(cat "$set_dir"/*.png | sha256sum) == "$sha_before" ]] ||
  fail "a failed PNG export changed the set: $(png_set "$set_dir")"
"$intro" --export "$set_dir/" --frames 10-11 & pid=$!
wait "$pid" || fail "the second PNG set failed"
[[ $(png_set "$set_dir") == "./0010.png ./0011.png ./notes.txt " ]] ||
  fail "the second PNG set is a mixture: $(png_set "$set_dir")"
"$burn" --export "$set_dir/" --frames 1100 || fail "burn's PNG set failed"
[[ $(png_set "$set_dir") == "./1100.png ./notes.txt " ]] ||
  fail "burn's set over the intro's is a mixture: $(png_set "$set_dir")"
mkdir "$dir/shots" && echo "unrelated" > "$dir/shots/text.png"
"$intro" --export "$dir/shots/intro-%04d.png" --frames 979 || fail "the pattern's PNG set failed"
[[ $(png_set "$dir/shots") == "./intro-0979.png ./intro-text.png ./text.png " &&
  $(cat "$dir/shots/text.png") == unrelated ]] || fail "the pattern's text screen: $(png_set "$dir/shots")"
ln -s /etc/passwd "$set_dir/0005.png"
"$burn" --export "$set_dir/" --frames 5 2> "$dir/.err" && fail "a link in the set was replaced"
grep -q "is not a regular file" "$dir/.err" && [[ -L "$set_dir/0005.png" ]] || fail "a link in the set: $(cat "$dir/.err")"
rm -f "$dir/.err"
check_nothing_lost "PNG sets"
pass

# An export that asks for its text screen holds at least the one frame that shows it.
fresh_case_folder
"$intro" --export "$dir/short.gif" --frames text --hold 0.001 || fail "a GIF of a short-held text screen failed"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$dir/short.gif")
[[ $frames -eq 1 ]] || fail "a GIF of a short-held text screen holds $frames frames"
if command -v ffmpeg > /dev/null; then
  "$intro" --export "$dir/short.mkv" --frames text --hold 0.001 || fail "a video of a short-held text screen failed"
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$dir/short.mkv")
  [[ $frames -eq 1 ]] || fail "a video of a short-held text screen holds $frames frames"
fi
check_nothing_lost "short holds"
pass

# Without the system's console font only a text screen needs one, and the message names the
# package that brings it. (A mount namespace of our own hides the fonts.)
without_fonts() {
  unshare --mount --map-root-user sh -c 'mount -t tmpfs none /usr/share/consolefonts && exec "$@"' sh "$@"
}
if without_fonts true 2> /dev/null; then
  fresh_case_folder
  without_fonts "$burn" --export "$dir/burn.gif" --frames 1-3 || fail "burn needs no font, yet failed without one"
  without_fonts "$intro" --export "$dir/intro.gif" --frames 979 2> "$dir/.err" && fail "the intro's text screen without a font"
  grep -q "install the Debian package console-data" "$dir/.err" || fail "no font: $(cat "$dir/.err")"
  rm -f "$dir/.err"
  check_nothing_lost "no console font"
  pass
else
  echo "faults: no mount namespace here; the missing-font case is skipped"
fi

# Names with spaces, quotes and semicolons are only names.
fresh_case_folder
odd="it's a \"clip\"; touch pwned; \`touch x\` \$(touch y) -f"
for extension in gif mkv rgb; do
  "$burn" --export "$dir/$odd.$extension" --frames 1-3 --size 320x200 ||
    fail "export to an odd name (.$extension) failed"
  [[ -s "$dir/$odd.$extension" ]] || fail "the odd .$extension name was not written as given"
done
mkdir "$dir/$odd"
"$burn" --export "$dir/$odd/%03d.png" --frames 1-2 || fail "PNG pattern with an odd folder failed"
[[ -s "$dir/$odd/001.png" && -s "$dir/$odd/002.png" ]] || fail "the odd PNG names were not written"
[[ ! -e pwned && ! -e "$dir/pwned" && ! -e x && ! -e y ]] || fail "a name was run as a command"
check_nothing_lost "odd names"
pass

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
