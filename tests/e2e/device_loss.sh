#!/usr/bin/env bash
# The audio device disappears under the playing standalone (the JACK server stops) and comes back at
# another rate: the program keeps running, reconnects by itself, no note hangs from before the loss,
# it plays at pitch again at the new rate, and it quits cleanly with its settings saved.
source "$(dirname "$0")/lib.sh"
start_x
start_jack
start_standalone
OUT=("Quillmere Violin:out_1" "Quillmere Violin:out_2")

# A4 on the on-screen keyboard, the editor at the start-up scale 0.8.
SCALE=0.8
at keyA4
key_x=$AT_X key_y=$AT_Y

# The note is held while the server goes away, and let go while there is no device.
press_and_record "$key_x" "$key_y" "$E2E_OUT/device-loss-before.wav" 2
check_pitch "$E2E_OUT/device-loss-before.wav" 0.6 1.9 440 "A4 held before the loss"

kill "$JACKD_PID"
wait "$JACKD_PID" 2>/dev/null || true
forget_pid "$JACKD_PID"
sleep 1
xdotool mouseup 1
sleep 1
kill -0 "$APP_PID" 2>/dev/null || fail "the standalone ended when the JACK server stopped"
note "JACK server stopped under a held note; the standalone runs on"

start_jack 44100
wait_for 40 jack_port_exists "Quillmere Violin:out_1" || fail "the standalone did not reconnect to the JACK server"
note "reconnected: $(jack_lsp | grep -c 'Quillmere Violin') ports"
record "$E2E_OUT/device-loss-after.wav" 2 "${OUT[@]}"
check_silent "$E2E_OUT/device-loss-after.wav" 0 2 "after the server came back"

press_and_record "$key_x" "$key_y" "$E2E_OUT/device-loss-again.wav" 2
xdotool mouseup 1
check_pitch "$E2E_OUT/device-loss-again.wav" 0.6 1.9 440 "A4 after reconnecting"

rm -f "$SETTINGS"
quit_standalone
grep -q 'name="filterState"' "$SETTINGS" || fail "no settings saved after the device loss"
note "ok"
