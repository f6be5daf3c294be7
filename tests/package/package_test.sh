#!/usr/bin/env bash
# The Debian package end to end. scripts/package builds it (and prints lintian's verdict); then its
# file list must be the expected one, its dependencies dpkg-shlibdeps's, and, unpacked into a scratch
# root rather than installed, its programs must work from folders of a user's own:
#   - the launcher answers --version with the package's version;
#   - from an empty folder it runs the intro on the packaged text and music, as a user who cannot
#     write them, while the trace and the music it was asked for land in that folder;
#   - from a folder with a user's own Pelmora.dat it stays there (so the music is missing);
#   - the menu entry's Exec and Path name the launcher and the data folder, and the intro started
#     so shows its text;
#   - quillbrook-capture records from an empty folder, into it, with the packaged text and music.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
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
said=$(HOME=$work/home "$root/usr/games/quillbrook" --version)
[ ! -e "$work/home" ] || fail "quillbrook --version made $(ls -A "$work/home")"
[ "$said" = "quillbrook $version" ] || fail "quillbrook --version says \"$said\", the package is $version"

# The menu entry names the launcher and the folder that holds the data files.
entry=$root/usr/share/applications/quillbrook.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
path_line=$(sed -n 's/^Path=//p' "$entry")
[ -x "$root$exec_line" ] || fail "the menu entry's Exec ($exec_line) is not in the package"
[ -f "$root$path_line/Pelmora.dat" ] && [ -f "$root$path_line/Brimvale2.mod" ] ||
  fail "the menu entry's Path ($path_line) does not hold the data files"

# The programs run as a package's users run them: not as root, whose rights would open the read-only
# text anyway. Their folders are open to that user; their home is a scratch one.
user=()
[ "$(id -u)" = 0 ] && user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
chmod 0755 "$work"
chmod -R a-w "$root$path_line"
folder() { mkdir -m 0777 "$work/$1"; }
folder home
run() {  # run FOLDER PROGRAM ARGS...: in FOLDER, standard error into FOLDER/stderr.txt
  local dir=$work/$1
  shift
  (cd "$dir" && HOME=$work/home "${user[@]}" "$@" 2>"$dir/stderr.txt") || fail "$* failed in $dir: $(cat "$dir/stderr.txt")"
}
# The intro headless for two frames, the first of them kept as shot.png; the trace, the music and the
# scenario given by paths relative to the folder it starts in.
intro() {
  printf 'at 1 capture %s\n' "$work/$1/shot.png" >"$work/$1/scenario.txt"
  QUILLBROOK_BACKEND=headless QUILLBROOK_MAX_FRAMES=2 QUILLBROOK_TRACE=trace.txt QUILLBROOK_WAV=music.wav \
    QUILLBROOK_SCENARIO=scenario.txt run "$1" "$root/usr/games/quillbrook"
}
# What the intro shows with the data files beside it, writable: the text and the music.
folder truth
cp "$root$path_line"/* "$work/truth/"
chmod 0666 "$work/truth"/*
intro truth

# From an empty folder: the packaged text and music, and the files it was asked for in that folder.
folder empty
intro empty
[ -f "$work/empty/trace.txt" ] && [ -f "$work/empty/music.wav" ] && [ -f "$work/empty/shot.png" ] ||
  fail "the trace, the music and the frame were not written to the folder the intro was started from: $(ls "$work/empty")"
grep -q '^sound MIDASloadModule "Brimvale2.mod" -> 1$' "$work/empty/trace.txt" ||
  fail "from an empty folder the intro did not play the packaged music: $(cat "$work/empty/trace.txt")"
grep -q '^msgbox' "$work/empty/trace.txt" && fail "from an empty folder the intro showed a notice"
cmp -s "$work/truth/shot.png" "$work/empty/shot.png" || fail "from an empty folder the intro showed no text"
[ -f "$work/home/.cache/quillbrook/Pelmora.dat" ] || fail "the intro ran without its folder in ~/.cache"

# As the menu starts it: in the data folder.
folder menu
printf 'at 1 capture %s\n' "$work/menu/shot.png" >"$work/menu/scenario.txt"
(cd "$root$path_line" && HOME=$work/home QUILLBROOK_BACKEND=headless QUILLBROOK_MAX_FRAMES=2 \
   QUILLBROOK_SCENARIO=$work/menu/scenario.txt "${user[@]}" "$root$exec_line" 2>"$work/menu/stderr.txt") ||
  fail "the menu entry's command failed: $(cat "$work/menu/stderr.txt")"
cmp -s "$work/truth/shot.png" "$work/menu/shot.png" || fail "started as the menu starts it, the intro showed no text"

# A user's own Pelmora.dat wins: the intro stays in that folder, where the music is missing.
folder own
printf 'OUR OWN TEXT\n' >"$work/own/Pelmora.dat"
chmod 0666 "$work/own/Pelmora.dat"
intro own
grep -q '^msgbox .*Brimvale2.mod was not found' "$work/own/trace.txt" ||
  fail "with a Pelmora.dat of its own the intro did not stay in the user's folder: $(cat "$work/own/trace.txt")"

# quillbrook-capture from an empty folder records into it, with the packaged text and music: its
# first frame is the one recorded beside writable data files, and not the one recorded beside a
# read-only text file (which the intro cannot open).
capture() { run "$1" "$root/usr/games/quillbrook-capture" --frames 10 --out rec; }
folder capture
capture capture
grep -q 'not in the current folder' "$work/capture/stderr.txt" &&
  fail "quillbrook-capture found no data: $(cat "$work/capture/stderr.txt")"
[ -f "$work/capture/rec/frame-000010.png" ] && [ -f "$work/capture/rec/music.wav" ] ||
  fail "quillbrook-capture did not record into the folder it was started from: $(ls -R "$work/capture")"
peak=$(sox "$work/capture/rec/music.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
awk -v p="$peak" 'BEGIN { exit !(p + 0 > 0) }' || fail "quillbrook-capture recorded silence (peak $peak)"
capture truth
cmp -s "$work/truth/rec/frame-000001.png" "$work/capture/rec/frame-000001.png" ||
  fail "quillbrook-capture from an empty folder recorded no text"
folder readonly
cp "$root$path_line"/* "$work/readonly/"
capture readonly
cmp -s "$work/truth/rec/frame-000001.png" "$work/readonly/rec/frame-000001.png" &&
  fail "a read-only Pelmora.dat showed its text: this test no longer tells text from none"

echo "package test: $(basename "$deb"): files, dependencies, --version, the menu entry, the launcher from an empty and an own folder, and a capture from an empty folder as expected"
