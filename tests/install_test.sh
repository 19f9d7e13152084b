#!/usr/bin/env bash
# `make install` into a temporary DESTDIR: exactly the expected files in their standard places,
# programs that run and verify from there, manual pages that man renders without a warning,
# desktop entries and AppStream metadata that their validators pass, icons of their sizes; and
# the uninstall that removes them all and nothing else. Then `make install` and `make uninstall`
# as people type them, in a build folder of their own: a prefix or a DESTDIR with a space
# installs exactly there, a relative DESTDIR is the same folder for both, and an uninstall that
# finds nothing to remove says so and fails.
# Usage: install_test.sh BUILD_FOLDER PREFIX SYSTEM_PACKAGE(ON|OFF) GOLDEN_FOLDER LIBDIR
set -u
build=$1 prefix=$2 system_package=$3 golden=$4 libdir=$5
source=$(cd "$(dirname "$0")/.." && pwd)
failures=0 passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/stage dir"

# The files an install puts under its prefix, one a line, sorted: for the Debian package's
# layout (ON) or a local one (OFF), with the libretro core in LIBDIR.
expected_files() { # layout, libdir
  local bin=bin zsh=site-functions intro_section=6 app=io.github.vga_demos program section size
  {
    if [[ $1 == ON ]]; then
      bin=games zsh=vendor-completions intro_section=6demo
      printf '%s\n' share/doc/vga-demos/copyright share/doc/vga-demos/changelog.gz
    fi
    for program in intro burn; do
      section=6
      [[ $program == intro ]] && section=$intro_section
      printf '%s\n' "$bin/$program" "share/man/man6/$program.$section.gz" \
        "share/bash-completion/completions/$program" "share/zsh/$zsh/_$program" \
        "share/fish/vendor_completions.d/$program.fish" "share/applications/$app.$program.desktop" \
        "share/metainfo/$app.$program.metainfo.xml"
      for size in 16 22 24 32 48 64 128 256; do
        echo "share/icons/hicolor/${size}x$size/apps/$app.$program.png"
      done
    done
    printf '%s\n' "$2/libretro/vga_demos_libretro.so" share/libretro/info/vga_demos_libretro.info
    # The XScreenSaver hack, its configuration file and its manual page.
    printf '%s\n' libexec/xscreensaver/vga-demos share/xscreensaver/config/vga-demos.xml \
      share/man/man6/vga-demos.6.gz
  } | sort
}

# Whether the files under ROOT are exactly those expected under ROOT/PREFIX.
installed_as_expected() { # what, root, prefix, layout, libdir
  local installed
  installed=$(cd "$2$3" 2>/dev/null && find . ! -type d | sed 's|^\./||' | sort)
  if diff -u --label expected --label installed <(expected_files "$4" "$5") <(echo "$installed") >"$work/diff" &&
    [[ -z $(find "$2" ! -type d ! -path "$2$3/*") ]]; then
    pass
  else
    fail "$1: the installed files are not those expected under '$2$3':"
    cat "$work/diff"
    find "$2" ! -type d ! -path "$2$3/*"
  fi
}

# The component, not a whole install: the build's own install_manifest.txt stays that of the
# last `make install`, which `make uninstall` reads.
DESTDIR=$root cmake --install "$build" --component programs >"$work/log" 2>&1 ||
  { fail "cmake --install"; cat "$work/log"; }
installed_as_expected "cmake --install" "$root" "$prefix" "$system_package" "$libdir"

bin=bin
[[ $system_package == ON ]] && bin=games
for program in intro burn; do
  installed_program=$root$prefix/$bin/$program
  [[ -x $installed_program ]] || { fail "$program is not installed as a program"; continue; }
  "$installed_program" --verify >"$work/out" 2>&1 && pass || { fail "installed $program --verify"; cat "$work/out"; }
  "$installed_program" --framehash | cmp -s - "$golden/$program.framehash" && pass ||
    fail "installed $program --framehash differs from the golden file"
  "$installed_program" --version | head -1 | grep -qx "$program [0-9.]*" && pass ||
    fail "installed $program --version: $("$installed_program" --version | head -1)"
done

