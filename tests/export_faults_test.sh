#!/usr/bin/env bash
# Export faults as a person meets them: each case asserts the exit status, the first line of the
# message, that no temporary file remains and that an existing target is left as it was.
set -u
intro=$1 burn=$2
export intro burn
failures=0 passed=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

# Stand-ins for ffmpeg: one that refuses at once, one that dies after reading a little.
mkdir "$work/no-ffmpeg" "$work/failing-ffmpeg" "$work/dying-ffmpeg"
printf '%s\n' '#!/bin/sh' "echo \"Unknown encoder 'libnothing'\" >&2" 'exit 1' \
  > "$work/failing-ffmpeg/ffmpeg"
printf '%s\n' '#!/bin/sh' 'head -c 300000 > /dev/null' 'echo "Conversion failed!" >&2' 'kill -9 $$' \
  > "$work/dying-ffmpeg/ffmpeg"
chmod +x "$work"/*-ffmpeg/ffmpeg
export no_ffmpeg="$work/no-ffmpeg" failing_ffmpeg="$work/failing-ffmpeg" dying_ffmpeg="$work/dying-ffmpeg"

# A folder the export may not write to, and a way to run as someone who is refused.
as_user=()
if [[ $(id -u) -eq 0 ]]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi

# Fresh targets that already exist, with content that must survive a failed export.
fresh_case_folder() {
  dir=$(mktemp -d "$work/case-XXXXXX")
  chmod 755 "$dir"
  for name in keep.gif keep.rgb keep.mkv keep.mp4 keep.webm keep.html "keep frames/0001.png"; do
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
  for name in keep.gif keep.rgb keep.mkv keep.mp4 keep.webm keep.html "keep frames/0001.png"; do
    [[ $(cat "$dir/$name") == "precious $name" ]] || fail "$label: '$name' was changed"
  done
}

# expect STATUS MESSAGE_REGEX LABEL COMMAND: COMMAND runs under bash with $intro, $burn and $dir.
expect() {
  local status=$1 message=$2 label=$3 command=$4 actual first_line
  fresh_case_folder
  bash -c "$command" < /dev/null > "$dir/.out" 2> "$dir/.err"
  actual=$?
  first_line=$(head -n 1 "$dir/.err")
  if [[ $actual -ne $status ]]; then
    fail "$label: status $actual, expected $status ($first_line)"
  elif [[ -n $message && ! $first_line =~ $message ]]; then
    fail "$label: message '$first_line' does not match '$message'"
  elif [[ -z $message && -s "$dir/.err" ]]; then
    fail "$label: expected no message, got '$first_line'"
  else
    passed=$((passed + 1))
  fi
  rm -f "$dir/.out" "$dir/.err"
  check_nothing_lost "$label"
}

as_nobody="${as_user[*]}"
while IFS='|' read -r status message label command; do
  [[ -z $status || $status == \#* ]] && continue
  expect "$status" "$message" "$label" "$command"
done <<EOF_CASES
1|^intro: cannot write '.*/missing/x\.gif': No such file or directory$|folder missing (gif)|"\$intro" --export "\$dir/missing/x.gif"
1|^intro: cannot write to the folder '.*/missing': No such file or directory$|folder missing (png)|"\$intro" --export "\$dir/missing/"
1|^intro: cannot write to the folder '.*/missing': No such file or directory$|pattern's folder missing|"\$intro" --export "\$dir/missing/%04d.png"
1|^intro: cannot write '.*/locked/x\.gif': Permission denied$|folder not writable (gif)|$as_nobody "\$intro" --export "\$dir/locked/x.gif" --frames 1-3
1|^intro: cannot write '.*/locked/0001\.png': Permission denied$|folder not writable (png)|$as_nobody "\$intro" --export "\$dir/locked/" --frames 1-3
1|^burn: cannot write '.*/locked/x\.mkv': Permission denied$|folder not writable (video)|$as_nobody "\$burn" --export "\$dir/locked/x.mkv" --frames 1-3
1|^intro: cannot write '/dev/full': No space left on device$|/dev/full as raw target|"\$intro" --export /dev/full --format rgb
1|^intro: cannot write '/dev/full': No space left on device$|/dev/full as GIF target|"\$intro" --export /dev/full --format gif --frames 1-20
1|^intro: cannot write to standard output: No space left on device$|stdout redirected to /dev/full|"\$intro" --export - > /dev/full
1|^intro: cannot write '.*/keep\.gif': File too large$|failing write over an existing GIF|ulimit -f 200; "\$intro" --export "\$dir/keep.gif"
1|^intro: cannot write '.*/keep\.rgb': File too large$|failing write over an existing raw file|ulimit -f 200; "\$intro" --export "\$dir/keep.rgb"
1|^intro: cannot write '.*/keep frames/0001\.png': File too large$|failing PNG write over an existing one|ulimit -f 1; "\$intro" --export "\$dir/keep frames/" --size 640x400
1|^burn: cannot write '.*/sub': Is a directory$|folder as GIF target|"\$burn" --export "\$dir/sub" --format gif
1|^burn: cannot write '.*/sub': Is a directory$|folder as raw target|"\$burn" --export "\$dir/sub" --format rgb
1|^burn: cannot write '.*/sub': Is a directory$|folder as video target|"\$burn" --export "\$dir/sub" --format mkv
1|^intro: standard output is closed or not open for writing$|stdout closed at start|"\$intro" --export - >&-
0||raw reader closes early|"\$intro" --export - | head -c 1000 > /dev/null; exit \${PIPESTATUS[0]}
0||raw reader closes before the first frame|"\$burn" --export - --size 1600x1200 | true; exit \${PIPESTATUS[0]}
1|^intro: cannot export video: ffmpeg not found \(install the Debian package ffmpeg\)$|ffmpeg missing|PATH="\$no_ffmpeg" "\$intro" --export "\$dir/keep.mkv" --frames 1-10
1|^intro: ffmpeg failed \(exit status 1\)$|ffmpeg failing at start|PATH="\$failing_ffmpeg:\$PATH" "\$intro" --export "\$dir/keep.mp4" --frames 1-10
1|^intro: ffmpeg failed \(killed by signal 9\)$|ffmpeg dying mid-stream|PATH="\$dying_ffmpeg:\$PATH" "\$intro" --export "\$dir/keep.webm"
2|^intro: cannot tell the format of '.*x\.avi' from its name; choose one with --format png.gif.mp4.webm.mkv.mov.rgb.html$|unknown extension|"\$intro" --export "\$dir/x.avi"
2|^intro: '.*one\.png' is one file; PNG frames go to a folder or a numbered name|single PNG name|"\$intro" --export "\$dir/one.png"
2|^intro: '.*%s\.png': only %d and %0Nd are understood|printf conversion other than %d|"\$intro" --export "\$dir/%s.png"
2|^intro: '.*%d-%d\.png': more than one number|two numbers in a pattern|"\$intro" --export "\$dir/%d-%d.png"
2|^intro: lossy video needs an even width and height, not 321x200$|odd size for lossy video|"\$intro" --export "\$dir/keep.mp4" --size 321x200
2|^intro: --lossless is for video|--lossless for a GIF|"\$intro" --export "\$dir/keep.gif" --lossless
2|^intro: a GIF holds at most 100 frames a second|GIF above 100 fps|"\$intro" --export "\$dir/keep.gif" --fps 200
2|^intro: --fps max means nothing for an export|--fps max|"\$intro" --export "\$dir/keep.gif" --fps max
2|^intro: refusing to write frames to a terminal|frames to a terminal|script -qec '"\$intro" --export -' /dev/null | tr -d '\r' >&2; exit \${PIPESTATUS[0]}
1|^intro: cannot read font '.*/no-font': No such file or directory$|font missing|"\$intro" --export "\$dir/keep.gif" --frames 970- --font "\$dir/no-font"
2|^burn: burn leaves no text screen; --frames text selects nothing$|burn's empty text selection|"\$burn" --export "\$dir/keep.gif" --frames text
1|^intro: cannot write '/dev/full': No space left on device$|/dev/full as page target|"\$intro" --export /dev/full --format html
1|^intro: cannot write '.*/keep\.html': File too large$|failing write over an existing page|ulimit -f 10; "\$intro" --export "\$dir/keep.html"
1|^burn: cannot write '.*/sub': Is a directory$|folder as page target|"\$burn" --export "\$dir/sub" --format html
2|^intro: --frames does not apply to the web page, which plays the whole run in the browser; its address chooses a boundary \(frame=N\)$|--frames for the page|"\$intro" --export "\$dir/keep.html" --frames 1-3
2|^intro: --fps does not apply to the web page|--fps for the page|"\$intro" --export "\$dir/keep.html" --fps 35
2|^intro: --size does not apply to the web page|--size for the page|"\$intro" --export "\$dir/keep.html" --size 640x480
2|^burn: --no-aspect does not apply to the web page|--no-aspect for the page|"\$burn" --export "\$dir/keep.html" --no-aspect
2|^intro: --font does not apply to the web page|--font for the page|"\$intro" --export "\$dir/keep.html" --font /usr/share/consolefonts/default8x16.psf.gz
2|^intro: --plain does not apply to the web page|--plain for the page|"\$intro" --export "\$dir/keep.html" --plain
2|^intro: --lossless is for video; the web page computes every pixel$|--lossless for the page|"\$intro" --export "\$dir/keep.html" --lossless
EOF_CASES

