#!/usr/bin/env bash
# The standalone under an X server and a dummy JACK server: it starts with the saved state, opens its
# JACK output, quits through its close button, writes every settings key, and starts again from them.
source "$(dirname "$0")/lib.sh"
need xdotool import
start_x
start_jack

# A saved state with another preset than the start-up one: it must come back after a restart.
"$QV_E2E_TOOL" seed "$SETTINGS" "factory/Steel Strings" 1.0 || fail "cannot seed the settings"

start_standalone
screenshot "$E2E_OUT/standalone-start.png"

record "$E2E_DIR/idle.wav" 1 "Quillmere Violin:out_1" "Quillmere Violin:out_2"
check_silent "$E2E_DIR/idle.wav" 0 1 "no key held"

first_x=$WIN_X first_y=$WIN_Y
quit_standalone

for key in filterState audioSetup shouldMuteInput windowX windowY; do
  grep -q "name=\"$key\"" "$SETTINGS" || fail "the settings file lacks \"$key\""
done
state=$("$QV_E2E_TOOL" state "$SETTINGS" tone_test) || fail "no readable state after quitting"
note "saved state: $state"
case "$state" in
  "preset=factory/Steel Strings "*"tone_test=2"*) ;;
  *) fail "the saved state is not the restored one: $state" ;;
esac

# Again, from what the first run left.
start_standalone
[ "$WIN_X,$WIN_Y" = "$first_x,$first_y" ] || fail "the window moved from $first_x,$first_y to $WIN_X,$WIN_Y"
quit_standalone
state=$("$QV_E2E_TOOL" state "$SETTINGS" tone_test)
case "$state" in
  "preset=factory/Steel Strings "*) ;;
  *) fail "the second run lost the state: $state" ;;
esac
note "ok"
