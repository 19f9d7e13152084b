#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ source is not as clang-format with the project's
# .clang-format would write it.
set -euo pipefail
cd "$1"
format=$(command -v clang-format-14 || command -v clang-format) || {
  echo "clang_format: clang-format is not installed (tools/install-deps)" >&2
  exit 1
}
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${#files[@]} -eq 0 ]]; then
  echo "clang_format: no tracked sources (not a git checkout?)" >&2
  exit 1
fi
# --dry-run --Werror names each file that would change; many files to a process, in parallel.
unformatted=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 16 -P "$(nproc)" "$format" --style=file --dry-run --Werror 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u || true)
if [[ -n $unformatted ]]; then
  sed 's/^/clang_format: not formatted (run clang-format -i): /' <<<"$unformatted"
  exit 1
fi
echo "clang_format: ${#files[@]} files, formatted"