# The ffmpeg cases name what ffmpeg said.
fresh_case_folder
PATH="$failing_ffmpeg:$PATH" "$intro" --export "$dir/keep.mp4" --frames 1-10 2> "$dir/.err"
grep -q "^  ffmpeg: Unknown encoder 'libnothing'$" "$dir/.err" || fail "ffmpeg's own message is not shown: $(cat "$dir/.err")"
PATH="$dying_ffmpeg:$PATH" "$intro" --export "$dir/keep.mkv" 2> "$dir/.err"
grep -q "^  ffmpeg: Conversion failed!$" "$dir/.err" || fail "the dying ffmpeg's message is not shown: $(cat "$dir/.err")"
rm -f "$dir/.err"
check_nothing_lost "ffmpeg messages"

# SIGINT and SIGTERM in the middle of every export: status 128 + signal, the temporary file
# removed, the existing target untouched.
interrupt_case() {
  local signal=$1 expected=$2 target=$3 started=$4
  shift 4
  fresh_case_folder
  "$@" --export "$dir/$target" 2> "$dir/.err" > /dev/null &
  local pid=$! tries=0
  until compgen -G "$dir/$started" > /dev/null || ((tries++ > 500)); do sleep 0.01; done
  kill -s "$signal" "$pid"
  wait "$pid"
  local status=$?
  local label="$signal during $target export"
  if [[ $status -ne $expected ]]; then
    fail "$label: status $status, expected $expected ($(head -n 1 "$dir/.err"))"
  elif ! grep -q "interrupted$" "$dir/.err"; then
    fail "$label: message '$(cat "$dir/.err")'"
  else
    passed=$((passed + 1))
  fi
  rm -f "$dir/.err"
  check_nothing_lost "$label"
}
for signal in INT TERM; do
  [[ $signal == INT ]] && expected=130 || expected=143
  interrupt_case $signal $expected keep.gif '.keep.gif.tmp-*' "$intro" --size 1600x1200
  interrupt_case $signal $expected keep.rgb '.keep.rgb.tmp-*' "$intro" --size 1600x1200
  interrupt_case $signal $expected keep.mkv '.keep.mkv.tmp-*' "$burn"
  interrupt_case $signal $expected "keep frames/" 'keep frames/0101.png' "$intro" --size 1600x1200 \
    --frames 100-
  # Raw frames to a pipe: nothing to remove, the status still tells.
  fresh_case_folder
  ( "$intro" --export - --size 1600x1200 2> "$dir/.err" & echo $! > "$dir/.pid"; wait $! ; echo $? > "$dir/.status" ) | cat > /dev/null &
  reader=$!
  sleep 0.3
  kill -s $signal "$(cat "$dir/.pid")"
  wait $reader
  [[ $(cat "$dir/.status") -eq $expected ]] || fail "$signal during raw export to a pipe: status $(cat "$dir/.status")"
  passed=$((passed + 1))
