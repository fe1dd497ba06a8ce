#!/usr/bin/env bash
# The factory presets as LV2 presets of the bundle: lilv lists exactly the factory presets, and jalv
# lists them and plays on after applying one.
source "$(dirname "$0")/lib.sh"
need lv2info jalv jack_midiseq
URI="https://quillmere.audio/plugins/violin"
export LV2_PATH="$QV_ARTEFACTS/LV2"
RENDER="${QV_BUILD_DIR:?}/violin-render"
[ -x "$RENDER" ] || fail "no violin-render in $QV_BUILD_DIR"

lv2info "$URI" >"$E2E_DIR/lv2info.log" 2>&1 || fail "lv2info cannot describe $URI"
# lv2info prints the presets' labels after "Presets:", one a line, up to an empty line.
awk '/^\tPresets:/ { on = 1; next } on && /^$/ { on = 0 } on { sub(/^[ \t]+/, ""); print }' \
  "$E2E_DIR/lv2info.log" | sort >"$E2E_DIR/lv2-presets.txt"
# An empty preset folder: the factory presets alone.
mkdir -p "$E2E_DIR/no-presets"
"$RENDER" --list-presets --preset-folder "$E2E_DIR/no-presets" | sed 's|^factory/||' | sort >"$E2E_DIR/factory.txt"
diff "$E2E_DIR/factory.txt" "$E2E_DIR/lv2-presets.txt" >"$E2E_DIR/presets.diff" ||
  fail "the LV2 presets are not the factory presets: $(tr '\n' ' ' <"$E2E_DIR/presets.diff")"
note "lv2info lists the $(wc -l <"$E2E_DIR/lv2-presets.txt") factory presets"

# A preset's URI by its label (JUCE numbers them in the menu's order from 1).
preset_uri() {
  local line
  line=$(grep -n "rdfs:label \"$1\"" "$LV2_PATH/Quillmere Violin.lv2/manifest.ttl" | head -1 | cut -d: -f1)
  [ -n "$line" ] || fail "no preset \"$1\" in the manifest"
  sed -n "$((line - 3))p" "$LV2_PATH/Quillmere Violin.lv2/manifest.ttl" | tr -d '<>'
}
natural=$(preset_uri "Natural Bow")

start_jack
# jalv's console: "presets" lists the presets it finds, "preset URI" applies one.
mkfifo "$E2E_DIR/jalv.in"
start jalv bash -c 'exec stdbuf -oL jalv -n qv-lv2p "$0" <"$1"' "$URI" "$E2E_DIR/jalv.in"
exec 8>"$E2E_DIR/jalv.in"
wait_for 30 jack_port_exists "qv-lv2p:in" || fail "jalv did not load the plug-in"
echo "presets" >&8
wait_for 10 grep -qF "$natural (Natural Bow)" "$E2E_DIR/jalv.log" || fail "jalv lists no preset $natural"

# jalv applies a preset while it runs; the instrument goes on playing.
echo "preset $natural" >&8
sleep 1
kill -0 "$LAST_PID" 2>/dev/null || fail "jalv ended when it applied $natural"
start midiseq jack_midiseq qv-seq 96000 0 69 38400
wait_for 10 jack_port_exists "qv-seq:out" || fail "jack_midiseq did not start"
jack_connect "qv-seq:out" "qv-lv2p:in"
record "$E2E_OUT/lv2-preset.wav" 3 "qv-lv2p:audio_out_1" "qv-lv2p:audio_out_2"
check_notes "$E2E_OUT/lv2-preset.wav" "\"Natural Bow\" applied by jalv" 440
note "ok"
