#!/usr/bin/env bash
# A first start on a small screen with no audio at all: the standalone, with a saved scale of 1.5,
# opens on a 1280x720 screen wholly inside it and at the largest scale that fits, dragging its corner
# does not grow it past the screen's edge, and with no sound card and no JACK server it runs on and
# connects to a JACK server started later, without a restart, and plays at pitch.
source "$(dirname "$0")/lib.sh"
need jackd jack_lsp
# A machine with a sound card opens it at start; this test is about a machine that has none.
if compgen -G "/dev/snd/pcm*" >/dev/null; then
  echo "e2e: SKIP: this machine has a sound card"
  exit "$SKIP"
fi
start_x 1280x720
SCREEN_W=1280 SCREEN_H=720
# No server of this name runs yet, and none is started on the program's behalf.
export JACK_DEFAULT_SERVER="qv-e2e-$$" JACK_NO_START_SERVER=1
"$QV_E2E_TOOL" seed "$SETTINGS" "factory/Natural Bow" 1.5 || fail "cannot seed the settings"

start standalone "$STANDALONE"
APP_PID=$LAST_PID
wait_for 30 app_window || fail "the standalone's window did not appear"
WIN=$(app_window)
sleep 2
inside_screen() {
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  WIN_X=$X WIN_Y=$Y WIN_W=$WIDTH WIN_H=$HEIGHT
  [ "$WIN_X" -ge 0 ] && [ "$WIN_Y" -ge 0 ] && [ $((WIN_X + WIN_W)) -le "$SCREEN_W" ] &&
    [ $((WIN_Y + WIN_H)) -le "$SCREEN_H" ]
}
inside_screen || fail "the window (${WIN_W}x$WIN_H at $WIN_X,$WIN_Y) does not fit the ${SCREEN_W}x$SCREEN_H screen"
# The largest scale that fits: the window fills the screen's height.
[ "$WIN_H" -ge $((SCREEN_H - 2)) ] || fail "the window (${WIN_W}x$WIN_H) is smaller than the screen allows"
note "window ${WIN_W}x$WIN_H at $WIN_X,$WIN_Y on a ${SCREEN_W}x$SCREEN_H screen"
screenshot "$E2E_OUT/first-start-no-output.png"

# The editor's corner, dragged far past the screen's bottom right.
xdotool mousemove $((WIN_X + WIN_W - 4)) $((WIN_Y + WIN_H - 4)) sleep 0.3 mousedown 1 sleep 0.2 \
  mousemove $((WIN_X + WIN_W + 200)) $((WIN_Y + WIN_H + 200)) sleep 0.2 \
  mousemove $((WIN_X + WIN_W + 400)) $((WIN_Y + WIN_H + 400)) sleep 0.3 mouseup 1
sleep 1
inside_screen || fail "dragging the corner grew the window to ${WIN_W}x$WIN_H at $WIN_X,$WIN_Y"
wake_click

sleep 2
kill -0 "$APP_PID" 2>/dev/null || fail "the standalone ended with no audio device"
jack_lsp >/dev/null 2>&1 && fail "a JACK server runs before the test started one"
start_jack
wait_for 20 jack_port_exists "Quillmere Violin:out_1" ||
  fail "the standalone did not connect to the JACK server that appeared after it started"
note "connected to the late JACK server: $(jack_lsp | grep -c 'Quillmere Violin') ports"
screenshot "$E2E_OUT/first-start-connected.png"

# A4 on the on-screen keyboard at the scale the window took.
load_layout
SCALE=$(awk -v w="$WIN_W" -v b="$BORDER" -v e="${LAYOUT_X[size]}" 'BEGIN { printf "%.4f", (w - 2 * b) / e }')
at keyA4
key_x=$AT_X key_y=$AT_Y
press_and_record "$key_x" "$key_y" "$E2E_OUT/first-start-a4.wav" 2
xdotool mouseup 1
check_pitch "$E2E_OUT/first-start-a4.wav" 0.6 1.9 440 "A4 through the late JACK server"

quit_standalone
state=$("$QV_E2E_TOOL" state "$SETTINGS") || fail "no readable state after quitting"
value_of() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
awk -v s="$(value_of uiScale "$state")" 'BEGIN { exit (s > 1.49 && s < 1.51) ? 0 : 1 }' ||
  fail "the chosen scale 1.5 was not kept (state: $state)"
note "ok"
