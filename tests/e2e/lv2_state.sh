#!/usr/bin/env bash
# LV2 state strings handed to the bundle by a real host (jalv loading a saved state): a hostile size
# prefix ("-1.AAAA", "4294967295.AAAA") once made the framework's base-64 reader abort the host; now the
# state is refused, jalv runs on, and the instance plays the notes fed to it at their pitch. A state
# the instrument wrote is restored as well, and the instance plays after it too.
source "$(dirname "$0")/lib.sh"
need jalv jack_midiseq python3
URI="https://quillmere.audio/plugins/violin"
export LV2_PATH="$QV_ARTEFACTS/LV2"
STATE_FILE=$(dirname "$0")/../../fuzz/corpus/state/bright_live_player.state

# A saved-state folder as jalv reads it: state.ttl holding the wrapper's state string.
state_dir() {
  local dir="$E2E_DIR/state-$1"
  mkdir -p "$dir"
  cat >"$dir/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<> a pset:Preset ;
  lv2:appliesTo <$URI> ;
  state:state [ <$URI:StateString> "$2" ] .
TTL
  echo "$dir"
}
# The framework's base-64 text ("size.data", its own alphabet, least significant bits first).
framework_base64() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(data, "little")
print(f"{len(data)}." + "".join(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6)))
PY
}

start_jack
start midiseq jack_midiseq qv-seq 96000 0 69 38400 48000 74 38400
wait_for 10 jack_port_exists "qv-seq:out" || fail "jack_midiseq did not start"

i=0
for entry in "negative size:-1.AAAA" "huge size:4294967295.AAAA" "saved state:$(framework_base64 "$STATE_FILE")"; do
  i=$((i + 1))
  what=${entry%%:*} text=${entry#*:}
  dir=$(state_dir "$i" "$text")
  start "jalv-$i" jalv -i -n "qv-lv2-$i" -x -l "$dir" "$URI"
  pid=$LAST_PID
  wait_for 30 jack_port_exists "qv-lv2-$i:audio_out_2" || fail "jalv did not run the plug-in with the $what state"
  jack_connect "qv-seq:out" "qv-lv2-$i:in"
  record "$E2E_OUT/lv2-state-$i.wav" 4 "qv-lv2-$i:audio_out_1" "qv-lv2-$i:audio_out_2"
  kill -0 "$pid" 2>/dev/null || fail "jalv ended with the $what state"
  check_notes "$E2E_OUT/lv2-state-$i.wav" "LV2 in jalv after the $what state" 440 587.33
done
note "ok"
