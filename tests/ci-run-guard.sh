#!/usr/bin/env bash
# .ci/run's guard of a real server's folders, run with a stand-in suite (QUILL_CI_SUITE) against a real
# server's data folder and machine store moved into a temporary folder (ProgramData, ZEQ_MACHINE_ROOT),
# so nothing of this machine's is touched.
#   ci-run-guard.sh <path of .ci/run>
set -euo pipefail
run="$1"
umask 022
tmp="$(mktemp -d /tmp/quill-ci-guard-XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
# Runs as a user other than root must reach everything but the key: the temporary folder opened to
# them, and .ci/run copied into it (the checkout may sit in a folder closed to them).
chmod 0755 "$tmp"
mkdir -p "$tmp/checkout/.ci"
cp "$run" "$tmp/checkout/.ci/run"
data="$tmp/data"
machine="$tmp/machine"
log="$data/ZEQ Software/Quillmere/Quillmere.log"
bindings="$machine/http/sslcert.ini"
key="$machine/certs/0123456789ABCDEF0123456789ABCDEF01234567.pem"
unread="could not read, compared by size, time, mode and owner: "
unlisted="could not list all of a real server's folder, so what the suite did there cannot be compared: "
failed=0

# Each case: the user that runs .ci/run, what the stand-in suite does, its exit code, the guard's expected
# exit code, the files the guard must name and the lines it must print about what it could not read or
# list (one per line; none when the folders are left as they were or all could be read), and what is
# done to the folders before the run. Root does what the suite does, when the suite asks for it, so that
# a suite run by a user who cannot even read the key can still change it.
check() {
  local name="$1" user="$2" action="$3" suiteCode="$4" expectedCode="$5" expectedNames="$6" expectedNotes="$7"
  local planted="${8:-}"
  rm -rf "$data" "$machine" "$tmp/asked" "$tmp/done"
  mkdir -p "$(dirname "$log")" "$(dirname "$bindings")" "$(dirname "$key")"
  printf '2026-01-05 08:00:00 [INFO] Velmora uruchomiony\r\n' >"$log"
  printf '[0.0.0.0:8444]\r\ncerthash=0123456789ABCDEF0123456789ABCDEF01234567\r\n' >"$bindings"
  printf -- '-----BEGIN PRIVATE KEY-----\r\nMC4CAQAwBQYDK2VwBCIEIA==\r\n-----END PRIVATE KEY-----\r\n' >"$key"
  chmod 0600 "$key"
  ProgramData="$data" ZEQ_MACHINE_ROOT="$machine" bash -c "$planted"
  mkfifo -m 0666 "$tmp/asked" "$tmp/done"
  printf 'echo >"%s"\nread -r _ <"%s"\nexit %s\n' "$tmp/asked" "$tmp/done" "$suiteCode" >"$tmp/suite.sh"
  (
    read -r _ <"$tmp/asked"
    ProgramData="$data" ZEQ_MACHINE_ROOT="$machine" bash -c "$action" || true
    echo >"$tmp/done"
  ) &
  local asked=$!
  local as=()
  [ "$user" = root ] || as=(setpriv --reuid="$user" --regid=nogroup --clear-groups)
  local code=0
  (cd "$tmp" && ProgramData="$data" ZEQ_MACHINE_ROOT="$machine" QUILL_CI_SUITE="bash $tmp/suite.sh" \
    "${as[@]}" bash "$tmp/checkout/.ci/run") >"$tmp/out" 2>&1 || code=$?
  # Still waiting when the guard did not start the suite.
  kill "$asked" 2>/dev/null || true
  wait "$asked" 2>/dev/null || true
  local names notes
  names="$(sed -n '/^The test suite added, changed or removed these/,$p' "$tmp/out" | tail -n +2)"
  # Only this test's folders: a real server's on this machine may hold files this user cannot read.
  notes="$(grep '^could not ' "$tmp/out" | grep -F "$tmp/" || true)"
  if [ "$code" != "$expectedCode" ] || [ "$names" != "$expectedNames" ] || [ "$notes" != "$expectedNotes" ]; then
    echo "FAILED: $name: exit $code (expected $expectedCode), output:"
    cat "$tmp/out"
    failed=1
  else
    echo "ok: $name"
  fi
}

check "appends to the log" root 'printf "x\r\n" >>"$ProgramData/ZEQ Software/Quillmere/Quillmere.log"' 0 1 "$log" ""
check "rewrites a binding in place" root 'sed -i s/0123/ABCD/ "$ZEQ_MACHINE_ROOT/http/sslcert.ini"' 0 1 "$bindings" ""
check "removes the log, adds a folder" root \
  'rm "$ProgramData/ZEQ Software/Quillmere/Quillmere.log"; mkdir "$ZEQ_MACHINE_ROOT/certs/old"' 0 1 "$log
$machine/certs/old" ""
check "a failing suite that touched nothing" root 'true' 3 3 "" ""
check "a passing suite that only read" root 'cat "$ProgramData/ZEQ Software/Quillmere/Quillmere.log" >/dev/null' \
  0 0 "" ""
check "makes the key readable to all" root "chmod 0644 '$key'" 0 1 "$key" ""
check "closes a folder to others" root 'chmod 0700 "$ZEQ_MACHINE_ROOT/http"' 0 1 "$machine/http" ""
check "gives the bindings to another owner" root "chown nobody:nogroup '$bindings'" 0 1 "$bindings" ""
check "a passing suite, run by a user who cannot read the key" nobody 'true' 0 0 "" "$unread$key"
check "a failing suite, run by a user who cannot read the key" nobody 'true' 3 3 "" "$unread$key"
check "the key it cannot read grows" nobody "printf x >>'$key'" 0 1 "$key" "$unread$key"
check "the key it cannot read is rewritten at the same size" nobody "sed -i s/IEIA/IEIB/ '$key'" 0 1 "$key" \
  "$unread$key"
check "the key it cannot read is made readable to all" nobody "chmod 0644 '$key'" 0 1 "$key" "$unread$key"
check "the suite closes a folder of the data folder to the user" nobody \
  'chmod 0700 "$ProgramData/ZEQ Software/Quillmere"' 0 1 "" "$unread$key
$unlisted$data/ZEQ Software"
check "a folder of the data folder closed to the user before the run" nobody 'true' 3 1 "" \
  "$unlisted$data/ZEQ Software" 'mkdir -m 0700 "$ProgramData/ZEQ Software/Quillmere/backups"'
check "the data folder hidden from the user before the run" nobody 'true' 3 1 "" "$unlisted$data/ZEQ Software" \
  'chmod 0700 "$ProgramData"'
exit "$failed"
