#!/usr/bin/env bash
# The Debian package holds the programs, the desktop entry with its icon, the
# background picture and the README, and declares its dependencies.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
package=$(ls "$work"/out/tunevo_*.deb 2>/dev/null | head -1)
[ -n "$package" ] || fail "no package was made"

dpkg-deb -x "$package" "$work/root"
for file in usr/bin/tunevo usr/bin/tunevo-sim usr/share/applications/tunevo.desktop \
            usr/share/icons/hicolor/scalable/apps/tunevo.svg usr/share/tunevo/en.bmp \
            usr/share/doc/tunevo/README.md; do
  [ -e "$work/root/$file" ] || fail "$file is not in the package"
done
if grep -q 'add_executable(tunevo-cli' "$(dirname "$0")/../../../src/cli/CMakeLists.txt" 2>/dev/null; then
  [ -x "$work/root/usr/bin/tunevo-cli" ] || fail "usr/bin/tunevo-cli is not in the package"
fi
[ -x "$work/root/usr/bin/tunevo" ] || fail "tunevo is not executable"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/tunevo.desktop" || fail "the desktop entry is not valid"
else
  fail "desktop-file-validate is missing (package desktop-file-utils)"
fi
grep -q '^Exec=tunevo$' "$work/root/usr/share/applications/tunevo.desktop" || fail "the desktop entry does not start tunevo"
grep -q '^Icon=tunevo$' "$work/root/usr/share/applications/tunevo.desktop" || fail "the desktop entry names no icon"

depends=$(dpkg-deb -f "$package" Depends)
for needed in libqt6widgets6 libqt6serialport6 libqt6sql6-sqlite fonts-wqy-microhei fonts-crosextra-carlito libquazip1-qt6-1; do
  grep -q "$needed" <<<"$depends" || fail "the package does not depend on $needed: $depends"
done
echo "package $(basename "$package"): files, desktop entry and dependencies as expected"
echo "1 passed, 0 failed"
