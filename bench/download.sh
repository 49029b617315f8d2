#!/usr/bin/env bash
# The send path of a download beside nginx serving the same bytes: stores a file of MiB mebibytes
# (default 50) in cubbet 1 of the release build of cubbetd on loopback, and has Debian's nginx
# (installed when missing) serve a copy of it with sendfile on, as an unprivileged process of its
# own with a temporary configuration on a free loopback port. The same curl fetches each RUNS times
# (default 9), in turn. Prints the wall times (median), cubbetd's throughput as a share of nginx's,
# and the server's peak resident memory (VmHWM) before and after the downloads.
#   bench/download.sh [MiB]      BENCH_DIR picks the file system (default: the temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-50}
runs=${RUNS:-9}

nginx=$(command -v nginx || echo /usr/sbin/nginx)
if [ ! -x "$nginx" ]; then
  # The package's own configuration and service are never used here.
  echo "Installing Debian's nginx"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends nginx
  nginx=/usr/sbin/nginx
fi

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/cubbet-bench-XXXXXX")
. bench/site.sh
nginx_pid=
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  bench_cleanup
}
trap cleanup EXIT
data=$work/data.bin
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$data"
bytes=$(stat -c %s "$data")
# The system's and the cubbet's MaxSize (in MB) and the largest upload make room for the file.
room=$((mib + 1))
bench_site "MaxSize=$room"$'\r\n' "$room" --max-body "$((room * 1024 * 1024))"
stored=$(curl -sS --fail -H 'Expect:' -F "Session=$session" -F CubbetNo=1 -F Title=bench -F Name=bench -F EMail= \
              -F "FName=@$data;filename=bench.bin" "$base/PutFile" | iconv -f CP932 -t UTF-8)
grep -q 'ファイルが送信されました' <<<"$stored" || { echo "storing the file failed:"; echo "$stored"; exit 1; }
# The link of the contents list.
cubbet_url="$base/bench.bin?Session=$session&CubbetNo=1&Content=1"

# nginx runs as the caller, or as nobody when the caller is root; it reads only its own folder.
ngx=$work/nginx
mkdir -p "$ngx/www" "$ngx/temp"
cp "$data" "$ngx/www/bench.bin"
unprivileged=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 711 "$work"
  chown -R nobody:nogroup "$ngx"
  unprivileged=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for _ in $(seq 20); do
  port=$((20000 + RANDOM % 40000))
  port_in_use "$port" && continue
  cat > "$ngx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $ngx/nginx.pid;
error_log $ngx/error.log;
events { worker_connections 16; }
http {
  access_log off;
  sendfile on;
  default_type application/octet-stream;
  client_body_temp_path $ngx/temp/body;
  proxy_temp_path $ngx/temp/proxy;
  fastcgi_temp_path $ngx/temp/fastcgi;
  uwsgi_temp_path $ngx/temp/uwsgi;
  scgi_temp_path $ngx/temp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $ngx/www;
  }
}
CONF
  "${unprivileged[@]}" "$nginx" -p "$ngx" -c "$ngx/nginx.conf" -e "$ngx/error.log" &
  nginx_pid=$!
  for _ in $(seq 50); do
    port_in_use "$port" && break
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$nginx_pid" 2>/dev/null && port_in_use "$port" && break
  kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  nginx_pid=
done
[ -n "$nginx_pid" ] || { echo "nginx did not start:"; cat "$ngx/error.log"; exit 1; }
nginx_url="http://127.0.0.1:$port/bench.bin"

fetch() {  # url, output: the status and the wall time that curl measured
  curl -sS -o "$2" -w '%{http_code} %{time_total}\n' "$1"
}
# Each server's answer once in full, which also brings both files into the page cache.
for url in "$cubbet_url" "$nginx_url"; do
  read -r status _ < <(fetch "$url" "$work/fetched")
  [ "$status" = 200 ] && cmp -s "$data" "$work/fetched" || { echo "$url did not answer with the file: $status"; exit 1; }
done
rm -f "$work/fetched"

# The peak so far (the upload's) is set back to what the server holds now.
reset=" (reset after the upload)"
echo 5 > "/proc/$server/clear_refs" 2>/dev/null || reset=" (after the upload: the kernel cannot reset it)"
idle=$(hwm)
cubbet_times=() nginx_times=()
for _ in $(seq "$runs"); do
  read -r status time < <(fetch "$cubbet_url" /dev/null)
  [ "$status" = 200 ] || { echo "cubbetd answered $status"; exit 1; }
  cubbet_times+=("$time")
  read -r status time < <(fetch "$nginx_url" /dev/null)
  [ "$status" = 200 ] || { echo "nginx answered $status"; exit 1; }
  nginx_times+=("$time")
done
peak=$(hwm)

cubbet_time=$(printf '%s\n' "${cubbet_times[@]}" | median)
nginx_time=$(printf '%s\n' "${nginx_times[@]}" | median)
echo "file: $bytes bytes ($mib MiB), $runs runs each, on $(df --output=fstype "$work" | tail -1 | tr -d ' ')"
echo "cubbetd: ${cubbet_times[*]} s, median $cubbet_time s"
echo "$("$nginx" -v 2>&1 | sed 's/^nginx version: //'): ${nginx_times[*]} s, median $nginx_time s"
awk -v c="$cubbet_time" -v n="$nginx_time" -v b="$bytes" 'BEGIN {
  printf "cubbetd %.0f MiB/s, nginx %.0f MiB/s: cubbetd runs at %.2f of nginx (goal: at least 0.7)\n",
         b / c / 1048576, b / n / 1048576, n / c }'
awk -v i="$idle" -v p="$peak" -v r="$reset" 'BEGIN {
  printf "server VmHWM: %.1f MiB idle%s, %.1f MiB after the downloads: %.1f MiB above idle (goal: under 8)\n",
         i / 1024, r, p / 1024, (p - i) / 1024 }'
