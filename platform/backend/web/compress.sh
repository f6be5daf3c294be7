#!/bin/sh
# Writes FILE.gz, and FILE.br where brotli exists, beside each file of the site that compresses
# (scripts, WebAssembly, the page, the data files), for a server that sends them to browsers that
# accept them. A copy is made again only when its file has changed.
#   compress.sh SITE_DIR
set -eu
site=$1
have_brotli=0
command -v brotli >/dev/null 2>&1 && have_brotli=1
find "$site" -type f \( -name '*.js' -o -name '*.wasm' -o -name '*.html' -o -name '*.dat' -o -name '*.mod' -o -name '*.txt' \) |
while read -r f; do
  [ "$f.gz" -nt "$f" ] || gzip -9 -n -k -f "$f"
  if [ "$have_brotli" = 1 ]; then
    [ "$f.br" -nt "$f" ] || brotli -q 11 -k -f "$f"
  fi
done
