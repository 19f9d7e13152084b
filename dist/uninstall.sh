#!/bin/sh
# `make uninstall`: removes every file that MANIFEST, the install manifest of the last install,
# lists, under the same DESTDIR as that install (the manifest names files without it), and says
# what it removed; folders stay, as others may share them. A DESTDIR that holds none of them
# (mistyped, or given relative to another folder) fails, so that nothing passes for done.
# Usage: DESTDIR=/absolute/stage dist/uninstall.sh build/release/install_manifest.txt
manifest=$1
name="make uninstall"
if [ ! -f "$manifest" ]; then
  echo "$name: nothing to uninstall: no $manifest (make install writes it)" >&2
  exit 1
fi
case ${DESTDIR:-} in
  "" | /*) ;;
  *)
    echo "$name: DESTDIR '$DESTDIR' is relative; give it as an absolute path" >&2
    exit 2
    ;;
esac
where=${DESTDIR:+ under $DESTDIR}
listed=0 removed=0
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  listed=$((listed + 1))
  path=${DESTDIR:-}$file
  if [ -e "$path" ] || [ -L "$path" ]; then
    rm -f -- "$path" || exit 1
    echo "Removed $path"
    removed=$((removed + 1))
  fi
done <"$manifest"
if [ "$removed" -eq 0 ]; then
  echo "$name: nothing to uninstall$where: none of the $listed files of the last install ($manifest) is there" >&2
  exit 1
fi
echo "Removed $removed of the $listed files of the last install$where"
