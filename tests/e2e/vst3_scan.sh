#!/usr/bin/env bash
# The VST3 bundle in a real host's scanner (Debian's Ardour 7): the module loads, its factory names the
# instrument and its vendor, and it has no audio input, one stereo output bus and a MIDI input bus.
# Then a host of our own on the framework's VST3 hosting loads it: the parameters a host sees, and a
# note played through it at its pitch.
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

HOST=${QV_VST3_HOST:-}
[ -x "$HOST" ] || fail "no VST3 host program (QV_VST3_HOST)"
hlog="$E2E_DIR/host.log"
timeout 120 "$HOST" "$BUNDLE" 69 >"$hlog" 2>&1 || fail "our VST3 host could not load and play the bundle"
grep -v '^parameter: ' "$hlog" | sed 's/^/e2e: host: /' || true
hexpect() { grep -qxF -- "$1" "$hlog" || fail "the host does not see $2"; }
hexpect "name: Quillmere Violin" "the instrument's name"
hexpect "vendor: Quillmere Audio" "the vendor"
hexpect "instrument: yes" "an instrument"
hexpect "output bus: Output 2" "one stereo output"
hexpect "midi input: yes" "a MIDI input"
# The instrument's 31 parameters, the framework's own "Bypass" and "Program" (the presets as
# programs), then the MIDI controllers the framework exposes as parameters (a VST3 host delivers CC,
# pressure and bend that way).
own=$(grep '^parameter: ' "$hlog" | grep -v '^parameter: MIDI CC ' | wc -l)
[ "$own" -eq 33 ] || fail "the host sees $own parameters of the instrument, not 31, Bypass and Program"
grep -qxF "parameter: Program = Bright Live Player" "$hlog" ||
  fail "the host does not see the start-up preset as the current program"
for name in "Bow Weight" "Contact" "Glide" "Vibrato" "Reverb" "Bow Control" "Strings" "Body" "Bypass"; do
  grep -q "^parameter: $name = " "$hlog" || fail "the host does not see the parameter \"$name\""
done
note "the host sees $own parameters (31, Bypass and Program) and $(grep -c '^parameter: MIDI CC ' "$hlog") MIDI controller parameters"
check_host_a4 "$hlog" "A4 played through the host"
note "A4 through our VST3 host: $HOST_HZ Hz"
note "ok"
