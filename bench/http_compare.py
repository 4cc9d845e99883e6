"""Runs wrk against several servers in interleaved rounds and prints, per
request and connection count, each server's median requests per second,
p99 latency and server CPU time per request (the process and its children,
read from /proc). Usage: http_compare.py SECONDS ROUNDS NAME=PORT=PID ...
(paths and connection counts below)."""
import os
import re
import statistics
import subprocess
import sys

seconds, rounds = int(sys.argv[1]), int(sys.argv[2])
servers = [tuple(server.split("=")) for server in sys.argv[3:]]
cases = [("GET /api/health", "/api/health", 16), ("GET /api/health", "/api/health", 64),
         ("GET 20 KB script", "/asset-20k.js", 16), ("GET 20 KB script", "/asset-20k.js", 64)]
ticks = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of `pid` and of its children (nginx's workers)."""
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if entry == pid or fields[1] == pid:
            total += int(fields[11]) + int(fields[12])
    return total / ticks


def to_ms(text):
    value = float(re.match(r"[\d.]+", text).group())
    return value / 1000 if text.endswith("us") else value * 1000 if text.endswith("s") and not text.endswith("ms") else value


def measure(port, pid, path, connections):
    before = cpu_seconds(pid)
    out = subprocess.run(["wrk", "-t", "2", "-c", str(connections), "-d", f"{seconds}s", "--latency",
                          "-H", "Connection: close", f"http://127.0.0.1:{port}{path}"],
                         capture_output=True, text=True, check=True).stdout
    cpu = cpu_seconds(pid) - before
    requests = int(re.search(r"(\d+) requests in", out).group(1))
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    if errors:
        sys.exit(f"{port}{path}: {errors.group(1)} answers were not 200")
    rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = to_ms(re.search(r"\s99%\s+(\S+)", out).group(1))
    return rps, p99, cpu / max(requests, 1) * 1e6


results = {}
for _ in range(rounds):
    for case in cases:
        for name, port, pid in servers:
            results.setdefault((case, name), []).append(measure(port, pid, case[1], case[2]))

names = [name for name, _, _ in servers]
print(f"{seconds} s per run, {rounds} interleaved rounds, medians; 'Connection: close'")
header = f"{'request, connections':<24}" + "".join(f"{n + ' req/s':>16}{'p99 ms':>8}{'CPU µs':>8}" for n in names)
print(header + f"{'quorvane/nginx':>16}")
for case in cases:
    row = f"{case[0] + ', ' + str(case[2]):<24}"
    medians = {}
    for name in names:
        runs = results[(case, name)]
        medians[name] = [statistics.median(r[i] for r in runs) for i in range(3)]
        rps, p99, cpu = medians[name]
        row += f"{rps:>16,.0f}{p99:>8.2f}{cpu:>8.0f}"
    if "quorvane" in medians and "nginx" in medians:
        row += f"{medians['quorvane'][0] / medians['nginx'][0]:>15.2f}x"
    print(row)
