#!/usr/bin/env bash
# The Debian package holds the programs, the desktop entry with its icon, the
# background picture, the README, the manual pages, the bash completion, the
# copyright file and the changelog, declares its dependencies, comes out the
# same byte for byte when made twice from the same sources, and lintian
# (Debian's package checker) finds no error in it.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Archive times come from SOURCE_DATE_EPOCH, so two runs give the same bytes.
export SOURCE_DATE_EPOCH=1700000000
for out in out again; do
  (cd "$build" && cpack -G DEB -B "$work/$out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
done
package=$(ls "$work"/out/tunevo_*.deb 2>/dev/null | head -1)
[ -n "$package" ] || fail "no package was made"
cmp -s "$package" "$work/again/$(basename "$package")" || fail "two packages made from the same build differ"

dpkg-deb -x "$package" "$work/root"
for file in usr/bin/tunevo usr/bin/tunevo-sim usr/share/applications/tunevo.desktop \
            usr/share/icons/hicolor/scalable/apps/tunevo.svg usr/share/tunevo/en.bmp \
            usr/share/doc/tunevo/README.md usr/share/doc/tunevo/copyright usr/share/doc/tunevo/changelog.gz \
            usr/share/man/man1/tunevo.1.gz usr/share/man/man1/tunevo-cli.1.gz usr/share/man/man1/tunevo-sim.1.gz \
            usr/share/bash-completion/completions/tunevo-cli; do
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

# The completion offers tunevo-cli's commands, then a command's own options.
if command -v bash >/dev/null && [ -f /usr/share/bash-completion/bash_completion ]; then
  complete_words() {
    bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
             COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
             _tunevo_cli tunevo-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"; echo "${COMPREPLY[*]}"' \
      _ "$work/root/usr/share/bash-completion/completions/tunevo-cli" "$@"
  }
  [ "$(complete_words tunevo-cli --simulate e)" = "eeprom errors" ] || fail "completion of 'e': $(complete_words tunevo-cli --simulate e)"
  [ "$(complete_words tunevo-cli --simulate tune --m)" = "--max-tests" ] || fail "completion of 'tune --m': $(complete_words tunevo-cli --simulate tune --m)"
fi

# Debian's own checker: no error. Its warnings are printed for the record.
command -v lintian >/dev/null || fail "lintian is missing (package lintian)"
lintian --no-tag-display-limit "$package" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
if grep -q '^E: ' "$work/lintian.txt"; then
  fail "lintian reports errors"
fi

echo "package $(basename "$package"): files, desktop entry, dependencies, same bytes twice, lintian without errors"
echo "1 passed, 0 failed"