done

# Targets that are not regular files are written straight to and never replaced.
fresh_case_folder
"$intro" --export /dev/null --format gif --frames 1-5 || fail "GIF to /dev/null failed"
[[ -c /dev/null ]] || fail "/dev/null is no longer a device"
mkfifo "$dir/pipe"
cat "$dir/pipe" > "$dir/from-pipe" &
"$burn" --export "$dir/pipe" --format rgb --frames 1-3 || fail "raw frames to a named pipe failed"
wait
[[ -p "$dir/pipe" ]] || fail "the named pipe was replaced"
[[ $(stat -c %s "$dir/from-pipe") -eq $((3 * 320 * 200 * 3)) ]] || fail "the named pipe did not get 3 frames"
check_nothing_lost "non-regular targets"

# Names with spaces, quotes and semicolons are only names.
fresh_case_folder
odd="it's a \"clip\"; touch pwned; \`touch x\` \$(touch y) -f"
for extension in gif mkv rgb; do
  "$burn" --export "$dir/$odd.$extension" --frames 1-3 --size 320x200 --no-aspect ||
    fail "export to an odd name (.$extension) failed"
  [[ -s "$dir/$odd.$extension" ]] || fail "the odd .$extension name was not written as given"
done
mkdir "$dir/$odd"
"$burn" --export "$dir/$odd/%03d.png" --frames 1-2 || fail "PNG pattern with an odd folder failed"
[[ -s "$dir/$odd/001.png" && -s "$dir/$odd/002.png" ]] || fail "the odd PNG names were not written"
[[ ! -e pwned && ! -e "$dir/pwned" && ! -e x && ! -e y ]] || fail "a name was run as a command"
check_nothing_lost "odd names"

echo "$passed passed, $failures failed"
[[ $failures -eq 0 ]]
