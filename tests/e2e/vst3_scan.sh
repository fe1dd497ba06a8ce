#!/usr/bin/env bash
# The VST3 bundle in a real host's scanner (Debian's Ardour 7): the module loads, its factory names the
# instrument and its vendor, and it has no audio input, one stereo output bus and a MIDI input bus.
source "$(dirname "$0")/lib.sh"
SCANNER=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$SCANNER" ] || { echo "e2e: SKIP: Ardour's VST3 scanner is not installed (scripts/setup installs ardour)"; exit "$SKIP"; }
BUNDLE="$QV_ARTEFACTS/VST3/Quillmere Violin.vst3"
[ -d "$BUNDLE" ] || fail "no VST3 bundle at $BUNDLE"

LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 "$SCANNER" -v -f "$BUNDLE" >"$E2E_DIR/scan.log" 2>&1 ||
  fail "the scanner rejected the bundle"
log="$E2E_DIR/scan.log"
expect() { grep -q -- "$1" "$log" || fail "the scan does not report $2"; }
expect "FactoryInfo: 'Quillmere Audio'" "the vendor"
expect "Found Plugin: Quillmere Violin" "the instrument"
expect 'name="Quillmere Violin" vendor="Quillmere Audio" category="Instrument|Synth" version="1.0.0"' "name, category and version"
expect 'n_inputs="0" n_outputs="2"' "no input and a stereo output"
expect 'n_midi_inputs="1" n_midi_outputs="0"' "one MIDI input and no MIDI output"
grep -E "FactoryInfo|Class:|n_busses|bus:|Found Plugin" "$log" | sed 's/^/e2e: scan: /'
note "ok"
