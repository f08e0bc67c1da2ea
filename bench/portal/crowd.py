# The client side of bench/portal/crowd.sh: sign-ins from many loopback addresses (127.0.0.0/8 all
# reaches this machine, so a client socket bound to 127.x.y.z is another address to the server).
# Arguments: <port> <password of demo, office* and the flood's known users> <seconds of each phase's warm-up>.
import http.client
import json
import statistics
import sys
import threading
import time

PORT = int(sys.argv[1])
PASSWORD = sys.argv[2]
WARM_UP = float(sys.argv[3])
TIMEOUT = 120


def sign_in(login, password, source, connection=None):
    """One POST /api/v1/logowanie; answers (status, seconds, connection to reuse or None)."""
    conn = connection or http.client.HTTPConnection("127.0.0.1", PORT, timeout=TIMEOUT,
                                                    source_address=(source, 0))
    body = json.dumps({"login": login, "haslo": password})
    start = time.monotonic()
    try:
        conn.request("POST", "/api/v1/logowanie", body, {"Content-Type": "application/json"})
        response = conn.getresponse()
        response.read()
        status = response.status
        keep = response.getheader("Connection", "").lower() != "close"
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
            if status == 0:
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


samples = int(sys.argv[4]) if len(sys.argv) > 4 else 100
probes = int(sys.argv[5]) if len(sys.argv) > 5 else 50

same_time("idle", "i", samples)
office("idle", "127.0.2.1")

load = Flood(["127.0.4.%d" % n for n in range(1, 9)], 2, "l")
time.sleep(WARM_UP)
same_time("under 8 addresses x 2 connections of unknown-login sign-ins", "l", samples)
load.end()

flood = Flood(["127.0.0.%d" % n for n in range(10, 74)], 4, "f")
time.sleep(WARM_UP)
times, statuses, checks = [], [], []
started, sent_before = time.monotonic(), flood.sent
for i in range(probes):
    before = flood.sent
    status, seconds, _ = sign_in("demo", PASSWORD, "127.0.1.%d" % (i + 1))
    statuses.append(status)
    times.append(seconds)
    checks.append(flood.sent - before)
print("64 addresses x 4 connections pouring unknown-login sign-ins: a fresh address's sign-in (%d, one at a time):"
      % probes)
rate = (flood.sent - sent_before) / (time.monotonic() - started)
print("  p50 %.2f s, p99 %.2f s, max %.2f s (goal: p99 at most 3 s on 8 cores); answers %s"
      % (percentile(times, 50), percentile(times, 99), max(times), sorted(set(statuses))))
# The wait in checks, whatever the machine's speed: about one per other waiting address at most. Counted
# during each probe: on a shared machine the rate swings several times over within a run, so the p99
# time times the run's mean rate can be far from what the slowest probe waited for.
print("  the flood's sign-ins answered during each probe (%.1f/s on average): p50 %d, p99 %d, max %d checks "
      "(64 addresses wait besides it)" % (rate, percentile(checks, 50), percentile(checks, 99), max(checks)))
office("under the 64-address flood", "127.0.2.2")
flood.end()
