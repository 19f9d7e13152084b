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
printf '%s\n' \
  '                             A Mosscrawl Production' \
  '                                  made in 1994' \
  '' \
  '                                My first 4k demo' \
  '                                   called...' \
  '' \
  '                                  I like it!' \
  '' \
  '                      To contact write:  intro@example.org' \
  '                                     cya!' \
  '' \
  '' > "$work/credits"

"$intro" > "$work/out"; status=$?
[[ $status -eq 0 ]] || fail "intro exited with $status"
cmp -s "$work/out" "$work/credits" || fail "intro did not leave the credits above row 12"
"$burn" > "$work/out"; status=$?
[[ $status -eq 0 && ! -s "$work/out" ]] || fail "burn left output or exited with $status"

for program in "$intro" "$burn"; do
  name=$(basename "$program")
  "$program" --help > "$work/out" 2>&1 || fail "$name --help failed"
  grep -q -- '--framehash' "$work/out" || fail "$name --help does not explain --framehash"
  [[ $("$program" --version) == "$name "* ]] || fail "$name --version"
  "$program" --no-such-option > "$work/out" 2> "$work/err"; status=$?
  [[ $status -eq 2 && $(wc -l < "$work/err") -eq 1 && ! -s "$work/out" ]] ||
    fail "$name: an unknown option gave status $status and: $(cat "$work/err")"
  grep -q "^$name: " "$work/err" || fail "$name: the error does not name the program"
done

echo "$((failures == 0 ? 1 : 0)) passed, $failures failed"
[[ $failures -eq 0 ]]
