#!/usr/bin/env bash
# The package `make deb` builds: its control fields and files as dpkg-deb shows them, a
# dependency for every library the programs link (so that they run where no -dev package is
# installed), the programs run and verified from the package unpacked into a temporary root,
# and lintian with neither error nor warning.
# Usage: debian_package_test.sh DEB_FOLDER VERSION GOLDEN_FOLDER
set -u
folder=$1 version=$2 golden=$3
failures=0 passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { passes=$((passes + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

package=$folder/vga-demos_${version}_$(dpkg --print-architecture).deb
if [[ ! -f $package ]]; then
  echo "FAIL: no $package (make deb builds it)"
  echo "0 passed, 1 failed"
  exit 1
fi
field() { dpkg-deb --field "$package" "$1"; }
[[ $(field Package) == vga-demos && $(field Version) == "$version" && $(field Section) == games ]] &&
  pass || fail "control fields: $(dpkg-deb --field "$package")"
depends=$(field Depends | tr ',' '\n' | sed -E 's/^ *//; s/ .*//')
grep -qx console-data <<<"$depends" && pass || fail "console-data is not a dependency: $(field Depends)"
[[ $(field Recommends) == ffmpeg ]] && pass || fail "Recommends is '$(field Recommends)', not ffmpeg"
grep -qw retroarch <<<"$(field Suggests)" && pass || fail "Suggests is '$(field Suggests)', without retroarch"
# The hack needs XScreenSaver only to be chosen there: suggested, never a dependency.
grep -qw xscreensaver <<<"$(field Suggests)" && pass || fail "Suggests is '$(field Suggests)', without xscreensaver"
grep -qx xscreensaver <<<"$depends" && fail "xscreensaver is a dependency: $(field Depends)" || pass
grep -q -- '-dev$' <<<"$depends" && fail "a -dev package is a dependency: $(field Depends)" || pass

dpkg-deb --contents "$package" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | sort >"$work/contents"
for file in usr/games/intro usr/games/burn usr/share/man/man6/intro.6demo.gz usr/share/man/man6/burn.6.gz \
  usr/share/doc/vga-demos/copyright usr/share/doc/vga-demos/changelog.gz \
  usr/share/applications/io.github.vga_demos.intro.desktop \
  usr/share/metainfo/io.github.vga_demos.burn.metainfo.xml \
  usr/share/bash-completion/completions/intro usr/share/zsh/vendor-completions/_burn \
  usr/share/fish/vendor_completions.d/intro.fish \
  usr/share/icons/hicolor/48x48/apps/io.github.vga_demos.burn.png \
  "usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libretro/vga_demos_libretro.so" \
  usr/share/libretro/info/vga_demos_libretro.info \
  usr/libexec/xscreensaver/vga-demos usr/share/xscreensaver/config/vga-demos.xml \
  usr/share/man/man6/vga-demos.6.gz; do
  grep -qx "$file" "$work/contents" && pass || fail "the package holds no $file"
done
grep -v '^usr/' "$work/contents" && fail "files outside /usr" || pass

root=$work/root
dpkg-deb -x "$package" "$root"
for program in intro burn libretro vga-demos; do
  binary=$root/usr/games/$program
  [[ $program == libretro ]] &&
    binary=$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libretro/vga_demos_libretro.so
  [[ $program == vga-demos ]] && binary=$root/usr/libexec/xscreensaver/vga-demos
  # Each library it links is in a package it depends on.
  for library in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$binary" | awk -v lib="$library" '$1 == lib {print $3}')
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null ||
      dpkg -S "$(realpath "$path")" 2>/dev/null)
    owner=${owner%%:*}
    [[ -n $owner ]] && grep -qx "$owner" <<<"$depends" && pass ||
      fail "$program links $library ($path, from '${owner:-no package}'), which Depends does not name"
  done
  [[ $program == libretro || $program == vga-demos ]] && continue
  "$binary" --verify >"$work/out" 2>&1 && pass || { fail "$program --verify from the package"; cat "$work/out"; }
  "$binary" --framehash | cmp -s - "$golden/$program.framehash" && pass ||
    fail "$program --framehash from the package differs from the golden file"
done
for page in "$root"/usr/share/man/man6/*; do
  MANWIDTH=80 man --warnings -l "$page" >/dev/null 2>"$work/warnings" && [[ ! -s $work/warnings ]] &&
    pass || { fail "man --warnings -l $(basename "$page"):"; cat "$work/warnings"; }
done

# lintian says it should not run as root, and runs all the same.
lintian --fail-on error,warning "$package" >"$work/lintian" 2>&1 && pass ||
  { fail "lintian:"; grep -v 'root privileges' "$work/lintian"; }
grep -E '^[EW]: ' "$work/lintian"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
