"""Time from starting `quorvane` to its first answer of GET /api/health, and its
idle resident memory. Usage: first_answer.py BINARY HOME PORT RUNS"""
import os
import socket
import statistics
import subprocess
import sys
import time

binary, home, port, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
env = {"HOME": home, "PATH": os.environ["PATH"]}
request = b"GET /api/health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"


def answered():
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
            s.sendall(request)
            return s.recv(64).startswith(b"HTTP/1.0 200")
    except OSError:
        return False


times, rss = [], None
for _ in range(runs):
    start = time.perf_counter()
    process = subprocess.Popen([binary, "--port", str(port), "--no-open"], env=env,
                               stdout=subprocess.DEVNULL)
    while not answered():
        time.sleep(0.0005)
    times.append((time.perf_counter() - start) * 1000)
    time.sleep(0.3)
    with open(f"/proc/{process.pid}/status") as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS"))
    process.terminate()
    process.wait()

print(f"first answer after start: median {statistics.median(times):.1f} ms, "
      f"worst {max(times):.1f} ms ({runs} runs)")
print(f"idle resident memory: {rss / 1024:.1f} MB")
