#!/usr/bin/env bash
# launcher_test.sh ROOT: the installed programs of an unpacked quillbrook and quillbrook-capture
# (ROOT/usr/...) run as a package's user runs them, from folders of that user's own:
#   - from an empty folder, as the menu starts it, and with a user's own file beside the packaged
#     other, the intro shows the text and plays the music; quillbrook-capture records them;
#   - with a home that cannot be written it falls back to $XDG_RUNTIME_DIR, then to a private
#     temporary folder that is gone afterwards, with the same frames; only when nothing can be
#     written does it say so;
#   - whatever lies at the cache's names (a pipe, a link to a victim or to a folder, a folder) is
#     never opened or followed: no run hangs, nothing outside the cache is written, a folder is
#     refused with a line, nothing piles up, and the frames are those of a clean cache;
#   - relative QUILLBROOK_* paths keep meaning a folder whose name ends in a newline;
#   - without a display the intro names only what is installed.
set -euo pipefail
root=$(cd "$1" && pwd)
data=$root/usr/share/games/quillbrook
launcher=$root/usr/games/quillbrook
capturer=$root/usr/games/quillbrook-capture
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
# Every check runs, so one run names every fault; the test fails at the end.
failures=0
fail() {
  echo "launcher test: $*" >&2
  failures=$((failures + 1))
}

# As a package's user, not as root, whose rights would open the read-only text anyway. The home,
# the runtime folder and the temporary folder are scratch ones, given per run by the variables below.
user=()
[ "$(id -u)" = 0 ] && user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
chmod 0755 "$work"
chmod -R a-w "$data"
folder() { mkdir -p -m 0777 "$work/$1"; }
folder home
folder tmp
home=$work/home runtime= tmpdir=$work/tmp
as_user() {
  env -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR HOME="$home" TMPDIR="$tmpdir" ${runtime:+XDG_RUNTIME_DIR=$runtime} \
    "${user[@]}" "$@"
}
cache=$work/home/.cache/quillbrook
fresh_cache() { rm -rf "$work/home/.cache"; }
# run FOLDER PROGRAM ARGS...: in FOLDER, standard error into FOLDER/stderr.txt, a minute at most.
run() {
  local dir=$work/$1
  shift
  (cd "$dir" && as_user timeout -k 5 60 "$@" 2>"$dir/stderr.txt") ||
    fail "$* in $dir failed ($?): $(cat "$dir/stderr.txt")"
}
# The intro headless for two frames, the first kept as shot.png; the trace, the music and the
# scenario given by paths relative to the folder it starts in.
intro() {
  printf 'at 1 capture %s\n' "$work/$1/shot.png" >"$work/$1/scenario.txt"
  QUILLBROOK_BACKEND=headless QUILLBROOK_MAX_FRAMES=2 QUILLBROOK_TRACE=trace.txt QUILLBROOK_WAV=music.wav \
    QUILLBROOK_SCENARIO=scenario.txt run "$1" "$launcher"
}
capture() { run "$1" "$capturer" --frames 10 --out rec; }
same_shot() { cmp -s "$work/truth/shot.png" "$work/$1/shot.png" || fail "$2: the intro showed other frames"; }
same_frame() {
  cmp -s "$work/truth/rec/frame-000001.png" "$work/$1/rec/frame-000001.png" || fail "$2: the capture recorded other frames"
}
music_played() {
  grep -q '^sound MIDASloadModule "Brimvale2.mod" -> 1$' "$work/$1/trace.txt" || fail "$2: no music: $(cat "$work/$1/trace.txt")"
  if grep -q '^msgbox' "$work/$1/trace.txt"; then fail "$2: a notice: $(grep '^msgbox' "$work/$1/trace.txt")"; fi
}
# Nothing said but the capture's progress and its last line.
quiet() {
  ! grep -v '^recording: \|^quillbrook-capture: wrote ' "$work/$1/stderr.txt" || fail "$2: said $(cat "$work/$1/stderr.txt")"
}

said=$(as_user "$launcher" --version) || fail "quillbrook --version failed"
[ -z "$(ls -A "$work/home")" ] || fail "quillbrook --version made $(ls -A "$work/home")"
[[ "$said" == "quillbrook "* ]] || fail "quillbrook --version says \"$said\""
said=$(as_user "$capturer" --version) || fail "quillbrook-capture --version failed"
[ "$said" = "$(as_user "$launcher" --version)" ] || fail "quillbrook-capture --version says \"$said\""

