#!/usr/bin/env bash
# Serves a site folder on this machine with nginx, as the user who runs it: a configuration of its
# own around the site's rules (nginx-site.conf) and its own temporary folders, under
# ${TMPDIR:-/tmp}/quillbrook-nginx-UID-PORT. The address goes to standard output as the first line;
# nginx then runs in the foreground (Ctrl+C or SIGTERM stops it).
#   nginx-serve.sh SITE_DIR [PORT [RULES]]   (PORT: default 8080, 0 for any free one; when the port is
#                                             busy that is said and the next free one taken; RULES:
#                                             another file of site rules, default nginx-site.conf)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=${1:?usage: nginx-serve.sh SITE_DIR [PORT [RULES]]}
port=${2:-8080}
rules=$(realpath "${3:-$here/nginx-site.conf}")
module=/usr/lib/nginx/modules/ngx_http_brotli_static_module.so
[ -d "$site" ] || { echo "nginx-serve: no site folder $site (build it with scripts/setup --web)" >&2; exit 1; }
site=$(realpath "$site")
command -v nginx >/dev/null && [ -f "$module" ] ||
  { echo "nginx-serve: nginx and its brotli_static module are missing (scripts/setup --web installs them)" >&2; exit 1; }
[[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -le 65535 ] || { echo "nginx-serve: \"$port\" is not a port number" >&2; exit 1; }

# Something answers there: a busy port.
busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if [ "$port" = 0 ]; then
  port=$((20000 + RANDOM % 30000))
  while busy "$port"; do port=$((port + 1)); done
else
  first=$port
  while busy "$port"; do
    echo "nginx-serve: port $port is busy (another server uses it); trying $((port + 1)) (or choose one: scripts/web PORT)" >&2
    port=$((port + 1))
    [ "$port" -le $((first + 20)) ] && [ "$port" -le 65535 ] ||
      { echo "nginx-serve: ports $first to $((port - 1)) are all busy: choose another with scripts/web PORT" >&2; exit 1; }
  done
fi

prefix=${TMPDIR:-/tmp}/quillbrook-nginx-$(id -u)-$port
mkdir -p -m 700 "$prefix"
[ -O "$prefix" ] || { echo "nginx-serve: $prefix belongs to another user" >&2; exit 1; }
cat >"$prefix/nginx.conf.part" <<CONF
daemon off;
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/error.log warn;
error_log stderr emerg;
load_module $module;
events { worker_connections 256; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log off;
    client_body_temp_path $prefix/body;
    proxy_temp_path $prefix/proxy;
    fastcgi_temp_path $prefix/fastcgi;
    uwsgi_temp_path $prefix/uwsgi;
    scgi_temp_path $prefix/scgi;
    server {
        listen 127.0.0.1:$port;
        root $site;
        include $rules;
    }
}
CONF
mv -f "$prefix/nginx.conf.part" "$prefix/nginx.conf"
echo "http://127.0.0.1:$port/"
exec nginx -p "$prefix" -c "$prefix/nginx.conf" -e stderr
