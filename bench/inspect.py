"""Look-ups of videos not looked up before: through Quorvane (a server
started for each run: its first look-up after start, then the next once the
engines started ahead have loaded) against the engine run alone with the same
arguments on the same local media, taking turns; the same link again,
answered from its record; and the memory (PSS and RSS, from /proc) that the
engines started ahead hold while they wait, each purpose and together.
Usage: inspect.py QUORVANE_BINARY RUNS (the environment carries HOME, PATH
with the engine stand-in, QUORVANE_TEST_MEDIA_URL, QUORVANE_REAL_ENGINE and
QUORVANE_ENGINE_LOG)."""
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import time

binary, runs = sys.argv[1], int(sys.argv[2])
engine, engine_log = os.environ["QUORVANE_REAL_ENGINE"], os.environ["QUORVANE_ENGINE_LOG"]
media = os.environ["QUORVANE_TEST_MEDIA_URL"]
PURPOSES = {"look-up": "--load-info-json", "download": "--config-locations"}
videos = iter(f"DashCopy{n:03d}" for n in range(1000))  # 11 characters, as a YouTube id


def link(video_id):
    return f"https://www.youtube.com/watch?v={video_id}"


def inspect(port, video_id):
    body = json.dumps({"url": link(video_id)}).encode()
    request = (b"POST /api/inspect HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(request)
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    elapsed = (time.perf_counter() - start) * 1000
    assert answer.startswith(b"HTTP/1.0 200"), answer[:300]
    return elapsed


def alone(video_id):
    with open(engine_log) as log:
        arguments = next(call for call in reversed([json.loads(line) for line in log]) if "-J" in call)
    start = time.perf_counter()
    subprocess.run([engine] + arguments[:-1] + [media.replace("{id}", video_id)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


def descendants(root):
    """pid -> (cpu ticks, command line) for every process below `root`."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{name}/cmdline", "rb") as f:
                command = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        table[int(name)] = (int(fields[1]), int(fields[11]) + int(fields[12]), command)
    found, frontier = {}, [root]
    while frontier:
        parent = frontier.pop()
        for pid, (ppid, cpu, command) in table.items():
            if ppid == parent:
                found[pid] = (cpu, command)
                frontier.append(pid)
    return found


def engines_ahead(server):
    """purpose -> pids of the engine itself (not its stand-in) started ahead."""
    found = {purpose: [] for purpose in PURPOSES}
    for pid, (_, command) in descendants(server.pid).items():
        if any(engine in part for part in command):
            for purpose, option in PURPOSES.items():
                if option in command:
                    found[purpose].append(pid)
    return found


def settle(server):
    """Until a look-up engine waits and nothing below the server uses the CPU:
    a person takes a few seconds to paste the next link."""
    last, still = None, 0
    while still < 3:
        time.sleep(0.5)
        cpu = sum(cpu for cpu, _ in descendants(server.pid).values())
        ready = bool(engines_ahead(server)["look-up"])
        still = still + 1 if ready and cpu == last else 0
        last = cpu


def memory_kib(pid):
    figures = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("Pss", "Rss"):
                    figures[key] = int(value.split()[0])
    except OSError:
        pass
    return figures


def idle_memory(server):
    held = {}
    for purpose, pids in engines_ahead(server).items():
        figures = [memory_kib(pid) for pid in pids]
        held[purpose] = {key: sum(f.get(key, 0) for f in figures) for key in ("Pss", "Rss")}
    return held


first, later, direct, again, memory = [], [], [], [], []
for run in range(runs):
    server = subprocess.Popen([binary, "--port", "0", "--no-open"], stdout=subprocess.PIPE, text=True)
    port = int(re.search(r":(\d+)", server.stdout.readline()).group(1))
    try:
        # Each figure is taken with nothing else running: the engines
        # started ahead load between them, as between a person's pastes.
        settle(server)
        first.append(inspect(port, next(videos)))
        settle(server)
        direct.append(alone(next(videos)))
        memory.append(idle_memory(server))
        video = next(videos)
        later.append(inspect(port, video))
        again.extend(inspect(port, video) for _ in range(5))
        settle(server)
        direct.append(alone(next(videos)))
    finally:
        server.terminate()
        server.wait()

d = statistics.median(direct)


def row(name, times):
    m = statistics.median(times)
    return f"  {name:<38} median {m:6.0f} ms  ({min(times):.0f}-{max(times):.0f})  {m / d:4.2f}x the engine alone"


print(f"look-up of a video not looked up before ({runs} servers; target: Quorvane at most 0.5x the engine alone)")
print(row("engine alone", direct))
print(row("Quorvane, first look-up after start", first))
print(row("Quorvane, next look-up", later))
print(f"  the same link again (from its record)   median {statistics.median(again):.2f} ms, "
      f"worst {max(again):.2f} ms (target under 5 ms)")
print("memory held by the idle engines started ahead (median of runs):")
for purpose in PURPOSES:
    print(f"  {purpose:<9} PSS {statistics.median(m[purpose]['Pss'] for m in memory) / 1024:6.1f} MiB"
          f"   RSS {statistics.median(m[purpose]['Rss'] for m in memory) / 1024:6.1f} MiB")
together = [{key: sum(m[p][key] for p in PURPOSES) for key in ("Pss", "Rss")} for m in memory]
print(f"  together  PSS {statistics.median(t['Pss'] for t in together) / 1024:6.1f} MiB"
      f"   RSS {statistics.median(t['Rss'] for t in together) / 1024:6.1f} MiB")
