"""A video download through Quorvane's API against the same download run
directly with the engine's command line and the same arguments, alternating in
one run. Usage: download.py QUORVANE_PID QUORVANE_PORT ENGINE_LOG RUNS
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
    request = (f"{method} {target} HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: {len(body)}\r\n\r\n"
               .encode() + body)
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


def through_quorvane(video_id, poll_interval):
    body = json.dumps({"url": f"https://youtu.be/{video_id}", "mode": "video", "quality": 720}).encode()
    job = http("POST", "/api/download", body)["jobId"]
    while True:
        record = http("GET", f"/api/jobs/{job}")
        if record["status"] in ("done", "error"):
            assert record["status"] == "done", record
            return
        time.sleep(poll_interval)


def directly(video_id):
    with open(engine_log) as log:
        arguments = json.loads(log.readlines()[-1])
    arguments[-1] = f"https://youtu.be/{video_id}"
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([engine] + arguments, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime


# Video ids have 11 characters; each run gets new ones, so that no file exists yet.
walls = {"quorvane": [], "direct": []}
engine_cpu = 0.0
for run in range(runs):
    start = time.perf_counter()
    through_quorvane(f"DashCopy{3 * run:03d}", 0.01)  # polled fast, to see the end at once
    walls["quorvane"].append(time.perf_counter() - start)
    start = time.perf_counter()
    engine_cpu += directly(f"DashCopy{3 * run + 1:03d}")
    walls["direct"].append(time.perf_counter() - start)

# Quorvane's own CPU, polled as the front-end polls: twice a second.
cpu_before = own_cpu_seconds()
for run in range(runs):
    through_quorvane(f"DashCopy{3 * run + 2:03d}", 0.5)
own_cpu = own_cpu_seconds() - cpu_before

q, d = statistics.median(walls["quorvane"]), statistics.median(walls["direct"])
print(f"download through the API: median {q * 1000:.0f} ms")
print(f"engine run directly:      median {d * 1000:.0f} ms")
print(f"wall-time ratio: {q / d:.3f} (target at most 1.03; {runs} runs each)")
print(f"Quorvane's own CPU, polled twice a second: {own_cpu * 1000:.0f} ms for {runs} downloads, "
      f"{100 * own_cpu / engine_cpu:.2f}% of the engine's {engine_cpu * 1000:.0f} ms (target under 1%)")
