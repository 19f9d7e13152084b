#!/usr/bin/env bash
# The two programs run as a person runs them: output, exit status, errors.
set -u
intro=$1 burn=$2 golden=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$intro" --framehash | cmp -s - "$golden/intro.framehash" || fail "intro --framehash differs from the golden file"
"$burn" --framehash | cmp -s - "$golden/burn.framehash" || fail "burn --framehash differs from the golden file"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# With no display and no terminal there is nowhere to play: say so and point elsewhere.
for program in "$intro" "$burn"; do
  name=$(basename "$program")
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" < /dev/null > "$work/out" 2> "$work/err"; status=$?
  [[ $status -eq 2 && $(wc -l < "$work/err") -eq 1 && ! -s "$work/out" ]] ||
    fail "$name with no display and no terminal: status $status, $(cat "$work/err")"
  grep -q -- '--framehash' "$work/err" && grep -q -- '--export' "$work/err" ||
    fail "$name: the message does not point to --framehash and --export: $(cat "$work/err")"
done

for program in "$intro" "$burn"; do
  name=$(basename "$program")
  "$program" --help > "$work/out" 2>&1 || fail "$name --help failed"
  grep -q -- '--framehash' "$work/out" || fail "$name --help does not explain --framehash"
  "$program" --version > "$work/out" || fail "$name --version failed"
  # The version, the commit built, the compiler, and the code paths, plain first.
  [[ $(sed -n 1p "$work/out") =~ ^$name\ [0-9]+\.[0-9]+\.[0-9]+$ &&
     $(sed -n 2p "$work/out") =~ ^commit:\ ([0-9a-f]{12}(-dirty)?|unknown)$ &&
     $(sed -n 3p "$work/out") =~ ^compiler:\ (GCC|Clang)\ [0-9.]+$ &&
     $(sed -n 4p "$work/out") =~ ^code\ paths\ on\ this\ processor:\ plain(,\ [a-z0-9]+)+\ \(default\ [a-z0-9]+\)$ ]] ||
    fail "$name --version: $(cat "$work/out")"
  "$program" --no-such-option > "$work/out" 2> "$work/err"; status=$?
  [[ $status -eq 2 && $(wc -l < "$work/err") -eq 1 && ! -s "$work/out" ]] ||
    fail "$name: an unknown option gave status $status and: $(cat "$work/err")"
  grep -q "^$name: " "$work/err" || fail "$name: the error does not name the program"
done

echo "$((failures == 0 ? 1 : 0)) passed, $failures failed"
[[ $failures -eq 0 ]]
