#!/usr/bin/env bash
# What the standalone costs with its window open and nothing playing: its whole-process CPU time (user
# and system, all threads) over a span, as a percentage of one core. It runs under its own X server and
# a dummy JACK server (48 kHz, 256-sample periods), as the end-to-end tests start it, waits for it to
# settle, moves the pointer off the window and measures.
#   bench/standalone-idle.sh [SECONDS] [SETTLE_SECONDS]   (60 and 20 by default)
#   QV_ARTEFACTS  the plug-in artefacts folder (default build/QuillmereViolin_artefacts/Release)
#   QV_E2E_TOOL   build/e2e_tool, when built (frees JACK server slots left by crashed runs)
# Prints one line: seconds, CPU seconds, per cent of a core; then the threads that took the most, each
# with its wake-ups a second (voluntary context switches: how often it slept and was woken).
#   QV_IDLE_PERF=FILE  records a perf profile of the span into FILE
#   QV_IDLE_APP=PROGRAM  measures another JUCE standalone instead, under the same servers: the framework's
#     own floor, for example, from a processor that writes silence with an editor that draws one colour.
#     Its window and JACK client carry the program's file name; it is told to play through JACK.
here=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_MEASURE=${1:-60}
SETTLE=${2:-20}
export QV_ARTEFACTS=${QV_ARTEFACTS:-$here/build/QuillmereViolin_artefacts/Release}
[ -x "$here/build/e2e_tool" ] && export QV_E2E_TOOL=${QV_E2E_TOOL:-$here/build/e2e_tool}
source "$here/tests/e2e/lib.sh"

# The program allows one copy per machine (a lock under /var/tmp): as root it gets a private /var/tmp,
# so a copy that runs elsewhere on the machine does not take this one's place.
if [ "$(id -u)" = 0 ] && [ -z "${QV_IDLE_PRIVATE:-}" ] && command -v unshare >/dev/null; then
  trap - EXIT
  rm -rf "$E2E_DIR"
  exec unshare -m env QV_IDLE_PRIVATE=1 bash -c 'mount -t tmpfs none /var/tmp && exec bash "$0" "$@"' \
    "$0" "$@"
fi

start_jack
start_x
if [ -n "${QV_IDLE_APP:-}" ]; then
  name=$(basename "$QV_IDLE_APP")
  # The framework's own standalone keeps its settings in ~/.config; without a saved device type it opens
  # ALSA, which has no device here, and would run no audio at all.
  mkdir -p "$HOME/.config"
  cat >"$HOME/.config/$name.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
XML
  start floor "$QV_IDLE_APP"
  APP_PID=$LAST_PID
  wait_for 30 xdotool search --onlyvisible --name "^$name\$" || fail "$name's window did not appear"
  wait_for 20 jack_port_exists "$name:out_1" || fail "$name did not open its JACK output"
else
  start_standalone
fi
xdotool mousemove 1599 1199
note "settling for $SETTLE s"
sleep "$SETTLE"

ticks=$(getconf CLK_TCK)
# The fields after the command name, which may hold spaces: utime and stime are the 12th and 13th.
cpu() { sed 's/^.*) //' "/proc/$APP_PID/stat" | awk '{ print $12 + $13 }'; }
threads() {
  for t in /proc/"$APP_PID"/task/*; do
    w=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status" 2>/dev/null)
    awk -v id="${t##*/}" -v w="${w:-0}" '{ sub(/^[^(]*\(/, ""); n = $0; sub(/\).*/, "", n); gsub(/ /, "_", n);
                            sub(/^[^)]*\) /, ""); print id, $12 + $13, n, w }' "$t/stat" 2>/dev/null
  done
}
threads >"$E2E_DIR/threads.before"
before=$(cpu)
if [ -n "${QV_IDLE_PERF:-}" ]; then
  perf record -g -p "$APP_PID" -o "$QV_IDLE_PERF" -- sleep "$SECONDS_TO_MEASURE" >/dev/null 2>&1
else
  sleep "$SECONDS_TO_MEASURE"
fi
after=$(cpu)
threads >"$E2E_DIR/threads.after"
kill -0 "$APP_PID" 2>/dev/null || fail "the standalone ended while it was measured"

awk -v a="$after" -v b="$before" -v t="$ticks" -v s="$SECONDS_TO_MEASURE" 'BEGIN {
  c = (a - b) / t; printf "standalone at rest: %d s, %.2f CPU s, %.2f %% of a core\n", s, c, 100 * c / s }'
join <(sort "$E2E_DIR/threads.before") <(sort "$E2E_DIR/threads.after") |
  awk -v t="$ticks" -v s="$SECONDS_TO_MEASURE" '{ d = ($5 - $2) / t; w = ($7 - $4) / s
    if (d > 0 || w > 0) printf "  %-16s %-8s %.2f s  %6.1f wake-ups/s\n", $3, $1, d, w }' | sort -k3 -nr | head -n 8
if [ -n "${QV_IDLE_APP:-}" ]; then
  kill "$APP_PID"
else
  quit_standalone
fi
