#!/usr/bin/env bash
# The LV2 bundle in real LV2 hosts: lilv lists it with its ports, and jalv runs it on a dummy JACK
# server, fed MIDI notes by a JACK sequencer; the recorded output sounds at the notes' pitch.
source "$(dirname "$0")/lib.sh"
need lv2ls lv2info jalv jack_midiseq
URI="https://quillmere.audio/plugins/violin"
export LV2_PATH="$QV_ARTEFACTS/LV2"

lv2ls | grep -qxF "$URI" || fail "lv2ls does not list $URI"
lv2info "$URI" >"$E2E_DIR/lv2info.log" 2>&1 || fail "lv2info cannot describe $URI"
grep -q "Name: *Quillmere Violin" "$E2E_DIR/lv2info.log" || fail "lv2info reports another name"
for symbol in audio_out_1 audio_out_2 in; do
  grep -q "Symbol: *$symbol\$" "$E2E_DIR/lv2info.log" || fail "lv2info lists no port \"$symbol\""
done
note "lv2info: $(grep -c 'Port [0-9]*:' "$E2E_DIR/lv2info.log") ports"

start_jack
start jalv jalv -i -n qv-lv2 "$URI"
wait_for 30 jack_port_exists "qv-lv2:in" || fail "jalv did not load the plug-in"
wait_for 10 jack_port_exists "qv-lv2:audio_out_2" || fail "the plug-in has no stereo output in jalv"

# A two-second loop at 48 kHz: A4 (440 Hz) for 0.8 s, then from 1 s D5 (587.33 Hz) for 0.8 s.
start midiseq jack_midiseq qv-seq 96000 0 69 38400 48000 74 38400
wait_for 10 jack_port_exists "qv-seq:out" || fail "jack_midiseq did not start"
jack_connect "qv-seq:out" "qv-lv2:in"
record "$E2E_OUT/lv2-jalv.wav" 4 "qv-lv2:audio_out_1" "qv-lv2:audio_out_2"
check_notes "$E2E_OUT/lv2-jalv.wav" "LV2 in jalv" 440 587.33
note "ok"
