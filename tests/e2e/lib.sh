# Shared helpers of the end-to-end tests (sourced). Each test gets a scratch folder, its own X server
# and its own JACK server; everything started here is stopped on exit, also on failure.
#   QV_E2E_TOOL      the e2e_tool binary (set by ctest)
#   QV_ARTEFACTS     the plug-in artefacts folder (Standalone/, LV2/, VST3/)
#   QV_E2E_OUT       where screenshots and recordings are kept (default: the scratch folder)
set -euo pipefail

SKIP=77
E2E_PIDS=()
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/qv-e2e.XXXXXX")
export HOME="$E2E_DIR/home" XDG_CONFIG_HOME="$E2E_DIR/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
E2E_OUT=${QV_E2E_OUT:-$E2E_DIR}
mkdir -p "$E2E_OUT"

e2e_cleanup() {
  local status=$?
  # Newest first: clients before the servers they talk to.
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    kill -INT "${E2E_PIDS[i]}" 2>/dev/null || true
    kill -TERM "${E2E_PIDS[i]}" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ] && [ "$status" -ne "$SKIP" ]; then
    echo "e2e: failed; logs in $E2E_DIR:" >&2
    for log in "$E2E_DIR"/*.log; do [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }; done
  elif [ "${QV_E2E_KEEP:-0}" != "1" ]; then
    rm -rf "$E2E_DIR"
  fi
  exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM

# A process that has ended and been waited for is no longer ours to stop (its id may be reused).
forget_pid() {
  local keep=()
  for pid in "${E2E_PIDS[@]}"; do [ "$pid" = "$1" ] || keep+=("$pid"); done
  E2E_PIDS=("${keep[@]}")
}

fail() { echo "e2e: FAIL: $*" >&2; exit 1; }
note() { echo "e2e: $*"; }

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "e2e: SKIP: '$tool' is not installed (scripts/setup installs it)"; exit "$SKIP"; }
  done
}

# wait_for <seconds> <command...>: polls every 0.2 s until the command succeeds.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# start <name> <command...>: runs a command in the background with its output in <name>.log.
start() {
  local name=$1; shift
  "$@" >"$E2E_DIR/$name.log" 2>&1 &
  E2E_PIDS+=($!)
  LAST_PID=$!
}

# start_x [WIDTHxHEIGHT]: an X server with one screen, 1600x1200 unless another size is given.
start_x() {
  need Xvfb xdotool import
  rm -f "$E2E_DIR/display"
  Xvfb -displayfd 9 -screen 0 "${1:-1600x1200}x24" -nolisten tcp 9>"$E2E_DIR/display" >"$E2E_DIR/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_for 20 test -s "$E2E_DIR/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$E2E_DIR/display")"
  note "X server on $DISPLAY"
}

# start_jack [rate]: a JACK server on the dummy backend, 48 kHz unless another rate is given.
start_jack() {
  need jackd jack_lsp jack_connect jack_rec
  export JACK_DEFAULT_SERVER="qv-e2e-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  # JACK's registry holds eight servers, and a server that died without closing keeps its slot:
  # free those first. The lock keeps the tests that run side by side from starting servers while
  # another one tidies the registry.
  exec 8>"${TMPDIR:-/tmp}/qv-e2e-jack.lock"
  flock -w 60 8 || fail "another test holds the JACK lock"
  # A test killed without its exit trap (a timeout) leaves its server running; the server's name
  # carries the test's process id, so a server whose test is gone is stopped.
  local line server_pid owner
  while read -r line; do
    server_pid=${line%% *}
    owner=$(sed -n 's/.* -n qv-e2e-\([0-9][0-9]*\) .*/\1/p' <<<"$line")
    if [ -n "$owner" ] && ! kill -0 "$owner" 2>/dev/null && kill "$server_pid" 2>/dev/null; then
      for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    fi
  done < <(pgrep -a -x jackd || true)
  "${QV_E2E_TOOL:-false}" jack-reclaim >"$E2E_DIR/jack-reclaim.log" 2>&1 || true
  start jackd jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r "${1:-48000}" -p 256
  JACKD_PID=$LAST_PID
  local started=0
  wait_for 20 jack_lsp && started=1
  flock -u 8
  exec 8>&-
  [ "$started" = 1 ] || fail "jackd did not start"
}

# jack_port_exists <port>
jack_port_exists() { jack_lsp | grep -qxF "$1"; }