# What the intro shows with the data files beside it, writable: the text and the music.
folder truth
cp "$data"/* "$work/truth/"
chmod 0666 "$work/truth"/*
intro truth
capture truth
folder readonly
cp "$data"/* "$work/readonly/"
capture readonly
cmp -s "$work/truth/rec/frame-000001.png" "$work/readonly/rec/frame-000001.png" &&
  fail "a read-only Pelmora.dat showed its text: this test no longer tells text from none"

# From an empty folder: the packaged text and music, through the cache; the files it was asked
# for land in that folder.
folder empty
intro empty
[ -f "$work/empty/trace.txt" ] && [ -f "$work/empty/music.wav" ] && [ -f "$work/empty/shot.png" ] ||
  fail "the trace, the music and the frame were not written to the folder the intro started from: $(ls "$work/empty")"
music_played empty "from an empty folder"
same_shot empty "from an empty folder"
quiet empty "from an empty folder"
[ -f "$cache/Pelmora.dat" ] && [ ! -L "$cache/Pelmora.dat" ] || fail "the intro ran without its folder in ~/.cache"
capture empty
same_frame empty "a capture from an empty folder"
[ -f "$work/empty/rec/music.wav" ] || fail "quillbrook-capture did not record into the folder it started from"
peak=$(sox "$work/empty/rec/music.wav" -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')
awk -v p="$peak" 'BEGIN { exit !(p + 0 > 0) }' || fail "quillbrook-capture recorded silence (peak $peak)"

# As the menu starts it: in the data folder.
entry=$root/usr/share/applications/quillbrook.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
path_line=$(sed -n 's/^Path=//p' "$entry")
[ "$root$exec_line" = "$launcher" ] && [ "$root$path_line" = "$data" ] ||
  fail "the menu entry's Exec ($exec_line) and Path ($path_line) are not the launcher and the data folder"
folder menu
printf 'at 1 capture %s\n' "$work/menu/shot.png" >"$work/menu/scenario.txt"
(cd "$data" && QUILLBROOK_BACKEND=headless QUILLBROOK_MAX_FRAMES=2 QUILLBROOK_SCENARIO=$work/menu/scenario.txt \
   as_user timeout 60 "$launcher" 2>"$work/menu/stderr.txt") || fail "the menu entry's command failed: $(cat "$work/menu/stderr.txt")"
same_shot menu "started as the menu starts it"

# Each file on its own: a user's own text with the packaged music, and the other way round. The
# text's truth is that text beside the music, both writable.
folder owntruth
printf 'OUR OWN TEXT\n' >"$work/owntruth/Pelmora.dat"
cp "$data/Brimvale2.mod" "$work/owntruth/"
chmod 0666 "$work/owntruth"/*
intro owntruth
folder owntext
cp -p "$work/owntruth/Pelmora.dat" "$work/owntext/"
intro owntext
music_played owntext "with only a Pelmora.dat of the user's"
cmp -s "$work/owntruth/shot.png" "$work/owntext/shot.png" || fail "with only a Pelmora.dat of the user's, not its text"
folder ownmusic
cp "$data/Brimvale2.mod" "$work/ownmusic/"
intro ownmusic
music_played ownmusic "with only a Brimvale2.mod of the user's"
same_shot ownmusic "with only a Brimvale2.mod of the user's"
[ -z "$(ls -A "$work/tmp")" ] || fail "a private folder was left: $(ls -A "$work/tmp")"

# A home that cannot be written: $XDG_RUNTIME_DIR, else a private temporary folder, gone after.
mkdir -m 0555 "$work/rohome"
home=$work/rohome
folder runtime
runtime=$work/runtime
folder viaruntime
intro viaruntime
same_shot viaruntime "with a read-only home and \$XDG_RUNTIME_DIR"
quiet viaruntime "with a read-only home and \$XDG_RUNTIME_DIR"
[ -f "$work/runtime/quillbrook/Pelmora.dat" ] || fail "with a read-only home, \$XDG_RUNTIME_DIR was not used"
runtime=
for program in intro capture; do
  folder "viatmp-$program"
  "$program" "viatmp-$program"
  quiet "viatmp-$program" "$program with a read-only home"
  [ -z "$(ls -A "$work/tmp")" ] || fail "$program with a read-only home left $(ls -A "$work/tmp")"
done
same_shot viatmp-intro "with a read-only home"
music_played viatmp-intro "with a read-only home"
same_frame viatmp-capture "a capture with a read-only home"
# Nothing to write to: said once, and the intro still runs.
mkdir -m 0555 "$work/rotmp"
tmpdir=$work/rotmp
for program in intro capture; do
  folder "nowhere-$program"
  "$program" "nowhere-$program"
  grep -q "no folder can be written" "$work/nowhere-$program/stderr.txt" ||
    fail "$program with nothing writable said nothing: $(cat "$work/nowhere-$program/stderr.txt")"
done
home=$work/home tmpdir=$work/tmp

# Whatever lies at the cache's names. Each case plants it as the user, in a fresh cache, then runs
# the intro and the capture from a folder with no data files: both end within the timeout, with the
# frames of a clean cache, nothing outside the cache written, and the cache's text a file of its own.
folder outside
printf 'VICTIM\n' >"$work/outside/victim"
chmod 0666 "$work/outside/victim"
# The pid of the launcher and of the capture is the shell's that plants, as exec keeps it.
planted() {  # planted CASE PLANT: PLANT is shell code run in the cache, then the programs are exec'd
  local name=$1 plant=$2 program
  for program in intro capture; do
    fresh_cache
    mkdir -p "$cache"
    chmod -R 0777 "$work/home/.cache"
    folder "$name-$program"
    local command=(env QUILLBROOK_BACKEND=headless QUILLBROOK_MAX_FRAMES=2 QUILLBROOK_TRACE=trace.txt
                   QUILLBROOK_SCENARIO=scenario.txt "$launcher")
    [ "$program" = capture ] && command=("$capturer" --frames 10 --out rec)
    printf 'at 1 capture %s\n' "$work/$name-$program/shot.png" >"$work/$name-$program/scenario.txt"
    (cd "$work/$name-$program" &&
       as_user timeout -k 5 60 sh -c "cd '$cache' && $plant && cd - >/dev/null && exec \"\$@\"" sh "${command[@]}" \
       2>"$work/$name-$program/stderr.txt") || fail "$name: the $program failed ($?): $(cat "$work/$name-$program/stderr.txt")"
    if grep -q "terminate" "$work/$name-$program/stderr.txt"; then fail "$name: $(cat "$work/$name-$program/stderr.txt")"; fi
    [ "$(cat "$work/outside/victim")" = VICTIM ] && [ -z "$(ls -A "$work/outside" | grep -v '^victim$')" ] ||
      fail "$name: the $program wrote outside the cache: $(ls -A "$work/outside")"
    [ "$(ls -A "$work/$name-$program" | grep -c '^\.')" = 0 ] || fail "$name: the $program left $(ls -A "$work/$name-$program")"
  done
  same_shot "$name-intro" "$name"
  same_frame "$name-capture" "$name"
}
text_is_ours() { [ -f "$cache/Pelmora.dat" ] && [ ! -L "$cache/Pelmora.dat" ] || fail "$1: the cache's text is not a file"; }
planted fifo-text 'mkfifo Pelmora.dat'
text_is_ours "a pipe at the text"
planted fifo-music 'mkfifo Brimvale2.mod'
planted fifo-part 'mkfifo .Pelmora.dat.$$'
planted link-part "ln -s '$work/outside/victim' .Pelmora.dat.\$\$"
text_is_ours "a link at the temporary name"
planted link-folder-text "ln -s '$work/outside' Pelmora.dat"
text_is_ours "a link to a folder at the text"
planted link-folder-music "ln -s '$work/outside' Brimvale2.mod"
# A folder at the text's name is refused with a line, and left as it is; nothing piles up.
planted folder-text 'mkdir Pelmora.dat'
for program in intro capture; do
  grep -q "Pelmora.dat is a folder" "$work/folder-text-$program/stderr.txt" ||
    fail "a folder at the text: the $program said $(cat "$work/folder-text-$program/stderr.txt")"
done
[ "$(ls -A "$cache")" = "Pelmora.dat" ] && [ -z "$(ls -A "$cache/Pelmora.dat")" ] ||
  fail "a folder at the text: the cache holds $(ls -AR "$cache")"
planted folder-music 'mkdir Brimvale2.mod'
[ -z "$(ls -A "$cache/Brimvale2.mod")" ] || fail "a folder at the music: it holds $(ls -A "$cache/Brimvale2.mod")"
[ -z "$(ls -A "$work/tmp")" ] || fail "a private folder was left: $(ls -A "$work/tmp")"

# A folder whose name ends in a newline keeps its relative trace.
nl=$'nl\n'
folder "$nl"
(cd "$work/$nl" && QUILLBROOK_BACKEND=headless QUILLBROOK_MAX_FRAMES=2 QUILLBROOK_TRACE=trace.txt \
   as_user timeout 60 "$launcher" 2>/dev/null) || fail "the intro failed from \"nl\\n\""
[ -f "$work/$nl/trace.txt" ] || fail "the trace of a run from \"nl\\n\" went elsewhere: $(ls "$work")"

# Without a display, the intro names only what is installed: no scripts/run.
(cd "$work/empty" && unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER QUILLBROOK_BACKEND &&
   as_user timeout 60 "$launcher" 2>"$work/empty/stderr.txt") && fail "without a display the intro ran"
grep -q "no display found" "$work/empty/stderr.txt" && grep -q "quillbrook-capture" "$work/empty/stderr.txt" &&
  ! grep -q "scripts/run" "$work/empty/stderr.txt" || fail "without a display the intro said: $(cat "$work/empty/stderr.txt")"

[ "$failures" = 0 ] || { echo "launcher test: $failures checks failed" >&2; exit 1; }
echo "launcher test: the intro and its capture from an empty, the menu's and an own folder, with a read-only home, with pipes, links and folders at the cache's names, from a folder named with a newline, and without a display, as expected"
