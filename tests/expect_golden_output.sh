#!/usr/bin/env bash
# Runs a command and holds its standard output against a golden file. It must exit 0 and print
# nothing on standard error, where a sanitizer's report would go.
set -euo pipefail
golden=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
"$@" >"$work/stdout" 2>"$work/stderr" || status=$?
if [[ $status -ne 0 || -s $work/stderr ]]; then
  echo "$* exited with status $status; standard error:" >&2
  head -c 20000 "$work/stderr" >&2
  exit 1
fi
if ! cmp -s "$work/stdout" "$golden"; then
  echo "$* differs from $golden; first differences:" >&2
  diff "$golden" "$work/stdout" | head -n 8 >&2 || true
  exit 1
fi
