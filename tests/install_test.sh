#!/usr/bin/env bash
# `make install` into a temporary DESTDIR: exactly the expected files in their standard places,
# programs that run and verify from there, manual pages that man renders without a warning,
# desktop entries and AppStream metadata that their validators pass, icons of their sizes; and
# the uninstall that removes them all and nothing else.
# Usage: install_test.sh BUILD_FOLDER PREFIX SYSTEM_PACKAGE(ON|OFF) GOLDEN_FOLDER LIBDIR
set -u
build=$1 prefix=$2 system_package=$3 golden=$4 libdir=$5
failures=0 passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root

# The component, not a whole install: the build's own install_manifest.txt stays that of the
# last `make install`, which `make uninstall` reads.
DESTDIR=$root cmake --install "$build" --component programs >"$work/log" 2>&1 ||
  { fail "cmake --install"; cat "$work/log"; }

bin=bin zsh=site-functions intro_section=6 app=io.github.vga_demos
if [[ $system_package == ON ]]; then
  bin=games zsh=vendor-completions intro_section=6demo
fi
expected=()
for program in intro burn; do
  section=6
  [[ $program == intro ]] && section=$intro_section
  expected+=(
    "$bin/$program"
    "share/man/man6/$program.$section.gz"
    "share/bash-completion/completions/$program"
    "share/zsh/$zsh/_$program"
    "share/fish/vendor_completions.d/$program.fish"
    "share/applications/$app.$program.desktop"
    "share/metainfo/$app.$program.metainfo.xml"
  )
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$app.$program.png")
  done
done
[[ $system_package == ON ]] && expected+=(share/doc/vga-demos/copyright share/doc/vga-demos/changelog.gz)
expected+=("$libdir/libretro/vga_demos_libretro.so" share/libretro/info/vga_demos_libretro.info)
installed=$(cd "$root$prefix" 2>/dev/null && find . ! -type d | sed 's|^\./||' | sort)
if diff -u --label expected --label installed <(printf '%s\n' "${expected[@]}" | sort) \
  <(echo "$installed") >"$work/diff" && [[ -z $(find "$root" ! -type d ! -path "$root$prefix/*") ]]; then
  pass
else
  fail "the installed files are not those expected under $prefix:"
  cat "$work/diff"
fi

for program in intro burn; do
  installed_program=$root$prefix/$bin/$program
  [[ -x $installed_program ]] || { fail "$program is not installed as a program"; continue; }
  "$installed_program" --verify >"$work/out" 2>&1 && pass || { fail "installed $program --verify"; cat "$work/out"; }
  "$installed_program" --framehash | cmp -s - "$golden/$program.framehash" && pass ||
    fail "installed $program --framehash differs from the golden file"
  "$installed_program" --version | head -1 | grep -qx "$program [0-9.]*" && pass ||
    fail "installed $program --version: $("$installed_program" --version | head -1)"
done

# The libretro core as a front end finds it: its entry points, and an info file of key = "value"
# lines that says it needs no content.
core=$root$prefix/$libdir/libretro/vga_demos_libretro.so
python3 -c 'import ctypes, sys; sys.exit(ctypes.CDLL(sys.argv[1]).retro_api_version() != 1)' "$core" &&
  pass || fail "the installed core does not load, or is not of libretro API 1"
info=$root$prefix/share/libretro/info/vga_demos_libretro.info
grep -v -E '^(#.*|[a-z_]+ = "[^"]*"|)$' "$info" && fail "$info holds lines that are not key = \"value\"" || pass
grep -qx 'supports_no_game = "true"' "$info" && pass || fail "$info does not say the core needs no content"

for page in "$root$prefix"/share/man/man6/*; do
  rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/warnings")
  [[ $? -eq 0 && ! -s $work/warnings ]] && pass || { fail "man --warnings -l $page:"; cat "$work/warnings"; }
  grep -q '^EXIT STATUS' <<<"$rendered" && grep -q '^EXAMPLES' <<<"$rendered" && pass ||
    fail "$page renders without its sections"
done
for entry in "$root$prefix"/share/applications/*.desktop; do
  desktop-file-validate "$entry" >"$work/out" 2>&1 && [[ ! -s $work/out ]] && pass ||
    { fail "desktop-file-validate $entry:"; cat "$work/out"; }
done
for metadata in "$root$prefix"/share/metainfo/*.xml; do
  appstreamcli validate --no-net "$metadata" >"$work/out" 2>&1 && pass ||
    { fail "appstreamcli validate --no-net $metadata:"; cat "$work/out"; }
done
for icon in "$root$prefix"/share/icons/hicolor/*/apps/*.png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  shown=$(od -An -tu1 -j16 -N8 "$icon" | awk '{printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8}')
  [[ $(head -c 8 "$icon" | od -An -tx1 | tr -d ' ') == 89504e470d0a1a0a && $shown == "$size" ]] && pass ||
    fail "$icon is not a $size PNG (it is $shown)"
done

# Uninstalling removes exactly what was installed: a file of someone else's beside ours stays.
touch "$root$prefix/share/applications/someone-else.desktop"
DESTDIR=$root cmake -DMANIFEST="$build/install_manifest_programs.txt" \
  -P "$(dirname "$0")/../dist/uninstall.cmake" >"$work/log" 2>&1 || { fail "uninstall:"; cat "$work/log"; }
left=$(cd "$root" && find . ! -type d)
[[ $left == "./${prefix#/}/share/applications/someone-else.desktop" ]] && pass ||
  fail "after uninstalling, left: $left"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
