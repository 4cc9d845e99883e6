"""A look-up and then a video download of the same local media, through
Quorvane's API, against the engine's look-up and the engine's download run
directly as two commands with the same arguments, alternating in one run.
Usage: download.py QUORVANE_PID QUORVANE_PORT ENGINE_LOG RUNS
(the environment carries PATH with the engine stand-in and QUORVANE_TEST_MEDIA_URL)."""
import json
import os
import resource
import socket
import statistics
import subprocess
import sys
import time

pid, port, engine_log, runs = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
engine = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support", "bin", "yt-dlp")
ticks = os.sysconf("SC_CLK_TCK")


def http(method, target, body=b""):
    request = (f"{method} {target} HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               f"Content-Length: {len(body)}\r\n\r\n".encode() + body)
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(request)
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    return json.loads(answer.split(b"\r\n\r\n", 1)[1])


def own_cpu_seconds():
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime, children excluded


def link(video_id):
    return f"https://youtu.be/{video_id}"


def through_quorvane(video_id, poll_interval):
    """(look-up, download, first progress after the download request) in seconds."""
    start = time.perf_counter()
    card = http("POST", "/api/inspect", json.dumps({"url": link(video_id)}).encode())
    assert card.get("id") == video_id, card
    asked = time.perf_counter()
    job = http("POST", "/api/download",
               json.dumps({"url": link(video_id), "mode": "video", "quality": 720}).encode())["jobId"]
    first_progress = None
    while True:
        record = http("GET", f"/api/jobs/{job}")
        if first_progress is None and record["percent"] > 0:
            first_progress = time.perf_counter() - asked
        if record["status"] in ("done", "error"):
            assert record["status"] == "done", record
            return asked - start, time.perf_counter() - asked, first_progress
        time.sleep(poll_interval)


def engine_calls():
    with open(engine_log) as log:
        calls = [json.loads(line) for line in log]
    look_up = next(c for c in reversed(calls) if "-J" in c)
    download = next(c for c in reversed(calls) if "-J" not in c and "--version" not in c)
    return look_up, download


def directly(video_id, look_up, download):
    """(look-up, download) in seconds, and the engine's CPU time."""
    look_up = look_up[:-1] + [link(video_id)]
    if "--load-info-json" in download:  # the engine alone has no record: it gets the link
        at = download.index("--load-info-json")
        download = download[:at] + ["--", link(video_id)] + download[at + 2:]
    else:
        download = download[:-1] + [link(video_id)]
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    times = []
    for arguments in (look_up, download):
        start = time.perf_counter()
        subprocess.run([engine] + arguments, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return times, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime


# Video ids have 11 characters; each run gets new ones, so that no file exists yet.
through_quorvane("DashCopy999", 0.005)  # warms the media server and names the engine's arguments
look_up_arguments, download_arguments = engine_calls()
print("the download started from", "the look-up's record" if "--load-info-json" in download_arguments
      else "the link")
quorvane, direct, first, engine_cpu = [], [], [], 0.0
for run in range(runs):
    q_look_up, q_download, q_first = through_quorvane(f"DashCopy{3 * run:03d}", 0.005)
    quorvane.append((q_look_up, q_download, q_look_up + q_download))
    first.append(q_first)
    (d_look_up, d_download), cpu = directly(f"DashCopy{3 * run + 1:03d}", look_up_arguments, download_arguments)
    direct.append((d_look_up, d_download, d_look_up + d_download))
    engine_cpu += cpu

# Quorvane's own CPU, polled as the front-end polls: twice a second.
cpu_before = own_cpu_seconds()
for run in range(runs):
    through_quorvane(f"DashCopy{3 * run + 2:03d}", 0.5)
own_cpu = own_cpu_seconds() - cpu_before


def median_ms(rows, i):
    return statistics.median(row[i] for row in rows) * 1000


print(f"look-up then download of a 720p video, medians of {runs} runs each, alternating:")
print(f"{'':<10}{'Quorvane':>10}{'engine twice':>14}{'ratio':>8}")
for i, name in enumerate(("look-up", "download", "total")):
    q, d = median_ms(quorvane, i), median_ms(direct, i)
    print(f"{name:<10}{q:>8.0f}ms{d:>12.0f}ms{q / d:>8.2f}")
print("target: total at most 0.85 of the engine run twice")
print(f"first progress after the download request: median {statistics.median(first) * 1000:.0f} ms, "
      f"worst {max(first) * 1000:.0f} ms (target 300 ms)")
print(f"Quorvane's own CPU, polled twice a second: {own_cpu * 1000:.0f} ms for {runs} downloads, "
      f"{100 * own_cpu / engine_cpu:.2f}% of the engine's {engine_cpu * 1000:.0f} ms for as many (target under 1%)")
