#!/usr/bin/env bash
# scripts/install into a scratch home: the bundles land where hosts look for them (lilv finds the LV2
# in ~/.lv2 by itself), the menu entry is valid and starts the installed program; scripts/uninstall
# removes exactly what the install put there and leaves the user's own files. Also: a menu entry path
# that is a symbolic link, a home folder whose name needs quoting, and a system-wide copy under a
# private umask (into a scratch prefix).
source "$(dirname "$0")/lib.sh"
need lv2ls desktop-file-validate
repo="$(cd "$(dirname "$0")/../.." && pwd)"
unset LV2_PATH XDG_DATA_HOME

install_() { BUILD_DIR="$QV_BUILD_DIR" "$repo/scripts/install" --no-build "$@"; }
uninstall_() { "$repo/scripts/uninstall" "$@"; }

# The program a menu entry's Exec key starts, read as freedesktop.org desktops read it: first the
# escapes of a string value, then one double-quoted argument with its backslash escapes and %%.
exec_program() {
  local value raw="" path="" c i
  value=$(sed -n 's/^Exec=//p' "$1")
  for ((i = 0; i < ${#value}; i++)); do
    c=${value:i:1}
    if [ "$c" = '\' ]; then
      i=$((i + 1))
      case "${value:i:1}" in
        s) raw+=' ' ;;
        n) raw+=$'\n' ;;
        t) raw+=$'\t' ;;
        r) raw+=$'\r' ;;
        *) raw+=${value:i:1} ;;
      esac
    else
      raw+=$c
    fi
  done
  [[ $raw == \"*\" ]] || return 1
  raw=${raw:1:${#raw}-2}
  for ((i = 0; i < ${#raw}; i++)); do
    c=${raw:i:1}
    case "$c" in
      '\' | '%') i=$((i + 1)); path+=${raw:i:1} ;;
      *) path+=$c ;;
    esac
  done
  printf '%s' "$path"
}

# check_entry <desktop file> <expected program>
check_entry() {
  local program
  desktop-file-validate "$1" || fail "the menu entry $1 is not valid"
  program=$(exec_program "$1") || fail "the menu entry's Exec is not one quoted program: $(grep '^Exec=' "$1")"
  [ "$program" = "$2" ] || fail "the menu entry starts \"$program\", not \"$2\""
  cmp -s "$program" "$QV_ARTEFACTS/Standalone/Quillmere Violin" || fail "the menu entry starts another program"
}

# ---- A user's install over what the user already has ----
entry="$HOME/.local/share/applications/audio.quillmere.violin.desktop"
mkdir -p "$HOME/.local/lib/quillmere-violin" "$(dirname "$entry")" "$E2E_DIR/outside"
echo "my own notes" >"$HOME/.local/lib/quillmere-violin/notes.txt"
echo "not the violin's" >"$E2E_DIR/outside/other.desktop"
ln -s "$E2E_DIR/outside/other.desktop" "$entry"
before=$(cd "$HOME" && find . | sort)

install_ >"$E2E_DIR/install.log" 2>&1 || fail "scripts/install failed: $(cat "$E2E_DIR/install.log")"
for f in "$HOME/.vst3/Quillmere Violin.vst3/Contents/x86_64-linux/Quillmere Violin.so" \
  "$HOME/.lv2/Quillmere Violin.lv2/manifest.ttl" "$HOME/.local/bin/quillmere-violin" \
  "$HOME/.local/share/icons/hicolor/scalable/apps/audio.quillmere.violin.svg"; do
  [ -e "$f" ] || fail "not installed: $f"
done
lv2ls | grep -qxF "https://quillmere.audio/plugins/violin" || fail "lilv does not find the installed LV2"
[ "$(cat "$E2E_DIR/outside/other.desktop")" = "not the violin's" ] || fail "the install wrote through the link at $entry"
[ -f "$entry" ] && [ ! -L "$entry" ] || fail "the menu entry is no file of its own"
check_entry "$entry" "$HOME/.local/lib/quillmere-violin/Quillmere Violin"
if command -v gtk-update-icon-cache >/dev/null 2>&1; then
  [ -f "$HOME/.local/share/icons/hicolor/icon-theme.cache" ] || fail "no icon cache in the hicolor theme"
fi
[ ! -e "$HOME/.local/share/icons/icon-theme.cache" ] || fail "an icon cache outside the theme"
note "installed: $(grep -c '^installed' "$E2E_DIR/install.log") items; menu entry starts $(exec_program "$entry")"

# Installing again replaces everything in place.
install_ >/dev/null 2>&1 || fail "a second install failed"
echo "written after the install" >"$HOME/.local/lib/quillmere-violin/later.txt"

echo "<PROPERTIES/>" >"$SETTINGS"
uninstall_ >"$E2E_DIR/uninstall.log" 2>&1 || fail "scripts/uninstall failed"
[ -e "$SETTINGS" ] || fail "uninstalling removed the user's settings"
rm "$HOME/.local/lib/quillmere-violin/later.txt" || fail "uninstalling removed a file the user put in the program's folder"
# All that was there before, but the link the menu entry replaced; nothing else.
expected=$(grep -vxF "./.local/share/applications/audio.quillmere.violin.desktop" <<<"$before")
after=$(cd "$HOME" && find . | sort)
[ "$after" = "$expected" ] || fail "the home folder differs after uninstalling: $(diff <(echo "$expected") <(echo "$after") || true)"
note "uninstalled; the user's own files stay"

# ---- A home folder whose name needs quoting everywhere ----
(
  export HOME="$E2E_DIR/odd home &|\$\"\\%'\`x"
  mkdir -p "$HOME"
  install_ >"$E2E_DIR/install-odd.log" 2>&1 || fail "scripts/install failed in $HOME: $(cat "$E2E_DIR/install-odd.log")"
  check_entry "$HOME/.local/share/applications/audio.quillmere.violin.desktop" \
    "$HOME/.local/lib/quillmere-violin/Quillmere Violin"
  [ "$(readlink "$HOME/.local/bin/quillmere-violin")" = "$HOME/.local/lib/quillmere-violin/Quillmere Violin" ] ||
    fail "the command does not lead to the program"
  uninstall_ >"$E2E_DIR/uninstall-odd.log" 2>&1 || fail "scripts/uninstall failed in $HOME"
  left=$(find "$HOME" -mindepth 1)
  [ -z "$left" ] || fail "left after uninstalling: $left"
  note "a home folder named $HOME works"
)

# ---- A system-wide copy made under a private umask: every user can read and run it ----
prefix="$E2E_DIR/prefix"
mkdir -m 755 "$prefix"
(umask 077 && install_ --system --prefix "$prefix") >"$E2E_DIR/install-system.log" 2>&1 ||
  fail "scripts/install --system failed: $(cat "$E2E_DIR/install-system.log")"
private=$(find "$prefix" \( ! -perm -o=r \) -o \( -type d ! -perm -o=x \))
[ -z "$private" ] || fail "not readable by every user: $private"
[ "$(stat -c %a "$prefix/lib/quillmere-violin/Quillmere Violin")" = 755 ] || fail "the program is not 755"
check_entry "$prefix/share/applications/audio.quillmere.violin.desktop" "$prefix/lib/quillmere-violin/Quillmere Violin"
(umask 077 && uninstall_ --system --prefix "$prefix") >"$E2E_DIR/uninstall-system.log" 2>&1 ||
  fail "scripts/uninstall --system failed"
left=$(find "$prefix" -mindepth 1)
[ -z "$left" ] || fail "left after uninstalling the system-wide copy: $left"
note "ok"
