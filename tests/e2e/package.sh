#!/usr/bin/env bash
# The Debian package: scripts/package packs the built plug-ins and application, lintian finds no error,
# and dpkg installs it into a throw-away root whose package database is a copy of this machine's (so
# its declared dependencies are checked against what is installed here). From there the LV2 is listed
# and played by jalv, the VST3 plays in our VST3 host, and the application starts from usr/bin and
# opens its window and its JACK output. Removing the package takes every file of it away again.
source "$(dirname "$0")/lib.sh"
need dpkg dpkg-deb dpkg-shlibdeps lintian lv2ls lv2info jalv jack_midiseq desktop-file-validate
[ "$(id -u)" -eq 0 ] || { echo "e2e: SKIP: installing into a throw-away root with dpkg needs root"; exit "$SKIP"; }
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
URI="https://quillmere.audio/plugins/violin"

BUILD_DIR=${QV_BUILD_DIR:?} "$SOURCE_DIR/scripts/package" --no-build -o "$E2E_DIR/out" >"$E2E_DIR/package.log" 2>&1 ||
  fail "scripts/package failed: $(tail -n 3 "$E2E_DIR/package.log")"
deb=$(ls "$E2E_DIR"/out/quillmere-violin_*.deb)
note "$(tail -n1 "$E2E_DIR/package.log")"

# The package's own description: name, a version from the project, the libraries it links.
info=$(dpkg-deb -f "$deb" Package Version Depends)
grep -qx "Package: quillmere-violin" <<<"$info" || fail "the package is not named quillmere-violin"
version=$(sed -n 's/^project(QuillmereViolin VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
grep -qx "Version: $version" <<<"$info" || fail "the package's version is not the project's $version"
for lib in libc6 libstdc++6 libasound2 libfreetype6 libx11-6; do
  grep -q "^Depends:.*\b$lib\b" <<<"$info" || fail "the package does not depend on $lib"
done

lintian --fail-on error "$deb" >"$E2E_DIR/lintian.log" 2>&1 || { cat "$E2E_DIR/lintian.log" >&2; fail "lintian reports errors"; }
note "lintian: $(grep -c . "$E2E_DIR/lintian.log" || true) lines: $(tr '\n' ' ' <"$E2E_DIR/lintian.log")"

root="$E2E_DIR/sysroot"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
# (dpkg warns once per package that the copy holds no file lists: what those packages hold is not ours.)
touch "$root/var/lib/dpkg/available"
dpkg --root="$root" --log=/dev/null -i "$deb" >"$E2E_DIR/dpkg-install.log" 2>&1 ||
  { grep -v "files list file for package" "$E2E_DIR/dpkg-install.log" | tail -n 20 >&2; fail "dpkg could not install the package"; }
dpkg --root="$root" -s quillmere-violin | grep -qx "Status: install ok installed" || fail "dpkg does not see the package installed"

VST3="$root/usr/lib/vst3/Quillmere Violin.vst3"
APP="$root/usr/bin/quillmere-violin"
DESKTOP="$root/usr/share/applications/audio.quillmere.violin.desktop"
for f in "$VST3/Contents/x86_64-linux/Quillmere Violin.so" "$root/usr/lib/lv2/Quillmere Violin.lv2/manifest.ttl" "$APP" \
  "$DESKTOP" "$root/usr/share/icons/hicolor/scalable/apps/audio.quillmere.violin.svg" \
  "$root/usr/share/doc/quillmere-violin/copyright" "$root/usr/share/quillmere-violin/tunings/just-major.scl" \
  "$root/usr/share/quillmere-violin/tunings/just-major-white-keys.kbm"; do
  [ -e "$f" ] || fail "the installed package has no ${f#"$root"}"
done
[ -x "$APP" ] || fail "usr/bin/quillmere-violin is not executable"
desktop-file-validate "$DESKTOP" || fail "the menu entry does not validate"
grep -qx "Exec=quillmere-violin" "$DESKTOP" || fail "the menu entry does not start quillmere-violin"

# The LV2 from the installed system folder.
export LV2_PATH="$root/usr/lib/lv2"
lv2ls | grep -qxF "$URI" || fail "lv2ls does not list $URI from the installed package"
lv2info "$URI" >"$E2E_DIR/lv2info.log" 2>&1 || fail "lv2info cannot describe the installed plug-in"
start_jack
start jalv jalv -i -n qv-pkg "$URI"
wait_for 30 jack_port_exists "qv-pkg:in" || fail "jalv did not load the installed plug-in"
start midiseq jack_midiseq qv-pkg-seq 48000 0 69 38400
wait_for 10 jack_port_exists "qv-pkg-seq:out" || fail "jack_midiseq did not start"
jack_connect "qv-pkg-seq:out" "qv-pkg:in"
record "$E2E_OUT/package-lv2.wav" 3 "qv-pkg:audio_out_1" "qv-pkg:audio_out_2"
check_notes "$E2E_OUT/package-lv2.wav" "installed LV2 in jalv" 440
kill "$(pgrep -f "jalv -i -n qv-pkg" | head -n1)" 2>/dev/null || true

# The VST3 from the installed system folder, in our own host.
HOST=${QV_VST3_HOST:-}
[ -x "$HOST" ] || fail "no VST3 host program (QV_VST3_HOST)"
timeout 120 "$HOST" "$VST3" 69 >"$E2E_DIR/host.log" 2>&1 || fail "our VST3 host could not load the installed bundle"
check_host_a4 "$E2E_DIR/host.log" "A4 through the installed VST3"
note "installed VST3 in our host: A4 at $HOST_HZ Hz"

# The application from usr/bin: its window and its JACK output.
start_x
STANDALONE="$APP"
start_standalone
quit_standalone
note "installed application started and quit"

dpkg --root="$root" --log=/dev/null -r quillmere-violin >"$E2E_DIR/dpkg-remove.log" 2>&1 ||
  { grep -v "files list file for package" "$E2E_DIR/dpkg-remove.log" | tail -n 20 >&2; fail "dpkg could not remove the package"; }
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[ -z "$left" ] || fail "removing the package left files: $(head -n3 <<<"$left")"
note "removed: no file of the package is left"
note "ok"
