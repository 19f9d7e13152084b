#!/usr/bin/env bash
# Runs a command with DISPLAY naming a private Xvfb server, started here on a free display
# number and stopped afterwards, and XVFB_PID its process. XVFB_SCREEN chooses its screen
# (default 1280x1024x24). Exits 77 (a skipped test) only when Xvfb is not installed.
set -euo pipefail

if ! command -v Xvfb >/dev/null; then
  echo "run_with_xvfb: Xvfb is not installed (tools/install-deps installs it); skipping" >&2
  exit 77
fi

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd picks a free display number itself and writes it once the server accepts clients;
# -noreset keeps it accepting them while it would otherwise reset after its last client leaves.
# XVFB_OPTIONS adds to its options (-extension MIT-SHM: a server without shared memory).
# shellcheck disable=SC2086
Xvfb -displayfd 3 -noreset -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp ${XVFB_OPTIONS:-} \
  3>"$work/display" 2>"$work/log" &
xvfb_pid=$!
for _ in $(seq 200); do
  [[ -s $work/display ]] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "run_with_xvfb: Xvfb did not start:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  sleep 0.05
done
if [[ ! -s $work/display ]]; then
  echo "run_with_xvfb: Xvfb gave no display number within 10 s" >&2
  exit 1
fi

status=0
DISPLAY=:$(head -n 1 "$work/display") XVFB_PID=$xvfb_pid "$@" || status=$?
if [[ $status -ne 0 && -s $work/log ]]; then
  echo "run_with_xvfb: the Xvfb server said:" >&2
  cat "$work/log" >&2
fi
exit "$status"
