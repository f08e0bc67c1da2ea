#!/usr/bin/env bash
# The portal's sign-in through the real server against the bare password check, in one run:
#   1. sign-ins per second (wrk, the right password, four connections) divided by in-process
#      VerifyPassword calls per second of the same stored hash (goal: at least 0.95: the frame, the
#      session store and HTTP add at most 5 % to the key derivation);
#   2. p50 and p99 of GET /api/v1/ja (one connection) while four connections send wrong passwords for
#      ever new logins: what a signed-in user waits behind a password flood on the one receive thread.
# Needs wrk (bench only: see bench/README.md).
set -euo pipefail
source "$(dirname "$0")/server.sh"
build_targets bench_portal_VerifyPasswordRate
password="bench-$(date +%s)"
start_server "$password"$'\n'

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

token="$(sign_in demo "$password")"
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
