#!/usr/bin/env bash
# .ci/run's guard of a real server's folders, run with a stand-in suite (QUILL_CI_SUITE) against a real
# server's data folder and machine store moved into a temporary folder (ProgramData, ZEQ_MACHINE_ROOT),
# so nothing of this machine's is touched.
#   ci-run-guard.sh <path of .ci/run>
set -euo pipefail
run="$1"
tmp="$(mktemp -d /tmp/quill-ci-guard-XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
data="$tmp/data"
machine="$tmp/machine"
log="$data/ZEQ Software/Quillmere/Quillmere.log"
bindings="$machine/http/sslcert.ini"
failed=0

# Each case: what the stand-in suite does, its exit code, the guard's expected exit code and the files
# the guard must name (one per line; none when the folders are left as they were).
check() {
  local name="$1" action="$2" suiteCode="$3" expectedCode="$4" expectedNames="$5"
  rm -rf "$data" "$machine"
  mkdir -p "$(dirname "$log")" "$(dirname "$bindings")"
  printf '2026-01-05 08:00:00 [INFO] Velmora uruchomiony\r\n' >"$log"
  printf '[0.0.0.0:8444]\r\ncerthash=0123456789ABCDEF0123456789ABCDEF01234567\r\n' >"$bindings"
  printf '%s\nexit %s\n' "$action" "$suiteCode" >"$tmp/suite.sh"
  local code=0
  ProgramData="$data" ZEQ_MACHINE_ROOT="$machine" QUILL_CI_SUITE="bash $tmp/suite.sh" bash "$run" \
    >"$tmp/out" 2>&1 || code=$?
  local names
  names="$(sed -n '/^The test suite added, changed or removed these/,$p' "$tmp/out" | tail -n +2)"
  if [ "$code" != "$expectedCode" ] || [ "$names" != "$expectedNames" ]; then
    echo "FAILED: $name: exit $code (expected $expectedCode), output:"
    cat "$tmp/out"
    failed=1
  else
    echo "ok: $name"
  fi
}

check "appends to the log" 'printf "x\r\n" >>"$ProgramData/ZEQ Software/Quillmere/Quillmere.log"' 0 1 "$log"
check "rewrites a binding in place" 'sed -i s/0123/ABCD/ "$ZEQ_MACHINE_ROOT/http/sslcert.ini"' 0 1 "$bindings"
check "removes the log, adds a folder" 'rm "$ProgramData/ZEQ Software/Quillmere/Quillmere.log"; mkdir "$ZEQ_MACHINE_ROOT/certs"' \
  0 1 "$log
$machine/certs"
check "a failing suite that touched nothing" 'true' 3 3 ""
check "a passing suite that only read" 'cat "$ProgramData/ZEQ Software/Quillmere/Quillmere.log" >/dev/null' 0 0 ""
exit "$failed"
