#!/usr/bin/env bash
# The page committed in web/built/, which the player builds in for --export NAME.html, is the
# one `make web` builds from the sources.
set -euo pipefail
built=$1
committed=$2
if [[ ! -f $built ]]; then
  echo "web_page_current: no page at '$built': run 'make web' first" >&2
  exit 1
fi
if ! cmp -s "$built" "$committed"; then
  echo "web_page_current: $committed differs from the page make web builds ($built):" \
       "run tools/update-web-page and commit it" >&2
  exit 1
fi
echo "web_page_current: $committed is the page make web builds"
