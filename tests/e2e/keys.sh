#!/usr/bin/env bash
# The computer keyboard of the standalone under an X server with no window manager, played as a player
# would: a key let go while a pop-up menu is open does not leave its note hanging; after any menu closes
# (an item chosen, or Escape) typing plays again without a click on the editor; the X server's key
# auto-repeat under a held key makes one pluck in Pizzicato; and "All Notes Off" (or Escape) ends a
# note whose key is still held.
source "$(dirname "$0")/lib.sh"
start_x
start_jack
start_standalone
OUT=("Quillmere Violin:out_1" "Quillmere Violin:out_2")

# The editor opens at the start-up scale 0.8; the points clicked are the editor's layout's (see at).
SCALE=0.8
load_layout
click_at() { xdotool mousemove "$1" "$2" sleep 0.2 click 1; }
click_logical() { at "$@"; click_at "$AT_X" "$AT_Y"; }
# choose_item <menu> <dx> <dy>: clicks the item dx, dy logical units into the menu that opened under a
# control. A click on an item that the X server lost (see wake) leaves the menu open: it is clicked again.
choose_item() {
  local try
  for try in 1 2 3; do
    click_logical "$@"
    if wait_for 5 menu_gone; then sleep 0.5; return 0; fi
    note "the menu stayed open on a click at $AT_X,$AT_Y (try $try)"
  done
  fail "the menu did not close on the item at $AT_X,$AT_Y"
}
rest_pointer() { at rest; xdotool mousemove "$AT_X" "$AT_Y" sleep 0.2; }
# After a menu has closed and the window was raised, the first click is sometimes lost under Xvfb with
# no window manager: a click on the art band (which does nothing) goes first.
wake() { rest_pointer; xdotool click 1 sleep 0.3; }
B4=493.88 # the key J at the start-up octave

# Typing plays B4 now (the key is held for two seconds, then let go and its sound left to die away).
check_typing() {
  local wav="$E2E_OUT/keys-$1.wav"
  xdotool keydown j
  record "$wav" 2 "${OUT[@]}"
  xdotool keyup j
  check_pitch "$wav" 0.8 1.9 "$B4" "typing $2"
  sleep 1.5
}

# The first click after the window appears gives it the keyboard.
rest_pointer
click_logical rest
check_typing start "at start"

# Hold J, open a pop-up, let J go while it is open: the note must not sound on.
held_key_under_popup() {
  local name=$1 x=$2 y=$3
  rest_pointer
  xdotool keydown j
  sleep 0.5
  open_menu_at "$x" "$y"
  xdotool keyup j
  sleep 0.2
  local wav="$E2E_OUT/keys-popup-$name.wav"
  record "$wav" 2 "${OUT[@]}"
  screenshot "$E2E_OUT/keys-popup-$name.png"
  check_silent "$wav" 1.0 2.0 "J let go while the $name is open"
  xdotool key Escape
  wait_for 10 menu_gone || fail "Escape did not close the $name"
  sleep 0.5
  check_typing "after-escape-$name" "after Escape closed the $name"
}
# The middles of the preset pill and of the box of what the bow follows.
at presetPill
preset_x=$AT_X preset_y=$AT_Y
at bowControlBox
combo_x=$AT_X combo_y=$AT_Y
# The "Options" button of the window's title bar, left of the title.
options_x=$((WIN_X + 38)) options_y=$((WIN_Y + 15))
held_key_under_popup "preset menu" "$preset_x" "$preset_y"
held_key_under_popup "bow menu" "$combo_x" "$combo_y"
held_key_under_popup "options menu" "$options_x" "$options_y"

# Choosing an item with the mouse (the click lands on the menu's own window) leaves the keys playing.
open_menu_at "$preset_x" "$preset_y"
choose_item presetMenu 34 61 # "Concert"
check_typing after-preset "after choosing a preset"
open_menu_at "$combo_x" "$combo_y"
choose_item bowControlMenu 34 45 # "Velocity"
check_typing after-bow "after choosing what the bow follows"

# Pizzicato with J held for nearly four seconds: the key auto-repeats (release/press pairs), one pluck
# that dies away (a bowed note would sound on).
wake
click_logical pizzicato
sleep 0.3
rest_pointer
(sleep 0.3 && xdotool keydown j) &
presser=$!
record "$E2E_OUT/keys-pizzicato-held.wav" 4 "${OUT[@]}"
wait "$presser"
xdotool keyup j
plucks=$("$QV_E2E_TOOL" onsets "$E2E_OUT/keys-pizzicato-held.wav") || fail "cannot measure the plucks"
note "J held 3.7 s in Pizzicato: $plucks pluck(s)"
[ "$plucks" -eq 1 ] || fail "a held key plucked $plucks times"
check_silent "$E2E_OUT/keys-pizzicato-held.wav" 2.8 3.9 "the pluck under the held key"
sleep 1

# All Notes Off, by the button and by Escape, while J is still held (Arco: the note would sound on).
wake
click_logical arco
at allNotesOff
off_x=$AT_X off_y=$AT_Y
for way in button Escape; do
  wake
  xdotool keydown j
  sleep 0.5
  # The recording runs from before the action, so a note that stops and starts again shows too.
  if [ "$way" = button ]; then
    (sleep 0.5 && xdotool mousemove "$off_x" "$off_y" sleep 0.2 click 1) &
  else
    (sleep 0.7 && xdotool key Escape) &
  fi
  action=$!
  wav="$E2E_OUT/keys-all-notes-off-$way.wav"
  record "$wav" 3 "${OUT[@]}"
  wait "$action"
  check_pitch "$wav" 0.1 0.6 "$B4" "J held before All Notes Off ($way)"
  check_silent "$wav" 2.0 3.0 "J still held after All Notes Off ($way)"
  xdotool keyup j
  sleep 0.3
done
check_typing after-all-notes-off "after All Notes Off"

quit_standalone
note "ok"
