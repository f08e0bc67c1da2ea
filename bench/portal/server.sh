# Sourced by the portal benchmarks: builds the given targets (Release, in build-bench or $BUILD_DIR) and
# starts the real server in console mode on a demo database in a temporary folder, removed at the end
# with the server stopped. After start_server: $work, $base (http://127.0.0.1:<port>).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
duration="${DURATION:-10s}"

build_targets() {
  # NO_BUILD=1: measure the binaries already built in $BUILD_DIR as they are.
  [ -z "${NO_BUILD:-}" ] || return 0
  cmake -S "$root" -B "$build" -G Ninja -DQUILL_BUILD_BENCH=ON -DQUILL_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target Quillmere quill-demo-db "$@" >/dev/null
}

work="$(mktemp -d /tmp/quill-bench-portal-XXXXXX)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# start_server <demo tool input>: the passwords, one a line (see tools/demo-db).
start_server() {
  export ProgramData="$work/data" ZEQ_MACHINE_ROOT="$work/machine"
  printf '%s' "$1" | "$build/tools/demo-db/quill-demo-db" "$work/demo.db" >/dev/null
  # OPTIONS: further lines of the connection, e.g. "Option.SQLite.JournalMode=jmWAL".
  printf '[General]\r\nDefault=Demo\r\n[Connection:Demo]\r\nProvider=SQLite\r\nDatabase=%s\r\n%s\r\n' \
    "$work/demo.db" "${OPTIONS:-}" > "$work/polaczenia.txt"
  local port
  port="$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
  mkfifo "$work/stdin"
  "$build/src/host/Quillmere" /konsola /http "/port=$port" "/polaczenia=$work/polaczenia.txt" \
    < "$work/stdin" > "$work/server.out" 2>&1 &
  server_pid=$!
  exec 3> "$work/stdin"  # held open: the server runs until it closes
  for _ in $(seq 1 100); do grep -q "Enter" "$work/server.out" 2>/dev/null && break; sleep 0.1; done
  base="http://127.0.0.1:$port"
}

# make_users <sqlite file> <prefix> <count> [stored hash]: users <prefix>1..<prefix><count>, copies of the
# demo user (its companies and rights too) with its stored hash or the one given. Before the start.
make_users() {
  /usr/bin/python3 - "$@" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
prefix, count = sys.argv[2], int(sys.argv[3])
cols = [r[1] for r in db.execute("PRAGMA table_info(uzytkownik)")]
demo = dict(zip(cols, db.execute("SELECT * FROM uzytkownik WHERE login = 'demo'").fetchone()))
if len(sys.argv) > 4: demo["skrot_hasla"] = sys.argv[4]
top = db.execute("SELECT MAX(id) FROM uzytkownik").fetchone()[0]
for n in range(1, count + 1):
    row = dict(demo, id=top + n, login="%s%d" % (prefix, n))
    db.execute("INSERT INTO uzytkownik (%s) VALUES (%s)" % (", ".join(cols), ", ".join("?" * len(cols))),
               [row[c] for c in cols])
    for table in ("uzytkownik_firma", "uzytkownik_rola", "uzytkownik_rola_firma", "uzytkownik_uprawnienie"):
        tcols = [r[1] for r in db.execute("PRAGMA table_info(%s)" % table) if r[1] != "id"]
        if not tcols: continue
        rest = [c for c in tcols if c != "id_uzytkownik"]
        db.execute("INSERT INTO %s (id_uzytkownik, %s) SELECT ?, %s FROM %s WHERE id_uzytkownik = ?"
                   % (table, ", ".join(rest), ", ".join(rest), table), (top + n, demo["id"]))
db.commit()
PY
}

# sign_in <login> <password>: prints the session token.
sign_in() {
  curl -sf -X POST -H 'Content-Type: application/json' -d "{\"login\":\"$1\",\"haslo\":\"$2\"}" \
    "$base/api/v1/logowanie" |
    /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["dane"]["token"])'
}
