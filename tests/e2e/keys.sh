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

# The editor opens at the start-up scale 0.8, below a 30 px title bar and a 4 px border.
SCALE=0.8
at() { awk -v x="$1" -v y="$2" -v s="$SCALE" -v ox=$((WIN_X + 4)) -v oy=$((WIN_Y + 30)) \
  'BEGIN { printf "%d %d", ox + x * s, oy + y * s }'; }
click_at() { xdotool mousemove "$1" "$2" sleep 0.2 click 1; }
click_logical() { read -r cx cy <<<"$(at "$1" "$2")"; click_at "$cx" "$cy"; }
# A click on an item that the X server lost (see wake) leaves the menu open: it is clicked again.
choose_item() {
  local try
  for try in 1 2 3; do
    click_logical "$1" "$2"
    if wait_for 5 menu_gone; then sleep 0.5; return 0; fi
    note "the menu stayed open on a click at $1,$2 (try $try)"
  done
  fail "the menu did not close on the item at $1,$2"
}
rest_pointer() { read -r px py <<<"$(at 200 380)"; xdotool mousemove "$px" "$py" sleep 0.2; }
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
click_logical 200 380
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
# The middles of the editor's layout::presetPill and layout::bowControlBox (source/editor/EditorLayout.h).
read -r preset_x preset_y <<<"$(at 500 30)"
read -r combo_x combo_y <<<"$(at 205 242)"
options_x=$((WIN_X + 38)) options_y=$((WIN_Y + 15))
held_key_under_popup "preset menu" "$preset_x" "$preset_y"
held_key_under_popup "bow menu" "$combo_x" "$combo_y"
held_key_under_popup "options menu" "$options_x" "$options_y"

# Choosing an item with the mouse (the click lands on the menu's own window) leaves the keys playing.
open_menu_at "$preset_x" "$preset_y"
choose_item 414 108 # "Concert"
check_typing after-preset "after choosing a preset"
open_menu_at "$combo_x" "$combo_y"
choose_item 96 301 # "Velocity"
check_typing after-bow "after choosing what the bow follows"

# Pizzicato with J held for nearly four seconds: the key auto-repeats (release/press pairs), one pluck
# that dies away (a bowed note would sound on).
wake
click_logical 205 304 # Pizzicato, layout::articulationButton(1)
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
click_logical 107 304 # Arco, layout::articulationButton(0)
read -r off_x off_y <<<"$(at 812 30)" # layout::allNotesOff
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
