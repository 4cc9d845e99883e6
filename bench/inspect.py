"""Time of POST /api/inspect against the same engine look-up run directly, in
one run, alternating. Usage: inspect.py QUORVANE_PORT RUNS (the environment
carries PATH with the engine stand-in and QUORVANE_TEST_MEDIA_URL)."""
import json
import os
import socket
import statistics
import subprocess
import sys
import time

port, runs = int(sys.argv[1]), int(sys.argv[2])
link = "https://www.youtube.com/watch?v=DashVideo01"
body = json.dumps({"url": link}).encode()
request = (b"POST /api/inspect HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: "
           + str(len(body)).encode() + b"\r\n\r\n" + body)
engine = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support", "bin", "yt-dlp")
direct = [engine, "--ignore-config", "--no-colors", "-q", "--no-warnings", "-J", "--no-playlist",
          "--socket-timeout", "25", "--retries", "2", "--extractor-retries", "2", "--", link]


def through_quorvane():
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(request)
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    assert answer.startswith(b"HTTP/1.0 200"), answer[:200]


def run_directly():
    subprocess.run(direct, check=True, stdout=subprocess.DEVNULL)


times = {"quorvane": [], "direct": []}
for _ in range(runs):
    for name, call in (("quorvane", through_quorvane), ("direct", run_directly)):
        start = time.perf_counter()
        call()
        times[name].append((time.perf_counter() - start) * 1000)

q, d = statistics.median(times["quorvane"]), statistics.median(times["direct"])
print(f"POST /api/inspect: median {q:.0f} ms")
print(f"engine run directly: median {d:.0f} ms")
print(f"added by Quorvane: {q - d:+.0f} ms ({(q / d - 1) * 100:+.1f}%), allowed: "
      f"{max(20, 0.05 * d):.0f} ms ({runs} runs each)")
