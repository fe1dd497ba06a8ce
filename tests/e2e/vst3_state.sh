#!/usr/bin/env bash
# Project states handed to the VST3 bundle as a host restoring a project does (the component's setState,
# through our host on the framework's VST3 hosting): the state the plug-in wrote is taken; crafted ones
# (a huge length field before the wrapper's own data, a wrapper tree stating two billion children,
# another plug-in's bytes) are refused with kResultFalse, the host survives, and the instance still
# plays in tune.
source "$(dirname "$0")/lib.sh"
need python3
BUNDLE="$QV_ARTEFACTS/VST3/Quillmere Violin.vst3"
[ -d "$BUNDLE" ] || fail "no VST3 bundle at $BUNDLE"
HOST=${QV_VST3_HOST:-}
[ -x "$HOST" ] || fail "no VST3 host program (QV_VST3_HOST)"

timeout 120 "$HOST" "$BUNDLE" 69 --get-state "$E2E_DIR/saved.state" >"$E2E_DIR/get.log" 2>&1 ||
  fail "our VST3 host could not get the plug-in's state"
python3 - "$E2E_DIR" <<'PY'
import struct, sys
d = sys.argv[1]
saved = open(f"{d}/saved.state", "rb").read()
ident = b"JUCEPrivateData"
assert saved.endswith(ident), "the plug-in's state has no wrapper data"
length = struct.unpack("<Q", saved[-len(ident) - 8:-len(ident)])[0]
blob = saved[:-len(ident) - 16 - length]
def write(name, data):
    open(f"{d}/{name}.state", "wb").write(data)
write("huge-length", saved[:-len(ident) - 8] + struct.pack("<Q", 0x7FFF0000) + ident)
write("wrapping-length", saved[:-len(ident) - 8] + struct.pack("<Q", 2**64 - 40) + ident)
tree = b"JUCEPrivateData\x00\x00\x04\xff\xff\xff\x7f"
write("tree-child-count", blob + bytes(8) + tree + struct.pack("<Q", len(tree)) + ident)
write("other-plugin", b"VC2!\x04\x00\x00\x00<a/>\x00")
PY

for entry in saved:taken huge-length:refused wrapping-length:refused tree-child-count:refused other-plugin:refused; do
  name=${entry%%:*} expected=${entry#*:}
  log="$E2E_DIR/set-$name.log"
  status=0
  timeout 120 "$HOST" "$BUNDLE" 69 --set-state "$E2E_DIR/$name.state" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "the host ended with status $status on the $name state"
  grep -qxF "set state: $expected" "$log" || fail "the $name state was not $expected: $(grep '^set state' "$log")"
  check_host_a4 "$log" "after the $name state A4"
  note "$name state: $expected; A4 then plays at $HOST_HZ Hz"
done

# A host that hands over blocks four times as large as it announced: the wrapper must neither overrun
# its buffers (the framework's own wrapper corrupts the heap here) nor lose the note.
log="$E2E_DIR/oversize.log"
status=0
QV_OVERSIZE_BLOCKS=1 timeout 120 "$HOST" "$BUNDLE" 69 >"$log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the host ended with status $status on blocks larger than announced: $(tail -n 2 "$log")"
check_host_a4 "$log" "with blocks larger than announced A4"
note "blocks four times as large as announced: A4 plays at $HOST_HZ Hz"
note "ok"
