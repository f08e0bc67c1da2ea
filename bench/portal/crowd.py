# The client side of bench/portal/crowd.sh: sign-ins from many loopback addresses (127.0.0.0/8 all
# reaches this machine, so a client socket bound to 127.x.y.z is another address to the server).
# Arguments: <port> <password of demo, office* and the flood's known users> <seconds of each phase's warm-up>
# <samples> <probes> <the server's database> <the server's output> <password workers> <parts to run>.
import http.client
import json
import sqlite3
import statistics
import sys
import threading
import time

PORT = int(sys.argv[1])
PASSWORD = sys.argv[2]
WARM_UP = float(sys.argv[3])
TIMEOUT = 120


def sign_in(login, password, source, connection=None, timeout=TIMEOUT, answer=None):
    """One POST /api/v1/logowanie; answers (status, seconds, connection to reuse or None). A client that
    waits longer than `timeout` for the answer closes the connection (status 0). `answer`, a dict, gets
    the answer's Retry-After in whole seconds (None when absent)."""
    conn = connection or http.client.HTTPConnection("127.0.0.1", PORT, timeout=timeout,
                                                    source_address=(source, 0))
    body = json.dumps({"login": login, "haslo": password})
    start = time.monotonic()
    try:
        conn.request("POST", "/api/v1/logowanie", body, {"Content-Type": "application/json"})
        response = conn.getresponse()
        response.read()
        status = response.status
        keep = response.getheader("Connection", "").lower() != "close"
        if answer is not None:
            wait = response.getheader("Retry-After", "").strip()
            answer["retry_after"] = int(wait) if wait.isdigit() else None
    except (OSError, http.client.HTTPException):
        status, keep = 0, False
    seconds = time.monotonic() - start
    if not keep:
        conn.close()
        conn = None
    return status, seconds, conn


class Flood:
    """Connections that post wrong passwords for ever new logins, each address with its own connections."""

    def __init__(self, addresses, per_address, tag):
        self.stop = threading.Event()
        self.sent = 0
        self.checked = 0  # answered 401: a check was made (refusals make none)
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.pour, args=(a, "%s%s-%d" % (tag, a, c)), daemon=True)
                        for a in addresses for c in range(per_address)]
        for t in self.threads:
            t.start()

    def pour(self, address, name):
        conn, n = None, 0
        while not self.stop.is_set():
            n += 1
            status, _, conn = sign_in("%s-%d" % (name, n), "zle", address, conn)
            with self.lock:
                self.sent += 1
                self.checked += status == 401
            if status != 401:  # refused or cut off: a moment before the next, as the client's own lock allows
                time.sleep(0.05)

    def end(self):
        self.stop.set()
        for t in self.threads:
            t.join()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def same_time(label, key, samples):
    """Wrong passwords for an unknown login and a known one with a 100,000-iteration hash, alternating."""
    unknown, known = [], []
    for i in range(samples):
        for kind in (("nikt-%s%d" % (key, i), unknown), ("sto%d" % (i % 100 + 1), known))[:: 1 if i % 2 else -1]:
            status, seconds, _ = sign_in(kind[0], "zle", "127.0.3.1")
            if status != 401:
                print("  unexpected answer %d for %s" % (status, kind[0]))
            kind[1].append(seconds)
    mu, mk = statistics.median(unknown), statistics.median(known)
    print("%s: median sign-in with a wrong password: unknown login %.1f ms, known login with a 100,000-iteration "
          "hash %.1f ms; known / unknown = %.3f (goal: 0.95 to 1.05; %d samples each)"
          % (label, mu * 1000, mk * 1000, mk / mu, samples))
    return mu


def office(label, source):
    """30 colleagues behind one address signing in at once, each with the right password."""
    barrier = threading.Barrier(30)
    results = [None] * 30

    def one(i):
        barrier.wait()
        status, seconds, _ = sign_in("office%d" % (i + 1), PASSWORD, source)
        results[i] = (status, seconds)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(30)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    ok = sum(1 for s, _ in results if s == 200)
    times = [t for _, t in results]
    others = sorted({s for s, _ in results if s != 200})
    print("%s: 30 sign-ins at once from one address: %d answered 200%s (goal: all); slowest %.2f s, median %.2f s"
          % (label, ok, (", others: %s" % others) if others else "", max(times), statistics.median(times)))


def fresh_address(flood, addresses, per_address, probes, first, one_check):
    """A sign-in from a new address each time, one at a time, while `flood` pours; the goal is the wait for
    one check per other waiting address, shared by the workers."""
    times, statuses, checks = [], [], []
    started, checked_before = time.monotonic(), flood.checked
    for i in range(probes):
        before = flood.checked
        status, seconds, _ = sign_in("demo", PASSWORD, "%s.%d" % (first, i + 1))
        statuses.append(status)
        times.append(seconds)
        checks.append(flood.checked - before)
    print("%d addresses x %d connections pouring unknown-login sign-ins: a fresh address's sign-in (%d, one at a "
          "time):" % (addresses, per_address, probes))
    rate = (flood.checked - checked_before) / (time.monotonic() - started)
    bound = addresses * one_check / WORKERS
    print("  p50 %.2f s, p99 %.2f s, max %.2f s (goal: p99 at most %d checks of %.0f ms / %d workers = %.2f s); "
          "answers %s" % (percentile(times, 50), percentile(times, 99), max(times), addresses, one_check * 1000,
                          WORKERS, bound, sorted(set(statuses))))
    # The wait in checks, whatever the machine's speed: about one per other waiting address at most. Counted
    # during each probe: on a shared machine the rate swings several times over within a run, so the p99
    # time times the run's mean rate can be far from what the slowest probe waited for.
    print("  the flood's sign-ins answered 401 during each probe (%.1f/s on average): p50 %d, p99 %d, max %d "
          "checks (%d addresses wait besides it); the flood's refusals %d of %d answers"
          % (rate, percentile(checks, 50), percentile(checks, 99), max(checks), addresses,
             flood.sent - flood.checked, flood.sent))


