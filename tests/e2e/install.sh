#!/usr/bin/env bash
# scripts/install into a scratch home: the bundles land where hosts look for them (lilv finds the LV2
# in ~/.lv2 by itself), the menu entry is valid and starts the installed program; scripts/uninstall
# removes it all and leaves the user's settings.
source "$(dirname "$0")/lib.sh"
need lv2ls desktop-file-validate
repo="$(cd "$(dirname "$0")/../.." && pwd)"
unset LV2_PATH XDG_DATA_HOME

BUILD_DIR="$QV_BUILD_DIR" "$repo/scripts/install" --no-build >"$E2E_DIR/install.log" 2>&1 ||
  fail "scripts/install failed: $(cat "$E2E_DIR/install.log")"
for f in "$HOME/.vst3/Quillmere Violin.vst3/Contents/x86_64-linux/Quillmere Violin.so" \
  "$HOME/.lv2/Quillmere Violin.lv2/manifest.ttl" "$HOME/.local/bin/quillmere-violin" \
  "$HOME/.local/share/icons/hicolor/scalable/apps/audio.quillmere.violin.svg"; do
  [ -e "$f" ] || fail "not installed: $f"
done
lv2ls | grep -qxF "https://quillmere.audio/plugins/violin" || fail "lilv does not find the installed LV2"

entry="$HOME/.local/share/applications/audio.quillmere.violin.desktop"
desktop-file-validate "$entry" || fail "the menu entry is not valid"
exec_path=$(sed -n 's/^Exec="\(.*\)"$/\1/p' "$entry")
[ -x "$exec_path" ] || fail "the menu entry starts \"$exec_path\", which is no program"
cmp -s "$exec_path" "$QV_ARTEFACTS/Standalone/Quillmere Violin" || fail "the menu entry starts another program"
note "installed: $(grep -c '^installed' "$E2E_DIR/install.log") items; menu entry starts $exec_path"

# Installing again replaces everything in place.
BUILD_DIR="$QV_BUILD_DIR" "$repo/scripts/install" --no-build >/dev/null 2>&1 || fail "a second install failed"

echo "<PROPERTIES/>" >"$SETTINGS"
"$repo/scripts/uninstall" >"$E2E_DIR/uninstall.log" 2>&1 || fail "scripts/uninstall failed"
left=$(find "$HOME" -iname '*quillmere*' -o -iname '*violin*' | grep -v -F "$SETTINGS" || true)
[ -z "$left" ] || fail "left after uninstalling: $left"
[ -e "$SETTINGS" ] || fail "uninstalling removed the user's settings"
note "ok"