hack=$root$prefix/libexec/xscreensaver/vga-demos
"$hack" --version | grep -qx "vga-demos [0-9.]*" && pass || fail "installed vga-demos --version: $("$hack" --version)"
"$hack" --help | grep -q -- '--window-id ID' && pass || fail "installed vga-demos --help says nothing of --window-id"
# Its manual page gives the line of XScreenSaver's programs list that finds it where it is.
command=vga-demos
[[ $system_package == ON ]] || command=$prefix/libexec/xscreensaver/vga-demos
MANWIDTH=200 man -l "$root$prefix/share/man/man6/vga-demos.6.gz" 2>/dev/null |
  grep -qF "programs:  \"VGA Demos\"  $command --root  \n\\" && pass ||
  fail "the hack's manual page does not give the programs line for $command"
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
  appstreamcli validate --pedantic --no-net "$metadata" >"$work/out" 2>&1 && pass ||
    { fail "appstreamcli validate --pedantic --no-net $metadata:"; cat "$work/out"; }
  # Its screenshots are the repository's own pictures.
  pictures=$(grep -oP '<image>[^<]*/docs/\K[^<]+(?=</image>)' "$metadata")
  [[ -n $pictures ]] || fail "$metadata shows no screenshot of docs/"
  for picture in $pictures; do
    [[ -f $source/docs/$picture ]] && pass || fail "$metadata shows docs/$picture, which the repository lacks"
  done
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
DESTDIR=$root "$source/dist/uninstall.sh" "$build/install_manifest_programs.txt" >"$work/log" 2>&1 ||
  { fail "uninstall:"; cat "$work/log"; }
left=$(cd "$root" && find . ! -type d)
[[ $left == "./${prefix#/}/share/applications/someone-else.desktop" ]] && pass ||
  fail "after uninstalling, left: $left"

# make COMMAND... in the source folder with a build folder of its own; its status, what it
# wrote on standard error in $work/err.
made=$work/build
run_make() {
  make -C "$source" --no-print-directory BUILD="$made" JOBS=4 "$@" >"$work/log" 2>"$work/err"
}
expect_status() { # what, expected (make's own 2 for a recipe that failed), actual
  [[ $3 -eq $2 ]] && pass || { fail "$1: status $3, not $2:"; cat "$work/log" "$work/err"; }
}
spaced_prefix="$work/opt/vga demos"
run_make install PREFIX="$spaced_prefix"
expect_status "make install PREFIX='$spaced_prefix'" 0 $?
mkdir -p "$work/opt"
made_libdir() { sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$made/CMakeCache.txt"; }
installed_as_expected "make install PREFIX='$spaced_prefix'" "$work/opt" "/vga demos" OFF "$(made_libdir)"
run_make uninstall
expect_status "make uninstall" 0 $?
[[ -z $(find "$work/opt" ! -type d) ]] && pass || fail "make uninstall left: $(find "$work/opt" ! -type d)"
run_make uninstall
expect_status "make uninstall with nothing installed" 2 $?
listed=$(grep -c '' "$made/install_manifest.txt")
grep -q "^make uninstall: nothing to uninstall: none of the $listed files" "$work/err" && pass ||
  fail "make uninstall with nothing installed says: $(cat "$work/err")"

# A DESTDIR as people write it, relative to the folder they run make in.
relative=$(realpath --relative-to="$source" "$work/stage b")
run_make install DESTDIR="$relative"
expect_status "make install DESTDIR=$relative" 0 $?
installed_as_expected "make install DESTDIR=$relative" "$work/stage b" /usr/local OFF "$(made_libdir)"
run_make uninstall DESTDIR="$relative"
expect_status "make uninstall DESTDIR=$relative" 0 $?
[[ -z $(find "$work/stage b" ! -type d) ]] && pass ||
  fail "make uninstall DESTDIR=$relative left: $(find "$work/stage b" ! -type d)"
run_make uninstall DESTDIR="$work/elsewhere"
expect_status "make uninstall DESTDIR=$work/elsewhere (nothing there)" 2 $?
grep -q "^make uninstall: nothing to uninstall under $work/elsewhere: " "$work/err" && pass ||
  fail "make uninstall with a DESTDIR of nothing says: $(cat "$work/err")"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
