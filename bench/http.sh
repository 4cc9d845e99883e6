#!/usr/bin/env bash
# Requests per second, p99 latency and server CPU per request with
# "Connection: close", for GET /api/health and a 20 KB script at 16 and 64
# connections: Quorvane against nginx (nginx-light, a minimal configuration
# serving the same files and the same health answer) and a reference server
# from Python's standard library, in interleaved rounds; then Quorvane's
# start-up time and idle memory.
# Usage: bench/http.sh [seconds per run] [rounds]   (installs wrk and nginx
# when missing; builds Release first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
rounds=${2:-3}

source bench/common.sh
need_bench_tools
nginx=$(command -v nginx || echo /usr/sbin/nginx)
build_release quorvane

# An installed copy, so that its web folder can hold the benchmark's files.
prefix=$home/prefix
web=$prefix/share/quorvane/web
mkdir -p "$prefix/bin" "$web" "$home/Downloads/Quorvane"
cp build/release/quorvane "$prefix/bin/"
cp -R web/. "$web/"
head -c 15360 /dev/urandom | base64 -w 76 | head -c 20480 > "$web/asset-20k.js"
chmod -R a+rX "$home"  # nginx's workers may run as another user

q_port=$(free_port)
HOME=$home "$prefix/bin/quorvane" --port "$q_port" --no-open >/dev/null &
q_pid=$!
p_port=$(free_port)
$python bench/reference_server.py "$p_port" "$home/Downloads/Quorvane" "$web" 2>/dev/null &
p_pid=$!

n_port=$(free_port)
health=$($python -c 'import json,sys; print(json.dumps({"status": "ok", "downloadDirectory": sys.argv[1]}, ensure_ascii=False))' \
  "$home/Downloads/Quorvane")
csp="default-src 'self'; img-src 'self' https://*.ytimg.com https://*.ggpht.com data:; script-src 'self'; style-src 'self'; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'"
mkdir -p "$home/nginx"
cat > "$home/nginx/nginx.conf" <<CONF
$( ((EUID == 0)) && echo "user root root;" )
worker_processes auto;
pid $home/nginx/nginx.pid;
error_log $home/nginx/error.log;
events { worker_connections 1024; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  sendfile on;
  tcp_nopush on;
  server_tokens off;
  client_body_temp_path $home/nginx/body;
  proxy_temp_path $home/nginx/proxy;
  fastcgi_temp_path $home/nginx/fastcgi;
  uwsgi_temp_path $home/nginx/uwsgi;
  scgi_temp_path $home/nginx/scgi;
  server {
    listen 127.0.0.1:$n_port;
    root $web;
    add_header X-Content-Type-Options nosniff;
    add_header Referrer-Policy no-referrer;
    add_header Permissions-Policy "camera=(), microphone=(), geolocation=()";
    add_header Content-Security-Policy "$csp";
    add_header Cache-Control no-store;
    location = /api/health {
      default_type "application/json; charset=utf-8";
      return 200 '$health';
    }
  }
}
CONF
"$nginx" -p "$home/nginx" -c "$home/nginx/nginx.conf" -g 'daemon off;' 2>"$home/nginx/stderr" &
n_pid=$!

for port in "$q_port" "$p_port" "$n_port"; do wait_for "$port"; done
$python bench/http_compare.py "$seconds" "$rounds" "python=$p_port=$p_pid" "nginx=$n_port=$n_pid" \
  "quorvane=$q_port=$q_pid"
kill "$q_pid" "$p_pid" "$n_pid" 2>/dev/null || true
wait 2>/dev/null || true

$python bench/first_answer.py build/release/quorvane "$home" "$(free_port)" 10
