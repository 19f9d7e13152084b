#!/usr/bin/env bash
# Fails, naming the file and the line, when a tracked source includes a room it may not use.
# Rooms are folders (player/options.h is a room of its own); each may include itself and the
# rooms its row names, which are all below it, so no include runs up or sideways:
#   core < os < picture < text < session < options < export < window, terminal < app;
# the front ends (web, libretro, the screensaver) on the core, picture, text and session (the
# screensaver on os too)
# A room added later takes its place in the table; a folder missing from it fails the test.
set -euo pipefail
cd "$1"

core="display intro burn"
declare -A may_use=(
  [display]=""
  [intro]="display"
  [burn]="display"
  [player/os]=""
  [player/picture]="$core player/os"
  [player/text]="$core player/os player/picture"
  [player/session]="$core player/os player/picture player/text"
  [player/options]="$core player/os player/picture player/text player/session"
  [player/export]="$core player/os player/picture player/text player/session player/options"
  [player/window]="$core player/os player/picture player/text player/session player/options player/export"
  [player/terminal]="$core player/os player/picture player/text player/session player/options player/export"
  [player/app]="$core player/os player/picture player/text player/session player/options player/export player/window player/terminal"
  # Front ends on the pure rooms alone: no system library, no file, no option.
  [web]="$core player/picture player/text player/session"
  [libretro]="$core player/picture player/text player/session"
  # The XScreenSaver hack: those rooms, and what it needs of the system (Xlib, the font file).
  [screensaver]="$core player/os player/picture player/text player/session"
  # The tools that make the manual pages, completions and icons at build time (and read the
  # export formats' names).
  [dist]="$core player/os player/picture player/text player/session player/export"
)

# The room of a path: its folder under player/ or at the top; player/options.h stands alone.
room_of() {
  case $1 in
    player/options.h) echo player/options ;;
    player/*/*) rest=${1#*/} && echo "player/${rest%%/*}" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

failures=0
checked=0
while IFS= read -r file; do
  room=$(room_of "$file")
  [[ -n $room ]] || continue
  if [[ ! -v may_use[$room] ]]; then
    echo "layering: $file is in '$room', which the table in tests/layering.sh does not place"
    failures=$((failures + 1))
    continue
  fi
  checked=$((checked + 1))
  while IFS=: read -r line include; do
    used=$(room_of "$include")
    [[ $used == "$room" ]] && continue
    if [[ " ${may_use[$room]} " != *" $used "* ]]; then
      echo "layering: $file:$line: '$room' may not include $include"
      failures=$((failures + 1))
    fi
  done < <(grep -n '^#include "[a-z_]*/' "$file" | sed 's/^\([0-9]*\):#include "\([^"]*\)".*/\1:\2/')
done < <(git ls-files '*.cpp' '*.h' | grep -v -E '^(tests|bench)/')

if [[ $failures -gt 0 ]]; then
  exit 1
fi
echo "layering: $checked files, every include runs down"
