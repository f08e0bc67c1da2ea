#!/usr/bin/env bash
# The portal's sign-in through the real server against the bare password check, in one run:
#   1. sign-ins per second (wrk, the right password, four connections) divided by in-process
#      VerifyPassword calls per second of the same stored hash (goal: at least 0.95: the frame, the
#      session store and HTTP add at most 5 % to the key derivation);
#   2. p50 and p99 of GET /api/v1/ja (one connection) while four connections send wrong passwords for
#      ever new logins: what a signed-in user waits behind a password flood on the one receive thread.
# Needs wrk (bench only: see bench/README.md).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
duration="${DURATION:-10s}"
command -v wrk >/dev/null || { echo "missing wrk: apt-get install wrk" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DQUILL_BUILD_BENCH=ON -DQUILL_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target Quillmere quill-demo-db bench_portal_VerifyPasswordRate >/dev/null

work="$(mktemp -d /tmp/quill-bench-portal-XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

export ProgramData="$work/data" ZEQ_MACHINE_ROOT="$work/machine"
password="bench-$(date +%s)"
printf '%s\n' "$password" | "$build/tools/demo-db/quill-demo-db" "$work/demo.db" >/dev/null
# OPTIONS: further lines of the connection, e.g. "Option.SQLite.JournalMode=jmWAL".
printf '[General]\r\nDefault=Demo\r\n[Connection:Demo]\r\nProvider=SQLite\r\nDatabase=%s\r\n%s\r\n' \
  "$work/demo.db" "${OPTIONS:-}" > "$work/polaczenia.txt"
port="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
mkfifo "$work/stdin"
"$build/src/host/Quillmere" /konsola /http "/port=$port" "/polaczenia=$work/polaczenia.txt" \
  < "$work/stdin" > "$work/server.out" 2>&1 &
server_pid=$!
exec 3> "$work/stdin"  # held open: the server runs until it closes
for _ in $(seq 1 100); do grep -q "Enter" "$work/server.out" 2>/dev/null && break; sleep 0.1; done
base="http://127.0.0.1:$port"

cat > "$work/signin.lua" <<LUA
wrk.method = "POST"
wrk.body = '{"login":"demo","haslo":"$password"}'
wrk.headers["Content-Type"] = "application/json"
LUA
cat > "$work/flood.lua" <<'LUA'
local n = 0
request = function()
  n = n + 1
  return wrk.format("POST", "/api/v1/logowanie", {["Content-Type"] = "application/json"},
    '{"login":"nieznany' .. n .. '","haslo":"zle"}')
end
LUA

answer="$(curl -sf -X POST -H 'Content-Type: application/json' \
  -d "{\"login\":\"demo\",\"haslo\":\"$password\"}" "$base/api/v1/logowanie")"
token="$(printf '%s' "$answer" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["dane"]["token"])')"
curl -sf -H "Authorization: Bearer $token" "$base/api/v1/ja" >/dev/null

seconds="${duration%s}"
verify() { "$build/bench/bench_portal_VerifyPasswordRate" "$work/demo.db" demo "$password" "$seconds"; }
before="$(verify)"
signins="$(wrk -t1 -c4 -d"$duration" --timeout 10s -s "$work/signin.lua" "$base/api/v1/logowanie" \
  | awk '/Requests\/sec/ {print $2}')"
after="$(verify)"

wrk -t1 -c4 -d"$duration" --timeout 10s -s "$work/flood.lua" "$base/" > "$work/flood.out" &
flood_pid=$!
sleep 1
wrk -t1 -c1 -d"$duration" --timeout 10s --latency -H "Authorization: Bearer $token" "$base/api/v1/ja" \
  > "$work/ja.out"
wait "$flood_pid"
exec 3>&-

awk -v s="$signins" -v a="$before" -v b="$after" 'BEGIN {
  v = (a + b) / 2
  printf "sign-ins through the server: %.2f/s\n", s
  printf "VerifyPassword in process:   %.2f/s (before %.2f, after %.2f)\n", v, a, b
  printf "sign-ins / VerifyPassword = %.3f (goal: at least 0.95)\n", s / v }'
echo "GET /api/v1/ja behind four connections of wrong passwords:"
awk '/^ +50%/ {print "  p50 " $2} /^ +99%/ {print "  p99 " $2} /Requests\/sec/ {print "  " $2 " requests/s"}' "$work/ja.out"
awk '/Requests\/sec/ {print "  wrong passwords: " $2 "/s"}' "$work/flood.out"
