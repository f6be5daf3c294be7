#!/usr/bin/env bash
# The Debian package end to end. scripts/package builds it (and prints lintian's verdict); then its
# file list must be the expected one, its dependencies dpkg-shlibdeps's, and, unpacked into a scratch
# root rather than installed, its programs must work from folders of a user's own:
#   - the launcher answers --version with the package's version;
#   - from an empty folder it runs the intro on the packaged text and music, while the trace and the
#     music it was asked for land in that folder;
#   - from a folder with a user's own Pelmora.dat it stays there (so the music is missing);
#   - the menu entry's Exec and Path name the launcher and the data folder;
#   - quillbrook-capture records from an empty folder, into it, with the packaged music.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

scripts/package --out "$work"
deb=$(echo "$work"/quillbrook_*.deb)
[ -f "$deb" ] || fail "scripts/package made no quillbrook_*.deb"

expected="./usr/games/quillbrook
./usr/games/quillbrook-capture
./usr/libexec/quillbrook/quillbrook
./usr/share/applications/quillbrook.desktop
./usr/share/doc/quillbrook/capture-frame.png
./usr/share/doc/quillbrook/changelog.gz
./usr/share/doc/quillbrook/copyright
./usr/share/doc/quillbrook/preview.webp
./usr/share/games/quillbrook/Brimvale2.mod
./usr/share/games/quillbrook/Pelmora.dat
./usr/share/icons/hicolor/16x16/apps/quillbrook.png
./usr/share/icons/hicolor/256x256/apps/quillbrook.png
./usr/share/icons/hicolor/32x32/apps/quillbrook.png
./usr/share/icons/hicolor/48x48/apps/quillbrook.png
./usr/share/man/man6/quillbrook-capture.6.gz
./usr/share/man/man6/quillbrook.6.gz
./usr/share/metainfo/org.quillbrook.quillbrook.metainfo.xml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the package's files differ from those expected:
$(diff <(echo "$expected") <(echo "$actual") || true)"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2-2.0-0 libopenmpt0 libavcodec libavformat libswscale libswresample libstdc++6; do
  [[ ", $depends" == *", $lib"* ]] || fail "Depends lacks $lib: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
said=$("$root/usr/games/quillbrook" --version)
[ "$said" = "quillbrook $version" ] || fail "quillbrook --version says \"$said\", the package is $version"

# The menu entry names the launcher and the folder that holds the data files.
entry=$root/usr/share/applications/quillbrook.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
path_line=$(sed -n 's/^Path=//p' "$entry")
[ -x "$root$exec_line" ] || fail "the menu entry's Exec ($exec_line) is not in the package"
[ -f "$root$path_line/Pelmora.dat" ] && [ -f "$root$path_line/Brimvale2.mod" ] ||
  fail "the menu entry's Path ($path_line) does not hold the data files"

# Runs the launcher headless for a few frames in folder $1, with relative trace and music paths.
intro() {
  (cd "$1" && QUILLBROOK_BACKEND=headless QUILLBROOK_MAX_FRAMES=3 QUILLBROOK_TRACE=trace.txt \
     QUILLBROOK_WAV=music.wav "$root/usr/games/quillbrook" 2>"$1/stderr.txt") ||
    fail "the intro failed in $1: $(cat "$1/stderr.txt")"
}
mkdir "$work/empty"
intro "$work/empty"
[ -f "$work/empty/trace.txt" ] && [ -f "$work/empty/music.wav" ] ||
  fail "the trace and the music were not written to the folder the intro was started from"
grep -q '^sound MIDASloadModule "Brimvale2.mod" -> 1$' "$work/empty/trace.txt" ||
  fail "from an empty folder the intro did not play the packaged music: $(cat "$work/empty/trace.txt")"
grep -q '^msgbox' "$work/empty/trace.txt" && fail "from an empty folder the intro showed a notice"
[ -z "$(ls "$root$path_line" | grep -v -x -e Pelmora.dat -e Brimvale2.mod)" ] ||
  fail "the intro wrote into the data folder: $(ls "$root$path_line")"

mkdir "$work/own"
printf 'OUR OWN TEXT\n' >"$work/own/Pelmora.dat"
intro "$work/own"
grep -q '^msgbox .*Brimvale2.mod was not found' "$work/own/trace.txt" ||
  fail "with a Pelmora.dat of its own the intro did not stay in the user's folder: $(cat "$work/own/trace.txt")"

mkdir "$work/capture"
(cd "$work/capture" && "$root/usr/games/quillbrook-capture" --frames 10 --out rec 2>"$work/capture.txt") ||
  fail "quillbrook-capture failed: $(cat "$work/capture.txt")"
grep -q 'not in the current folder' "$work/capture.txt" && fail "quillbrook-capture found no data: $(cat "$work/capture.txt")"
[ -f "$work/capture/rec/frame-000010.png" ] && [ -f "$work/capture/rec/music.wav" ] ||
  fail "quillbrook-capture did not record into the folder it was started from: $(ls -R "$work/capture")"
peak=$(sox "$work/capture/rec/music.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
awk -v p="$peak" 'BEGIN { exit !(p + 0 > 0) }' ||
  fail "quillbrook-capture recorded silence (peak $peak)"
echo "package test: $(basename "$deb"): files, dependencies, --version, the menu entry, the launcher from an empty and an own folder, and a capture from an empty folder are as expected"
