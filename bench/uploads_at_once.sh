#!/usr/bin/env bash
# The memory that many uploads at once take: COUNT clients (default 32) post the send-file form with
# a file of MiB mebibytes (default 100) at the same moment to the release build of cubbetd on
# loopback, all into cubbet 1 (which keeps only the newest content, so that the disk holds one or two
# of them). Prints the server's resident memory at idle, its peak above idle while the uploads run
# (VmHWM, reset first) and what it keeps above idle once they are done; fails unless every upload was
# stored. Each upload in progress takes its size in the spool and the file it is stored as in the
# cubbet's folder: the figure is skipped, with a line that says so, when the disk has less room.
#   bench/uploads_at_once.sh [COUNT] [MiB]    BENCH_DIR picks the file system (default: the temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-32}
mib=${2:-100}
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/cubbet-bench-XXXXXX")
. bench/site.sh
trap bench_cleanup EXIT

# The body, every spooled copy, two stored contents and a gibibyte to spare.
need_kib=$(((count + 3) * mib * 1024 + 1024 * 1024))
free_kib=$(df --output=avail -k "$work" | tail -1 | tr -d ' ')
if [ "$free_kib" -lt "$need_kib" ]; then
  echo "skipped: $count uploads of $mib MiB at once need $((need_kib / 1024)) MiB of disk, $((free_kib / 1024)) MiB are free"
  exit 0
fi

room=$((mib + 1))
bench_site "$(printf 'MaxFiles=1\r\nMaxSize=%d\r\n' "$room")" "$room" --max-body "$((room * 1024 * 1024))" \
  --connections-per-address "$((count + 1))"
boundary=---------------------------7e81a2f3c4d5b6
body=$work/body
field() { printf -- '--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n%s\r\n' "$boundary" "$1" "$2"; }
{
  field Session "$session"
  field CubbetNo 1
  field Title 'bench upload'
  field Name bench
  field EMail bench@example.jp
  printf -- '--%s\r\nContent-Disposition: form-data; name="FName"; filename="data.bin"\r\n' "$boundary"
  printf 'Content-Type: application/octet-stream\r\n\r\n'
  head -c "$((mib * 1024 * 1024))" /dev/urandom
  printf -- '\r\n--%s--\r\n' "$boundary"
} > "$body"

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$server/status"; }
idle=$(rss)
echo 5 > "/proc/$server/clear_refs" 2>/dev/null || echo "(the kernel cannot reset the peak: it counts from the start)"
start=$EPOCHREALTIME
pids=()
for n in $(seq "$count"); do
  curl -sS -o /dev/null -w '%{http_code}\n' --max-time 300 -H 'Expect:' -X POST \
    -H "Content-Type: multipart/form-data; boundary=$boundary" -T "$body" "$base/PutFile" > "$work/status.$n" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
peak=$(hwm)
sleep 1  # the threads of the connections end
after=$(rss)
stored=$(cat "$work"/status.* | grep -c '^200$' || true)

echo "$count uploads of $mib MiB at once: $stored answered 200, all done in $wall s"
awk -v i="$idle" -v p="$peak" -v a="$after" 'BEGIN {
  printf "server resident memory: %.1f MiB idle, peak %.1f MiB above idle (goal: under 64), %.1f MiB above idle after\n",
         i / 1024, (p - i) / 1024, (a - i) / 1024 }'
[ "$failed" -eq 0 ] && [ "$stored" -eq "$count" ] || { echo "not every upload was stored"; exit 1; }
