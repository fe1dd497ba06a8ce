#!/usr/bin/env bash
# The standalone under an X server and a dummy JACK server, driven like a player would: it starts with
# the saved state at the saved scale, plays a clicked on-screen key and a typed computer key at their
# pitches on its JACK output, takes a knob change, quits through its close button writing every
# settings key, and starts again as it was left.
source "$(dirname "$0")/lib.sh"
start_jack

# With no display at all the program starts, opens no window and no audio, and waits to be quit.
start headless env -u DISPLAY "$STANDALONE"
headless=$LAST_PID
sleep 3
kill -0 "$headless" 2>/dev/null || fail "the standalone ended (or crashed) without a display"
jack_lsp | grep -q "Quillmere Violin" && fail "the standalone opened audio without a display"
kill "$headless"
wait "$headless" 2>/dev/null || true
forget_pid "$headless"
note "without a display: running, no window, no audio"

start_x

# A saved state with another preset and scale than the start-up ones: both must come back.
SCALE=0.9
"$QV_E2E_TOOL" seed "$SETTINGS" "factory/Steel Strings" "$SCALE" || fail "cannot seed the settings"

start_standalone
shot="$E2E_OUT/standalone-start.png"
screenshot "$shot"

# The editor (keyboard row shown) is scaled as a whole; the window adds its title bar and border.
load_layout
FRAME_W=$((2 * BORDER)) FRAME_H=$((TITLE + BORDER))
want_w=$(awk -v w="${LAYOUT_X[size]}" -v s="$SCALE" 'BEGIN { printf "%d", w * s + 0.5 }')
want_h=$(awk -v h="${LAYOUT_Y[size]}" -v s="$SCALE" 'BEGIN { printf "%d", h * s + 0.5 }')
[ "$WIN_W" -eq $((want_w + FRAME_W)) ] && [ "$WIN_H" -eq $((want_h + FRAME_H)) ] ||
  fail "the window is ${WIN_W}x$WIN_H, not the editor at scale $SCALE (${want_w}x$want_h plus the frame)"
# The instrument's editor is dark warm brown; the framework's generic editor is blue-grey.
mean=$(convert "$shot" -crop "${want_w}x${want_h}+$((WIN_X + BORDER))+$((WIN_Y + TITLE))" -resize 1x1\! \
  -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:) || fail "cannot read the screenshot"
read -r red green blue <<<"$mean"
note "editor ${want_w}x$want_h at scale $SCALE, mean colour $red,$green,$blue"
[ "$red" -gt "$blue" ] && [ "$red" -lt 90 ] || fail "the window does not show the instrument's editor"

# A second launch hands over to the running program and ends; there is still one window.
start second "$STANDALONE"
second=$LAST_PID
end=$((SECONDS + 20))
while kill -0 "$second" 2>/dev/null; do
  [ "$SECONDS" -lt "$end" ] || fail "a second launch kept running"
  sleep 0.2
done
wait "$second" 2>/dev/null || true
forget_pid "$second"
windows=$(xdotool search --onlyvisible --name '^Quillmere Violin$' | wc -l)
[ "$windows" -eq 1 ] || fail "a second launch opened another window ($windows windows)"
note "a second launch ended and left the one window"
wake_click

record "$E2E_DIR/idle.wav" 1 "Quillmere Violin:out_1" "Quillmere Violin:out_2"
check_silent "$E2E_DIR/idle.wav" 0 1 "no key held"

# A4 on the on-screen keyboard.
at keyA4
press_and_record "$AT_X" "$AT_Y" "$E2E_OUT/standalone-onscreen-a4.wav" 2
xdotool mouseup 1
check_pitch "$E2E_OUT/standalone-onscreen-a4.wav" 0.6 1.9 440 "on-screen key A4"

# The computer keyboard, letters from C4 ("awsedftgyhuj..."): J is B4. The pointer rests on the art band.
at rest
xdotool mousemove "$AT_X" "$AT_Y" sleep 0.5
record "$E2E_DIR/release.wav" 1 "Quillmere Violin:out_1" "Quillmere Violin:out_2"
xdotool keydown j
record "$E2E_OUT/standalone-key-b4.wav" 2 "Quillmere Violin:out_1" "Quillmere Violin:out_2"
xdotool keyup j
check_pitch "$E2E_OUT/standalone-key-b4.wav" 0.6 1.9 493.88 "computer key J (B4)"

# The reverb knob: dragged upwards it turns up.
before=$("$QV_E2E_TOOL" state "$SETTINGS" reverb)
at knob:reverb
rx=$AT_X ry=$AT_Y
xdotool mousemove "$rx" "$ry" sleep 0.2 mousedown 1 mousemove "$rx" $((ry - 40)) sleep 0.1 \
  mousemove "$rx" $((ry - 80)) sleep 0.1 mouseup 1
sleep 0.3
screenshot "$E2E_OUT/standalone-knob.png"

first_x=$WIN_X first_y=$WIN_Y
quit_standalone

for key in filterState audioSetup shouldMuteInput windowX windowY; do
  grep -q "name=\"$key\"" "$SETTINGS" || fail "the settings file lacks \"$key\""
done
state=$("$QV_E2E_TOOL" state "$SETTINGS" reverb tone_test) || fail "no readable state after quitting"
note "state before: $before; after quitting: $state"
case "$state" in
  "preset=factory/Steel Strings "*"tone_test=2"*) ;;
  *) fail "the saved state is not the restored one: $state" ;;
esac
value_of() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
awk -v s="$(value_of uiScale "$state")" -v w="$SCALE" 'BEGIN { exit (s > w - 0.01 && s < w + 0.01) ? 0 : 1 }' ||
  fail "the editor's scale was not kept: $state"
awk -v a="$(value_of reverb "$before")" -v b="$(value_of reverb "$state")" 'BEGIN { exit (b > a + 0.05) ? 0 : 1 }' ||
  fail "the reverb knob did not turn up"

# Again, from what the first run left: same place, same size, same knob and preset.
start_standalone
[ "$WIN_X,$WIN_Y,$WIN_W,$WIN_H" = "$first_x,$first_y,$((want_w + FRAME_W)),$((want_h + FRAME_H))" ] ||
  fail "the window came back at $WIN_X,$WIN_Y ${WIN_W}x$WIN_H"
screenshot "$E2E_OUT/standalone-restart.png"
quit_standalone
again=$("$QV_E2E_TOOL" state "$SETTINGS" reverb tone_test)
[ "$again" = "$state" ] || fail "the second run changed the state: $again (was $state)"
note "ok"
