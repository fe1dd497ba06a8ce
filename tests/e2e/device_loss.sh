#!/usr/bin/env bash
# The audio device disappears under the running standalone (the JACK server stops) and comes back:
# the program keeps running, quits cleanly afterwards and still saves its settings.
source "$(dirname "$0")/lib.sh"
start_x
start_jack
start_standalone

kill "$JACKD_PID"
wait "$JACKD_PID" 2>/dev/null || true
forget_pid "$JACKD_PID"
sleep 2
kill -0 "$APP_PID" 2>/dev/null || fail "the standalone ended when the JACK server stopped"
note "JACK server stopped; the standalone runs on"

start_jack
sleep 3
kill -0 "$APP_PID" 2>/dev/null || fail "the standalone ended when the JACK server came back"
note "JACK server back; ports: $(jack_lsp | tr '\n' ' ')"

rm -f "$SETTINGS"
quit_standalone
grep -q 'name="filterState"' "$SETTINGS" || fail "no settings saved after the device loss"
note "ok"