def signed_in(source):
    """Sessions made for the address, and the server's "zalogowano" lines naming it."""
    db = sqlite3.connect("file:%s?mode=ro" % DATABASE, uri=True, timeout=60)
    try:
        sessions = db.execute("SELECT COUNT(*) FROM mervish_portal_sesja WHERE adres = ?", (source,)).fetchone()[0]
    finally:
        db.close()
    with open(SERVER_LOG, encoding="utf-8", errors="replace") as log:
        lines = sum(1 for line in log if "zalogowano" in line and "(adres %s)" % source in line)
    return sessions, lines


def office_as_the_page(label, source, flood):
    """30 colleagues behind one address, each as the page signs in: the answer waited for 20 s at most (then
    the connection is closed), a 429 or 503 with Retry-After of at most 10 s sent again after that wait up
    to 5 times, and after a sign-in that failed so, the button clicked again (2 s later) up to four times."""
    results = [None] * 30
    counts = {"requests": 0, "timed_out": 0, "busy": 0, "clicks": 0}
    lock = threading.Lock()
    barrier = threading.Barrier(30)

    def one(i):
        barrier.wait()
        start = time.monotonic()
        for click in range(5):
            with lock:
                counts["clicks"] += 1
            for retry in range(6):
                answer = {}
                status, _, _ = sign_in("office%d" % (i + 1), PASSWORD, source, timeout=20, answer=answer)
                with lock:
                    counts["requests"] += 1
                    counts["timed_out"] += status == 0
                    counts["busy"] += status in (429, 503)
                if status == 200:
                    results[i] = (200, time.monotonic() - start, click + 1)
                    return
                wait = answer.get("retry_after")
                if status not in (429, 503) or wait is None or wait > 10 or retry == 5:
                    break
                time.sleep(max(wait, 1))  # as the page: at least a second
            time.sleep(2)
        results[i] = (status, time.monotonic() - start, 5)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(30)]
    started, checked_before = time.monotonic(), flood.checked
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    rate = (flood.checked - checked_before) / (time.monotonic() - started)
    ok = sum(1 for s, _, _ in results if s == 200)
    sessions, lines = signed_in(source)
    print("%s: 30 colleagues behind one address as the page signs in: %d signed in (goal: all), slowest %.1f s, "
          "median %.1f s, clicks at most %d; %d requests, %d timed out after 20 s, %d answered 429/503; the "
          "flood's checks meanwhile %.1f/s" % (label, ok, max(t for _, t, _ in results),
                                              statistics.median(t for _, t, _ in results),
                                              max(c for _, _, c in results), counts["requests"],
                                              counts["timed_out"], counts["busy"], rate))
    print("  sessions made for the address %d, \"zalogowano\" lines %d, answered 200 %d (goal: all three equal: "
          "no session for a client that had gone)" % (sessions, lines, ok))


samples = int(sys.argv[4]) if len(sys.argv) > 4 else 100
probes = int(sys.argv[5]) if len(sys.argv) > 5 else 50
DATABASE = sys.argv[6]
SERVER_LOG = sys.argv[7]
WORKERS = int(sys.argv[8])
parts = set(sys.argv[9].split()) if len(sys.argv) > 9 and sys.argv[9] else {"idle", "load", "64x4", "16x64", "page"}

# One check: the median wrong-password sign-in of an unknown login on the idle server.
one_check = same_time("idle", "i", samples)
if "idle" in parts:
    office("idle", "127.0.2.1")

if "load" in parts:
    load = Flood(["127.0.4.%d" % n for n in range(1, 9)], 2, "l")
    time.sleep(WARM_UP)
    same_time("under 8 addresses x 2 connections of unknown-login sign-ins", "l", samples)
    load.end()

if "64x4" in parts:
    flood = Flood(["127.0.0.%d" % n for n in range(10, 74)], 4, "f")
    time.sleep(WARM_UP)
    fresh_address(flood, 64, 4, probes, "127.0.1", one_check)
    office("under the 64-address flood", "127.0.2.2")
    flood.end()

if "16x64" in parts:
    # 1,024 connections: more than the pool's 1,000 places, so a fresh address must take one back.
    flood = Flood(["127.0.5.%d" % n for n in range(1, 17)], 64, "g")
    time.sleep(WARM_UP)
    fresh_address(flood, 16, 64, probes, "127.0.6", one_check)
    flood.end()

if "page" in parts:
    flood = Flood(["127.0.7.%d" % n for n in range(1, 17)], 4, "h")
    time.sleep(WARM_UP)
    office_as_the_page("under 16 addresses x 4 connections of unknown-login sign-ins", "127.0.2.3", flood)
    flood.end()
