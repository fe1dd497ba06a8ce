#!/usr/bin/env bash
# The standalone started on the damaged settings files a player's disk may hold: it starts every time
# (a hostile saved state does not crash it), keeps each damaged file under a name of its own, removes
# what a killed save left, and quits writing a good file; a settings file that is a symbolic link
# stays one and its target receives the settings.
source "$(dirname "$0")/lib.sh"
start_jack
start_x

header='<?xml version="1.0" encoding="UTF-8"?>'
bodies=(
  # The framework's base-64 reader would try to allocate these sizes.
  "$header<PROPERTIES><VALUE name=\"filterState\" val=\"-1.AAAA\"/></PROPERTIES>"
  "$header<PROPERTIES><VALUE name=\"filterState\" val=\"4294967295.AAAA\"/></PROPERTIES>"
  # Cut off after the state, and a state the instrument refuses.
  "$header<PROPERTIES><VALUE name=\"windowX\" val=\"20\"/><VALUE name=\"filterState\" val=\"8.AAAAAAAAAAA\"/>"
  "$header<PROPERTIES><VALUE name=\"filterState\" val=\"12.aGVsbG8sIHdvcmxkIQ\"/></PROPERTIES>"
)
asides=("" ".2" ".3" ".4")
# What a save killed part way through left behind.
leftover="$XDG_CONFIG_HOME/Quillmere Violin_temp1a2b3c4d.settings"
printf 'half a file' >"$leftover"

for i in "${!bodies[@]}"; do
  printf '%s' "${bodies[i]}" >"$SETTINGS"
  start_standalone
  quit_standalone
  aside="$SETTINGS.malformed${asides[i]}"
  [ "$(cat "$aside" 2>/dev/null)" = "${bodies[i]}" ] || fail "damaged file $i was not kept as $aside"
  "$QV_E2E_TOOL" state "$SETTINGS" >/dev/null || fail "no readable state after starting on damaged file $i"
  grep -q "kept as $aside" "$E2E_DIR/standalone.log" || fail "the program did not say where file $i went"
  note "damaged file $i: started, kept as ${aside##*/}, a good file written"
done
for i in "${!bodies[@]}"; do
  [ "$(cat "$SETTINGS.malformed${asides[i]}")" = "${bodies[i]}" ] || fail "an earlier damaged copy was replaced"
done
[ ! -e "$leftover" ] || fail "the temporary of a killed save is still there"

# Settings kept elsewhere through a link (a dotfiles folder).
mkdir -p "$E2E_DIR/dotfiles"
mv "$SETTINGS" "$E2E_DIR/dotfiles/violin.settings"
ln -s ../dotfiles/violin.settings "$SETTINGS"
start_standalone
quit_standalone
[ -L "$SETTINGS" ] || fail "the linked settings file was replaced by a regular file"
"$QV_E2E_TOOL" state "$E2E_DIR/dotfiles/violin.settings" >/dev/null || fail "the link's target holds no state"
note "ok"
