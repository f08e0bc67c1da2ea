#!/usr/bin/env bash
# wrk against one small static file served by THuxHttpSysServer and by nginx (one worker) on loopback in
# the same run; prints requests per second of both and their ratio (goal: at least 0.7).
# Needs the Debian packages wrk and nginx-light (bench only: see bench/README.md).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
duration="${DURATION:-10s}"
connections="${CONNECTIONS:-50}"
threads="${THREADS:-2}"
for tool in wrk nginx; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install wrk nginx-light" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DQUILL_BUILD_BENCH=ON -DQUILL_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_http_StaticFileServer >/dev/null

work="$(mktemp -d /tmp/quill-bench-http-XXXXXX)"
server_pid=""; nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

chmod 755 "$work"  # nginx workers read the page as another user
mkdir -p "$work/web" "$work/nginx"
# A page of about the size of the portal's index.html.
{ printf '<!doctype html>\n<html lang="pl"><head><meta charset="utf-8"><title>Portal</title></head><body>\n'
  for i in $(seq 1 24); do printf '<p>Wiersz %02d strony testowej serwera, tekst wypełniający.</p>\n' "$i"; done
  printf '</body></html>\n'; } > "$work/web/index.html"

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
ours_port="$(free_port)"
nginx_port="$(free_port)"

cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  keepalive_requests 100000000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/web;
    location = / { default_type "text/html; charset=utf-8"; try_files /index.html =404; }
  }
}
CONF

nginx -c "$work/nginx/nginx.conf" &
nginx_pid=$!
mkfifo "$work/stdin"
"$build/bench/bench_http_StaticFileServer" "$ours_port" "$work/web" < "$work/stdin" > "$work/server.out" &
server_pid=$!
exec 3> "$work/stdin"  # held open: the server runs until it closes

for _ in $(seq 1 100); do
  grep -q ready "$work/server.out" 2>/dev/null && curl -sf "http://127.0.0.1:$nginx_port/" >/dev/null && break
  sleep 0.1
done
cmp <(curl -sf "http://127.0.0.1:$ours_port/") "$work/web/index.html"
cmp <(curl -sf "http://127.0.0.1:$nginx_port/") "$work/web/index.html"

rps() { wrk -t"$threads" -c"$connections" -d"$duration" "$1" | awk '/Requests\/sec/ {print $2}'; }
ours="$(rps "http://127.0.0.1:$ours_port/")"
theirs="$(rps "http://127.0.0.1:$nginx_port/")"
exec 3>&-
echo "THuxHttpSysServer: $ours requests/s"
echo "nginx, one worker: $theirs requests/s"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ours / nginx = %.2f (goal: at least 0.70)\n", a / b }'
