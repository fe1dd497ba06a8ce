#!/usr/bin/env bash
# A player's own preset through the standalone's menu: "Save As…" from the preset menu writes it into
# the user preset folder and makes it current; after a restart the program finds it again (it is the
# current preset, and "Delete…", which acts only on a user preset the program has read, removes it).
source "$(dirname "$0")/lib.sh"
need xdotool
start_jack
start_x

SCALE=1
"$QV_E2E_TOOL" seed "$SETTINGS" "factory/Steel Strings" "$SCALE" || fail "cannot seed the settings"
FOLDER="$XDG_CONFIG_HOME/Audio/Presets/Quillmere Audio/Quillmere Violin/Presets"
load_layout

# Opens the preset menu (the preset name in the header) and picks an item by the keyboard: Up from
# the end, over the items a factory preset disables.
# A second argument names a screenshot of the open menu.
menu_item() {
  local ups=$1
  at presetPill
  open_menu_at "$AT_X" "$AT_Y"
  [ -z "${2:-}" ] || screenshot "$2"
  for _ in $(seq "$ups"); do xdotool key Up sleep 0.15; done
  xdotool key Return
  wait_for 10 menu_gone || fail "Return did not close the preset menu"
  sleep 0.5
}

start_standalone
# Items at the end: Save, Save As…, Rename…, Delete…, Refresh. On a factory preset Save, Rename… and
# Delete… are disabled: Up twice is "Save As…".
menu_item 2
screenshot "$E2E_OUT/user-preset-save-as.png"
xdotool key ctrl+a sleep 0.1 type --delay 40 "E2E Tone"
xdotool sleep 0.2 key Return sleep 1
file="$FOLDER/E2E Tone.violinpreset"
wait_for 5 test -f "$file" || fail "\"Save As…\" wrote no preset file (screen: $E2E_OUT/user-preset-save-as.png)"
grep -q '"name": "E2E Tone"' "$file" || fail "the preset file does not hold the name: $(head -c 200 "$file")"
grep -q '"category": "Tone"' "$file" || fail "the preset is not filed under the current preset's section"
note "saved: $file"
quit_standalone
state=$("$QV_E2E_TOOL" state "$SETTINGS" reverb) || fail "no readable state after quitting"
case "$state" in
  "preset=user/E2E Tone "*"presetDirty=0"* | "preset=user/E2E Tone "*) ;;
  *) fail "the saved preset is not the current one: $state" ;;
esac
note "after quitting: $state"

# Again: the program reads the preset at its start. On a user preset every item is enabled:
# Up twice is "Delete…", and Return confirms.
start_standalone
menu_item 2 "$E2E_OUT/user-preset-menu.png"
screenshot "$E2E_OUT/user-preset-delete.png"
xdotool key Return sleep 1
wait_for 5 test ! -e "$file" || fail "the restarted program did not find the preset to delete it"
quit_standalone
note "ok"
