#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over the project's own sources listed in a
# build's compile_commands.json, one process per file in parallel. Any warning fails.
set -euo pipefail
build=$1
source=$2
tidy=$(command -v clang-tidy-14 || command -v clang-tidy)

mapfile -t files < <(python3 - "$build/compile_commands.json" "$source" <<'PY'
import json, os, sys
commands, source = sys.argv[1], os.path.realpath(sys.argv[2])
own = {"display", "intro", "burn", "player", "dist", "tests", "bench", "libretro", "screensaver"}
paths = set()
for entry in json.load(open(commands)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if os.path.relpath(path, source).split(os.sep)[0] in own:
        paths.add(path)
print("\n".join(sorted(paths)))
PY
)
if [[ ${#files[@]} -eq 0 || -z ${files[0]} ]]; then
  echo "clang_tidy: no project sources in $build/compile_commands.json" >&2
  exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 1 -P "$(nproc)" "$tidy" -p "$build" --quiet >"$log" 2>&1 || status=$?
# The per-file count of warnings it suppressed in system headers is noise.
grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log" || true
echo "clang_tidy: ${#files[@]} files, $([[ $status -eq 0 ]] && echo clean || echo 'warnings above')"
exit "$status"
