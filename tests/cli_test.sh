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

# --help fits where it is read: COLUMNS, else the width of the terminal it is written to, else
# 80 columns, and at most 100; at every width it lists the same options.
widest() { tr -d '\r' | awk '{ if (length > m) m = length } END { print m }'; }
entries() { tr -d '\r' | grep -oE -- '^ {2,4}-[^ ]+( --[a-z-]+)?' | grep -oE -- '-[a-z-]+' | sort -u; }
all=$(COLUMNS=100 "$intro" --help | entries)
while IFS='|' read -r columns terminal expected; do
  what="COLUMNS '$columns', ${terminal:-no} terminal"
  environment=(-u COLUMNS)
  [[ -n $columns ]] && environment=(COLUMNS="$columns")
  if [[ -n $terminal ]]; then
    help=$(env "${environment[@]}" script -qec "stty cols $terminal; exec '$intro' --help" /dev/null </dev/null)
  else
    help=$(env "${environment[@]}" "$intro" --help)
  fi
  width=$(widest <<<"$help")
  [[ $width -le $expected && $width -gt $((expected - 12)) ]] || fail "--help with $what is $width wide, not $expected"
  [[ $(entries <<<"$help") == "$all" ]] || fail "--help with $what does not list every option"
done <<'EOF'
||80
40||40
66||66
250||100
|60|60
50|90|50
EOF

echo "$((failures == 0 ? 1 : 0)) passed, $failures failed"
[[ $failures -eq 0 ]]
