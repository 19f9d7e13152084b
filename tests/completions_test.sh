#!/usr/bin/env bash
# The bash, zsh and fish completions of both programs, loaded in their shells: options by their
# beginnings, values after "--option=" and after an optional value, and file names where a
# value is a file (options_agree holds every option's words against --help).
# Usage: completions_test.sh DIST_FOLDER   (the build's dist/, where the completions are made)
set -u
dist=$1
. "$(dirname "$0")/support/shells.sh"
failures=0 passes=0
check() { # what, expected, actual
  if [[ $2 == "$3" ]]; then
    passes=$((passes + 1))
  else
    echo "FAIL: $1: expected [${2//$'\n'/ }], got [${3//$'\n'/ }]"
    failures=$((failures + 1))
  fi
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder"
touch "$work/shot.png" "$work/notes.txt" "$work/font.psf.gz"

for program in intro burn; do
  bash_script=$dist/bash/$program fish_script=$dist/fish/$program.fish
  for file in "$bash_script" "$fish_script" "$dist/zsh/_$program"; do
    [[ -f $file ]] || check "$program: the completion $file" "made" "missing"
  done

  check "bash: $program --for" "--format" "$(bash_complete "$bash_script" "$program" --for)"
  check "bash: $program --fps m" "max" "$(bash_complete "$bash_script" "$program" --fps m)"
  check "bash: $program --fps=m" "max" "$(bash_complete "$bash_script" "$program" --fps = m)"
  check "bash: $program --frames t" "text" "$(bash_complete "$bash_script" "$program" --frames t)"
  check "bash: $program --scale (a number)" "" "$(bash_complete "$bash_script" "$program" --scale '')"
  check "bash: $program --benchmark 1" "" "$(bash_complete "$bash_script" "$program" --benchmark 1)"
  check "bash: $program --benchmark --pl" "--plain" \
    "$(bash_complete "$bash_script" "$program" --benchmark --pl)"
  for option in --export --font; do
    check "bash: $program $option (any file)" \
      "$(printf '%s\n' "$work/folder" "$work/font.psf.gz" "$work/notes.txt" "$work/shot.png")" \
      "$(bash_complete "$bash_script" "$program" "$option" "$work/" | sort)"
  done
  check "bash: $program --screenshot (folders and PNG files)" \
    "$(printf '%s\n' "$work/folder" "$work/shot.png")" \
    "$(bash_complete "$bash_script" "$program" --screenshot "$work/" | sort)"

  check "fish: $program --for" "--format" "$(fish_complete "$fish_script" "$program --for")"
  check "fish: $program --fps" "max" "$(fish_complete "$fish_script" "$program --fps ")"
  check "fish: $program --frames" "text" "$(fish_complete "$fish_script" "$program --frames ")"
  check "fish: $program (no file names where none is asked for)" "" \
    "$(fish_complete "$fish_script" "$program $work/")"
  check "fish: $program --font (any file)" \
    "$(printf '%s\n' "$work/folder/" "$work/font.psf.gz" "$work/notes.txt" "$work/shot.png")" \
    "$(fish_complete "$fish_script" "$program --font $work/" | sort)"
  check "fish: $program --screenshot (folders and PNG files)" \
    "$(printf '%s\n' "$work/folder/" "$work/shot.png")" \
    "$(fish_complete "$fish_script" "$program --screenshot $work/" | sort)"

  shown=$(zsh_complete "$dist/zsh" "$program --for")
  check "zsh: $program --for" "ready> $program --format=" "$(head -1 <<<"$shown" | sed 's/ *$//')"
  shown=$(zsh_complete "$dist/zsh" "$program --screenshot $work/")
  check "zsh: $program --screenshot (folders and PNG files)" "folder/ shot.png" \
    "$(sed 1d <<<"$shown" | tr -s ' ' '\n' | grep . | sort | tr '\n' ' ' | sed 's/ $//')"
done

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