# record <file> <seconds> <port...>: records JACK ports to a WAV file. The recorder's ring buffer
# holds about 20 s, more than any recording here, so a disk thread that a busy machine starves cannot
# drop audio; should it still overrun, the recording is not measured.
record() {
  local file=$1 seconds=$2; shift 2
  timeout $((seconds + 20)) jack_rec -f "$file" -d "$seconds" -B 1048576 "$@" >"$E2E_DIR/jack_rec.log" 2>&1 ||
    fail "recording $* failed"
  if grep -q "overruns" "$E2E_DIR/jack_rec.log"; then
    fail "the recording $file lost audio: $(grep overruns "$E2E_DIR/jack_rec.log")"
  fi
}

# check_pitch <wav> <start> <end> <expected Hz> <what>: the median pitch within 30 cents, level above -60 dB.
check_pitch() {
  local wav=$1 from=$2 to=$3 expected=$4 what=$5
  local result hz db peak
  result=$("$QV_E2E_TOOL" pitch "$wav" "$from" "$to") || fail "cannot measure $wav"
  read -r hz db peak <<<"$result"
  note "$what: pitch $hz Hz (expected $expected), level $db dBFS, peak $peak; recording $wav"
  awk -v hz="$hz" -v e="$expected" -v db="$db" -v p="$peak" 'BEGIN {
        if (p < 0 || p > 1.5) exit 1;
        if (db < -60) exit 1;
        if (hz <= 0) exit 1;
        c = 1200 * log(hz / e) / log(2); if (c < 0) c = -c; exit (c <= 30) ? 0 : 1 }' ||
    fail "$what: no note at $expected Hz"
}

# check_host_a4 <host log> <what>: the pitch our VST3 host measured for A4 is within 30 cents of
# 440 Hz; leaves it in HOST_HZ.
check_host_a4() {
  HOST_HZ=$(sed -n 's/^pitch: //p' "$1")
  awk -v f="$HOST_HZ" 'BEGIN { c = 1200 * log(f / 440) / log(2); exit !(c > -30 && c < 30) }' ||
    fail "$2 sounds at $HOST_HZ Hz, not 440 Hz"
}

# check_notes <wav> <what> <Hz>...: each pitch sounds for at least 0.4 s of the recording, and other
# pitches (attacks, glides between the notes, the odd late block on a loaded machine) for less than
# half as long as the shortest of them.
check_notes() {
  local wav=$1 what=$2; shift 2
  local result
  result=$("$QV_E2E_TOOL" notes "$wav" "$@") || fail "cannot measure $wav"
  note "$what: seconds at $* Hz, then elsewhere: $result; recording $wav"
  awk -v r="$result" 'BEGIN { n = split(r, s, " "); m = 1e9;
        for (i = 1; i < n; i++) { if (s[i] < 0.4) exit 1; if (s[i] < m) m = s[i] }
        exit (s[n] < 0.5 * m) ? 0 : 1 }' ||
    fail "$what: the notes did not sound at $* Hz"
}

# check_silent <wav> <start> <end> <what>: nothing sounding (below -70 dBFS) and finite.
check_silent() {
  local wav=$1 from=$2 to=$3 what=$4
  local result hz db peak
  result=$("$QV_E2E_TOOL" pitch "$wav" "$from" "$to") || fail "cannot measure $wav"
  read -r hz db peak <<<"$result"
  note "$what: level $db dBFS, peak $peak"
  awk -v db="$db" -v p="$peak" 'BEGIN { exit (p >= 0 && db < -70) ? 0 : 1 }' || fail "$what: sound where silence was expected"
}

STANDALONE="$QV_ARTEFACTS/Standalone/Quillmere Violin"
SETTINGS="$XDG_CONFIG_HOME/Quillmere Violin.settings"

# The standalone's window id, once it is mapped.
app_window() { xdotool search --onlyvisible --name '^Quillmere Violin$' | head -n1; }

start_standalone() {
  [ -x "$STANDALONE" ] || fail "no standalone at $STANDALONE"
  start standalone "$STANDALONE"
  APP_PID=$LAST_PID
  wait_for 30 app_window || fail "the standalone's window did not appear"
  WIN=$(app_window)
  eval "$(xdotool getwindowgeometry --shell "$WIN")"
  WIN_X=$X WIN_Y=$Y WIN_W=$WIDTH WIN_H=$HEIGHT
  wait_for 20 jack_port_exists "Quillmere Violin:out_1" || fail "the standalone did not open its JACK output"
  note "standalone window $WIN at $WIN_X,$WIN_Y size ${WIN_W}x$WIN_H"
  wake_click
}

