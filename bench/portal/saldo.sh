#!/usr/bin/env bash
# A signed-in employee's leave balance through the real server, in one run:
#   GET /api/v1/saldo with his bearer token (wrk -H) against
#   (a) GET /app.js of the same server: what the transport alone serves, and
#   (b) the same store calls in process on the same file (bench_portal_BalanceReadRate: the session read
#       with its sliding write, the user, company and role reads, the linked person, the balance).
# Both sides commit the session's sliding write on every call, so a busy disk moves both; they run in
# ROUNDS short paired rounds (alternating which goes first) and the median of the round ratios is printed,
# with the CPU time a call takes on each side (load-independent).
# Goal: saldo / in-process at least 0.7 (the frame, HTTP and JSON add at most ~40 % to the database work).
# Needs wrk (bench only: see bench/README.md).
set -euo pipefail
source "$(dirname "$0")/server.sh"
command -v wrk >/dev/null || { echo "missing wrk: apt-get install wrk" >&2; exit 1; }
connections="${CONNECTIONS:-4}"
rounds="${ROUNDS:-11}"
round="${ROUND:-2s}"
build_targets bench_portal_BalanceReadRate
password="bench-$(date +%s)"
start_server "$password"$'\n'"$password-p"$'\n'"$password-k"$'\n'
token="$(sign_in pracownik "$password-p")"
balance="$(curl -sf -H "Authorization: Bearer $token" "$base/api/v1/saldo")"
printf '%s' "$balance" | /usr/bin/python3 -c \
  'import json,sys; d=json.load(sys.stdin)["dane"]; assert d["wymiarDni"] > 0, d' ||
  { echo "GET /api/v1/saldo gave no balance: $balance" >&2; exit 1; }
appjs_status="$(curl -s -o /dev/null -w '%{http_code}' "$base/app.js")"

requests() { awk '/requests in/ {print $1}'; }
rate() { awk '/Requests\/sec/ {print $2}'; }
server_ticks() { awk '{print $14 + $15}' "/proc/$server_pid/stat"; }
ticks_per_second="$(getconf CLK_TCK)"
saldo_wrk() {
  wrk -t1 -c"$connections" -d"$round" --timeout 10s -H "Authorization: Bearer $token" "$base/api/v1/saldo"
}
inprocess() { "$build/bench/bench_portal_BalanceReadRate" "$work/polaczenia.txt" "$token" "${round%s}"; }

: > "$work/rounds"
for i in $(seq 1 "$rounds"); do
  if [ $((i % 2)) -eq 1 ]; then local_side="$(inprocess)"; fi
  t0="$(server_ticks)"
  out="$(saldo_wrk)"
  t1="$(server_ticks)"
  if [ $((i % 2)) -eq 0 ]; then local_side="$(inprocess)"; fi
  # server rate, in-process rate, server CPU ms per request, in-process CPU ms per call
  printf '%s %s %s %s\n' "$(printf '%s' "$out" | rate)" "${local_side% *}" \
    "$(awk -v t="$((t1 - t0))" -v n="$(printf '%s' "$out" | requests)" -v hz="$ticks_per_second" \
      'BEGIN { printf "%.3f", t * 1000 / hz / n }')" "${local_side#* }" >> "$work/rounds"
done
appjs="$(wrk -t1 -c"$connections" -d"$duration" --timeout 10s "$base/app.js" | rate)"
exec 3>&-

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
saldo="$(awk '{print $1}' "$work/rounds" | median)"
local_rate="$(awk '{print $2}' "$work/rounds" | median)"
ratio="$(awk '{print $1 / $2}' "$work/rounds" | median)"
server_cpu="$(awk '{print $3}' "$work/rounds" | median)"
local_cpu="$(awk '{print $4}' "$work/rounds" | median)"
awk -v s="$saldo" -v l="$local_rate" -v r="$ratio" -v j="$appjs" -v js="$appjs_status" -v sc="$server_cpu" \
  -v lc="$local_cpu" -v n="$rounds" 'BEGIN {
  printf "GET /api/v1/saldo through the server: %.1f/s (median of %d rounds)\n", s, n
  printf "the same store calls in process:      %.1f/s\n", l
  printf "GET /app.js of the same server (%s):  %.1f/s\n", js, j
  printf "CPU per balance: server %.2f ms, in process %.2f ms\n", sc, lc
  printf "saldo / app.js = %.4f\n", s / j
  printf "saldo / in-process = %.3f (median of the round ratios; goal: at least 0.7)\n", r }'
