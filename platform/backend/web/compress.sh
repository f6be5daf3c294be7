#!/bin/sh
# Writes FILE.gz, and FILE.br where brotli exists, beside each file of the site that compresses
# (scripts, WebAssembly, the page, the data files), for a server that sends them to browsers that
# accept them (nginx's gzip_static and brotli_static). A copy is kept only while it decompresses to
# its file: then nothing is compressed again. Otherwise it is made under a temporary name, checked
# the same way and renamed into place, so an interrupted run leaves no copy a server could send
# that is not its file's whole content; a copy whose file is gone goes too.
#   compress.sh SITE_DIR
set -eu
site=$1
have_brotli=0
command -v brotli >/dev/null 2>&1 && have_brotli=1

# whole TOOL COPY FILE: COPY decompresses to FILE.
whole() { [ -f "$2" ] && "$1" -d -c <"$2" 2>/dev/null | cmp -s - "$3"; }

# copy TOOL SUFFIX FILE ARGS...: FILE.SUFFIX made again unless it is whole.
copy() {
  tool=$1 suffix=$2 f=$3
  shift 3
  whole "$tool" "$f.$suffix" "$f" && return 0
  rm -f "$f.$suffix"
  tmp=$(dirname "$f")/.$(basename "$f").compress-$$.$suffix
  trap 'rm -f "$tmp"' EXIT
  trap 'rm -f "$tmp"; exit 130' INT TERM HUP
  "$tool" "$@" -c "$f" >"$tmp"
  if whole "$tool" "$tmp" "$f"; then
    chmod 644 "$tmp"
    mv -f "$tmp" "$f.$suffix"
  else
    rm -f "$tmp"
    echo "compress.sh: $tool made a copy of $f that is not its content; none is served" >&2
  fi
  trap - EXIT INT TERM HUP
}

# Temporary copies that an interrupted run left behind; copies whose file is gone or that are not
# its content (checked first, so that none is left to a server while the others are made).
find "$site" -type f -name '.*.compress-*' -exec rm -f {} +
find "$site" -type f \( -name '*.gz' -o -name '*.br' \) ! -name '.*' | while read -r c; do
  case $c in *.gz) tool=gzip ;; *) tool=brotli ;; esac
  if command -v "$tool" >/dev/null 2>&1 && whole "$tool" "$c" "${c%.*}"; then chmod 644 "$c"; else rm -f "$c"; fi
done

find "$site" -type f \( -name '*.js' -o -name '*.wasm' -o -name '*.html' -o -name '*.dat' -o -name '*.mod' -o -name '*.txt' \) \
     ! -name '.*' |
while read -r f; do
  copy gzip gz "$f" -9 -n
  if [ "$have_brotli" = 1 ]; then copy brotli br "$f" -q 11; else rm -f "$f.br"; fi
done
