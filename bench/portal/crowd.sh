#!/usr/bin/env bash
# Sign-ins of a crowd through the real server, each client address its own loopback address:
#   1. the median time of a wrong password for an unknown login and for a known one whose stored hash has
#      100,000 iterations (goal: within 5% of each other), idle and while 16 connections from 8 addresses
#      post unknown-login sign-ins;
#   2. 30 colleagues behind one address signing in at once (goal: all 200 with the default
#      LogowaniaZAdresu);
#   3. while 64 addresses x 4 connections pour unknown-login sign-ins, a sign-in from a fresh address,
#      one at a time (goal: p99 at most 3 s on 8 cores), and the 30 colleagues again;
#   4. while 16 addresses x 64 connections (more than the pool's places) pour them, a fresh address's
#      sign-in (goal: p99 within one check per other waiting address, shared by the workers);
#   5. under 16 addresses x 4 connections, the 30 colleagues each signing in as the page does (20 s
#      time-out, its retries of a busy answer, clicking again): all get in, and no session is made for a
#      request whose client had gone.
# The server runs with its defaults. PROBES=50 SAMPLES=100 WARM_UP=3 by default; PARTS names the parts to run
# ("idle load 64x4 16x64 page"; the idle medians always run: they give one check's time).
set -euo pipefail
source "$(dirname "$0")/server.sh"
build_targets
password="bench-$(date +%s)"
printf '%s\n' "$password" | "$build/tools/demo-db/quill-demo-db" "$work/demo.db" >/dev/null
make_users "$work/demo.db" office 30
# A known login whose stored hash is cheaper than today's (100,000 iterations) and whose password is not
# the one the script sends.
hash100k="$(/usr/bin/python3 -c '
import base64, hashlib, os
salt = os.urandom(16)
key = hashlib.pbkdf2_hmac("sha256", b"inne-haslo", salt, 100000)
print("pbkdf2-sha256$100000$%s$%s" % (base64.b64encode(salt).decode(), base64.b64encode(key).decode()))')"
make_users "$work/demo.db" sto 100 "$hash100k"
start_server "$password"$'\n'
echo "CPUs: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
cpus="$(nproc)"
workers=$(( cpus >= 3 ? cpus - 1 : cpus ))  # as the server picks them
/usr/bin/python3 "$(dirname "$0")/crowd.py" "${base##*:}" "$password" "${WARM_UP:-3}" "${SAMPLES:-100}" \
  "${PROBES:-50}" "$work/demo.db" "$work/data/ZEQ Software/Quillmere/Quillmere.log" "$workers" "${PARTS:-}"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exec 3>&-
