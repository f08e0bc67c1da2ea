#!/usr/bin/env bash
# The portal's sign-ins through the real server against the bare password check, in one run:
#   1. p50 and p99 of a signed-in GET /api/v1/ja (one connection) while 16 connections post wrong
#      passwords for ever new logins, against the cost of one check measured in process in the same run
#      (goal: p99 under half of one check: the checks run on workers, not on the receive thread);
#   2. sign-ins per second (wrk, eight connections, each signing in its own user with the right
#      password) divided by in-process VerifyPassword calls per second of the same stored hash on one
#      thread (goal: at least 2.5 on four or more cores).
# The server allows 64 checks per address here (LogowaniaZAdresu): wrk sends from one address.
# Needs wrk (bench only: see bench/README.md).
set -euo pipefail
source "$(dirname "$0")/server.sh"
command -v wrk >/dev/null || { echo "missing wrk: apt-get install wrk" >&2; exit 1; }
build_targets bench_portal_VerifyPasswordRate
password="bench-$(date +%s)"
mkdir -p "$work/data/ZEQ Software/Quillmere"
printf '[Serwer]\r\nLogowaniaZAdresu=64\r\n' > "$work/data/ZEQ Software/Quillmere/Quillmere.ini"
printf '%s\n' "$password" | "$build/tools/demo-db/quill-demo-db" "$work/demo.db" >/dev/null
make_users "$work/demo.db" bench 8  # the demo user's password, so the same stored hash
start_server "$password"$'\n'

cat > "$work/signin.lua" <<LUA
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("id", threads)
end
function init(args)
  body = '{"login":"bench' .. id .. '","haslo":"$password"}'
end
request = function()
  return wrk.format("POST", "/api/v1/logowanie", {["Content-Type"] = "application/json"}, body)
end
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
for n in 1 2 3 4 5 6 7 8; do sign_in "bench$n" "$password" >/dev/null; done

seconds="${duration%s}"
verify() { "$build/bench/bench_portal_VerifyPasswordRate" "$work/demo.db" demo "$password" "$seconds"; }

wrk -t1 -c1 -d"$duration" --timeout 10s --latency -H "Authorization: Bearer $token" "$base/api/v1/ja" \
  > "$work/alone.out"
before="$(verify)"
wrk -t2 -c16 -d"$duration" --timeout 10s -s "$work/flood.lua" "$base/" > "$work/flood.out" &
flood_pid=$!
sleep 1
wrk -t1 -c1 -d"$duration" --timeout 10s --latency -H "Authorization: Bearer $token" "$base/api/v1/ja" \
  > "$work/ja.out"
wait "$flood_pid"
signins="$(wrk -t8 -c8 -d"$duration" --timeout 10s -s "$work/signin.lua" "$base/api/v1/logowanie" \
  | tee "$work/signin.out" | awk '/Requests\/sec/ {print $2}')"
after="$(verify)"
exec 3>&-

# wrk prints latencies as 1.23ms, 456.78us or 1.02s.
ms() { awk -v t="$1" 'BEGIN { v = t + 0; if (t ~ /us$/) v /= 1000; else if (t ~ /ms$/) v += 0;
  else if (t ~ /s$/) v *= 1000; printf "%.2f", v }'; }
percentile() { ms "$(awk -v p="^ +$1%" '$0 ~ p {print $2}' "$2")"; }
p50="$(percentile 50 "$work/ja.out")"
p99="$(percentile 99 "$work/ja.out")"
awk -v a="$before" -v b="$after" -v p50="$p50" -v p99="$p99" -v s="$signins" \
  -v a50="$(percentile 50 "$work/alone.out")" -v a99="$(percentile 99 "$work/alone.out")" 'BEGIN {
  v = (a + b) / 2; check = 1000 / v
  printf "one check in process: %.1f ms (%.2f/s; before %.2f, after %.2f)\n", check, v, a, b
  printf "GET /api/v1/ja alone: p50 %.2f ms, p99 %.2f ms\n", a50, a99
  printf "GET /api/v1/ja behind 16 connections of unknown-login sign-ins:\n"
  printf "  p50 %.2f ms, p99 %.2f ms\n", p50, p99
  printf "  p99 / one check = %.3f (goal: below 0.5)\n", p99 / check
  printf "sign-ins through the server on 8 connections: %.2f/s\n", s
  printf "sign-ins / one in-process check = %.2f (goal: at least 2.5 on 4 or more cores)\n", s / v }'
awk '/Requests\/sec/ {print "  (GET /api/v1/ja: " $2 " requests/s)"}' "$work/ja.out"
awk '/Requests\/sec/ {print "  (unknown-login sign-ins meanwhile: " $2 "/s)"}' "$work/flood.out"
grep -h "Non-2xx" "$work/ja.out" "$work/signin.out" || true
