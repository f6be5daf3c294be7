#!/usr/bin/env bash
# The Debian packages end to end. scripts/package builds quillbrook and quillbrook-capture with
# dpkg-buildpackage (and fails on lintian's errors and warnings); then each package's file list must
# be the expected one, the intro's dependencies free of FFmpeg's libraries and the recorder's on the
# intro and FFmpeg, the statically built sources named; and, unpacked together into a scratch root
# rather than installed, the programs must work from folders of a user's own (launcher_test.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

scripts/package --out "$work"
intro=$(echo "$work"/quillbrook_*.deb)
recorder=$(echo "$work"/quillbrook-capture_*.deb)
[ -f "$intro" ] && [ -f "$recorder" ] || fail "scripts/package did not make both packages: $(ls "$work")"

files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort; }
expect_files() {  # expect_files DEB LIST
  local actual
  actual=$(files "$1")
  [ "$actual" = "$2" ] || fail "$(basename "$1")'s files differ from those expected:
$(diff <(echo "$2") <(echo "$actual") || true)"
}
icons=$(for size in 16 32 48 64 128 256; do echo "./usr/share/icons/hicolor/${size}x$size/apps/quillbrook.png"; done)
expect_files "$intro" "$(LC_ALL=C sort <<EOF
./usr/games/quillbrook
./usr/libexec/quillbrook/quillbrook
./usr/share/applications/quillbrook.desktop
./usr/share/doc/quillbrook/capture-frame.png
./usr/share/doc/quillbrook/changelog.gz
./usr/share/doc/quillbrook/copyright
./usr/share/doc/quillbrook/preview.webp
./usr/share/games/quillbrook/Brimvale2.mod
./usr/share/games/quillbrook/Pelmora.dat
$icons
./usr/share/man/man6/quillbrook.6.gz
./usr/share/metainfo/org.quillbrook.quillbrook.metainfo.xml
EOF
)"
expect_files "$recorder" "./usr/games/quillbrook-capture
./usr/share/doc/quillbrook-capture/changelog.gz
./usr/share/doc/quillbrook-capture/copyright
./usr/share/man/man6/quillbrook-capture.6.gz"

# depends DEB FIELD: the field's package names, one a line.
depends() { dpkg-deb -f "$1" "$2" | tr ',' '\n' | sed 's/^ *//; s/ .*//'; }
version=$(dpkg-deb -f "$intro" Version)
for lib in libc6 libsdl2-2.0-0 libopenmpt0 libstdc++6; do
  depends "$intro" Depends | grep -qx "$lib" || fail "quillbrook's Depends lacks $lib: $(dpkg-deb -f "$intro" Depends)"
done
if depends "$intro" Depends | grep -E '^lib(av|sw)'; then fail "quillbrook depends on FFmpeg's libraries"; fi
for lib in libavcodec59 libavformat59 libswscale6 libswresample4; do
  depends "$recorder" Depends | grep -qx "$lib" || fail "quillbrook-capture's Depends lacks $lib: $(dpkg-deb -f "$recorder" Depends)"
done
dpkg-deb -f "$recorder" Depends | grep -q "quillbrook (= $version)" ||
  fail "quillbrook-capture does not depend on quillbrook $version: $(dpkg-deb -f "$recorder" Depends)"
for deb in "$intro" "$recorder"; do
  depends "$deb" Built-Using | grep -qx imgui || fail "$(basename "$deb") names no imgui in Built-Using"
done

root=$work/root
chmod 0755 "$work"  # the launcher test runs the programs as another user where it runs as root
dpkg-deb -x "$intro" "$root"
dpkg-deb -x "$recorder" "$root"
said=$("$root/usr/games/quillbrook" --version)
[ "$said" = "quillbrook $version" ] || fail "quillbrook --version says \"$said\", the package is $version"
tests/package/launcher_test.sh "$root"
echo "package test: $(basename "$intro") and $(basename "$recorder"): files, dependencies, and the programs unpacked, as expected"