# The editor in the standalone's window: the window adds a title bar and a border around it.
TITLE=30 BORDER=4
# The points of the editor that the scripts click, in the editor's logical units, as its own layout
# and keyboard place them (e2e_tool layout); "size" is the editor's with the keyboard row shown.
declare -A LAYOUT_X=() LAYOUT_Y=()
load_layout() {
  local out name x y
  out=$("$QV_E2E_TOOL" layout) || fail "cannot read the editor's layout"
  while read -r name x y; do
    LAYOUT_X[$name]=$x
    LAYOUT_Y[$name]=$y
  done <<<"$out"
}
# at <name> [dx dy]: sets AT_X, AT_Y to the screen point of a point of the layout, moved by dx, dy
# logical units, for the editor at SCALE in the window at WIN_X, WIN_Y.
at() {
  [ "${#LAYOUT_X[@]}" -gt 0 ] || load_layout
  [ -n "${LAYOUT_X[$1]:-}" ] || fail "the editor's layout has no point \"$1\""
  read -r AT_X AT_Y <<<"$(awk -v x=$((LAYOUT_X[$1] + ${2:-0})) -v y=$((LAYOUT_Y[$1] + ${3:-0})) -v s="$SCALE" \
    -v ox=$((WIN_X + BORDER)) -v oy=$((WIN_Y + TITLE)) 'BEGIN { printf "%d %d", ox + x * s, oy + y * s }')"
}

# Under Xvfb with no window manager the first click after the window appears or is raised is
# sometimes lost; a click on the title text (which does nothing) goes first.
wake_click() {
  xdotool mousemove $((WIN_X + WIN_W / 2)) $((WIN_Y + 15)) sleep 0.2 click 1 sleep 0.3
}

# The framework's pop-up menus (the preset menu, a combo box's list, the title bar's "Options") are
# windows of their own named "menu". A loaded machine can take more than half a second to show one:
# each step waits until it has shown or gone, so a click never lands where the menu is not yet.
menu_shown() { xdotool search --onlyvisible --name '^menu$' >/dev/null 2>&1; }
menu_gone() { ! menu_shown; }
open_menu_at() {
  local try
  for try in 1 2 3; do
    xdotool mousemove "$1" "$2" sleep 0.2 click 1
    if wait_for 5 menu_shown; then sleep 0.3; return 0; fi
    note "no menu on the click at $1,$2 (try $try)"
  done
  fail "no menu opened on the click at $1,$2"
}

# Quits through the window's own close button (top right of its title bar) and waits for the exit.
# A click that lands while the program is still busy drawing its first frames can be lost, so the
# click is repeated every few seconds until the program has gone.
quit_standalone() {
  local end=$((SECONDS + 30)) next=0
  while kill -0 "$APP_PID" 2>/dev/null; do
    if [ "$SECONDS" -ge "$end" ]; then
      import -window root "$E2E_DIR/not-quit.png" || true
      fail "the standalone did not quit on its close button (screen: $E2E_DIR/not-quit.png)"
    fi
    if [ "$SECONDS" -ge "$next" ] && xdotool search --onlyvisible --name '^Quillmere Violin$' >/dev/null 2>&1; then
      xdotool mousemove $((WIN_X + WIN_W - 21)) $((WIN_Y + 16)) sleep 0.3 mousedown 1 sleep 0.1 mouseup 1
      next=$((SECONDS + 4))
    fi
    sleep 0.2
  done
  local status=0
  wait "$APP_PID" || status=$?
  forget_pid "$APP_PID"
  [ "$status" -eq 0 ] || fail "the standalone exited with status $status"
}

# press_and_record <x> <y> <wav> <seconds>: presses the mouse on a screen point and records the
# standalone's output while it is held; the button stays down. A press lost by the X server setup
# (see wake_click) leaves the recording silent: it is tried again, up to three times.
press_and_record() {
  local x=$1 y=$2 wav=$3 seconds=$4 try result
  for try in 1 2 3; do
    xdotool mousemove "$x" "$y" sleep 0.3 mousedown 1
    record "$wav" "$seconds" "Quillmere Violin:out_1" "Quillmere Violin:out_2"
    result=$("$QV_E2E_TOOL" pitch "$wav" 0 "$seconds") || fail "cannot measure $wav"
    [ "$(awk '{ print ($2 > -90) }' <<<"$result")" = 1 ] && return 0
    xdotool mouseup 1 sleep 0.5
    note "press at $x,$y gave silence (try $try)"
  done
}

screenshot() {
  local file=$1
  import -window root "$file" || fail "screenshot failed"
  note "screenshot: $file"
}
