"""Time of POST /api/inspect against the same engine look-up run directly
with the same arguments, in one run, alternating, each with a video not looked
up before; then the same link looked up again, answered from its record.
Usage: inspect.py QUORVANE_PORT ENGINE_LOG RUNS (the environment carries PATH
with the engine stand-in and QUORVANE_TEST_MEDIA_URL)."""
import json
import os
import socket
import statistics
import subprocess
import sys
import time

port, engine_log, runs = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
engine = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support", "bin", "yt-dlp")


def link(video_id):
    return f"https://www.youtube.com/watch?v={video_id}"


def through_quorvane(video_id):
    body = json.dumps({"url": link(video_id)}).encode()
    request = (b"POST /api/inspect HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(request)
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    assert answer.startswith(b"HTTP/1.0 200"), answer[:200]


def arguments():
    with open(engine_log) as log:
        return next(call for call in reversed([json.loads(line) for line in log]) if "-J" in call)


through_quorvane("DashCopy999")  # names the engine's arguments
direct = arguments()
times = {"quorvane": [], "direct": [], "again": []}
for run in range(runs):
    for name, call in (("quorvane", lambda: through_quorvane(f"DashCopy{2 * run:03d}")),
                       ("direct", lambda: subprocess.run([engine] + direct[:-1] + [link(f"DashCopy{2 * run + 1:03d}")],
                                                         check=True, stdout=subprocess.DEVNULL,
                                                         stderr=subprocess.DEVNULL)),
                       ("again", lambda: through_quorvane(f"DashCopy{2 * run:03d}"))):
        start = time.perf_counter()
        call()
        times[name].append((time.perf_counter() - start) * 1000)

q, d = statistics.median(times["quorvane"]), statistics.median(times["direct"])
print(f"POST /api/inspect: median {q:.0f} ms")
print(f"engine run directly: median {d:.0f} ms")
print(f"added by Quorvane: {q - d:+.0f} ms ({(q / d - 1) * 100:+.1f}%), allowed: "
      f"{max(20, 0.05 * d):.0f} ms ({runs} runs each)")
again = times["again"]
print(f"the same link again (answered from its record): median {statistics.median(again):.2f} ms, "
      f"worst {max(again):.2f} ms (target under 5 ms)")
