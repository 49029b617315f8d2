#!/usr/bin/env bash
# The receive path of an upload beside the disk it lands on: posts a multipart body with a file of
# MiB mebibytes (default 50) to the release build of cubbetd on loopback, and has dd write the same
# bytes to the same file system with conv=fsync. Prints the HTTP status, the wall times (median of
# RUNS, default 3), the upload's speed as a share of dd's, and the server's peak resident memory
# (VmHWM) before and after; fails unless every upload was stored with exactly the file's bytes.
#   bench/upload.sh [MiB]        BENCH_DIR picks the file system (default: the temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-50}
runs=${RUNS:-3}
command -v dd >/dev/null || { echo "bench needs dd (apt-get install coreutils)"; exit 1; }
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/cubbet-bench-XXXXXX")
. bench/site.sh
trap bench_cleanup EXIT
# Cubbet 1 keeps every upload of the runs and still has room after the last (MaxSize counts MB of
# 1048576 bytes), and the site's limits let its owner set that much.
max_size=$((runs * mib + 1))
bench_site "$(printf 'MaxFiles=%d\r\nMaxSize=%d\r\n' "$runs" "$max_size")" "$max_size"

# The body of the send-file form, with a browser's boundary: 27 hyphens and hexadecimal digits.
boundary=---------------------------7e81a2f3c4d5b6
data=$work/data
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$data"
body=$work/body
field() { printf -- '--%s\r\nContent-Disposition: form-data; name="%s"\r\n\r\n%s\r\n' "$boundary" "$1" "$2"; }
{
  field Session "$session"
  field CubbetNo 1
  field Title 'bench upload'
  field Name bench
  field EMail bench@example.jp
  printf -- '--%s\r\nContent-Disposition: form-data; name="FName"; filename="C:\\bench\\data.bin"\r\n' "$boundary"
  printf 'Content-Type: application/octet-stream\r\n\r\n'
  cat "$data"
  printf -- '\r\n--%s--\r\n' "$boundary"
} > "$body"
bytes=$(stat -c %s "$body")

upload() {
  curl -sS -o "$work/answer.html" -w '%{http_code}' -H 'Expect:' -X POST \
    -H "Content-Type: multipart/form-data; boundary=$boundary" -T "$body" "$base/PutFile" > "$work/status"
}
write_with_dd() {
  rm -f "$site/dd.out"
  dd if="$body" of="$site/dd.out" bs=1M conv=fsync status=none
}

idle=$(hwm)
upload_times=() dd_times=()
for _ in $(seq "$runs"); do
  upload_times+=("$(seconds upload)")
  dd_times+=("$(seconds write_with_dd)")
done
peak=$(hwm)
status=$(cat "$work/status")
rm -f "$site/dd.out"

upload_time=$(printf '%s\n' "${upload_times[@]}" | median)
dd_time=$(printf '%s\n' "${dd_times[@]}" | median)
echo "body: $bytes bytes (a file of $mib MiB), $runs runs, on $(df --output=fstype "$work" | tail -1 | tr -d ' ')"
echo "HTTP status of /PutFile: $status"
echo "upload wall time: ${upload_times[*]} s, median $upload_time s"
echo "dd conv=fsync:    ${dd_times[*]} s, median $dd_time s"
awk -v u="$upload_time" -v d="$dd_time" -v b="$bytes" 'BEGIN {
  printf "upload %.0f MiB/s, dd %.0f MiB/s: the upload runs at %.2f of dd (goal: at least 0.7)\n",
         b / u / 1048576, b / d / 1048576, d / u }'
awk -v i="$idle" -v p="$peak" 'BEGIN {
  printf "server VmHWM: %.1f MiB idle, %.1f MiB after the uploads: %.1f MiB above idle (goal: under 16)\n",
         i / 1024, p / 1024, (p - i) / 1024 }'
case $status in
  2??) ;;
  *) echo "the upload was not received whole: see the answer above"; exit 1 ;;
esac
# Run n stored content n of cubbet 1 under the client's file name.
for n in $(seq "$runs"); do
  stored=$site/Cubbet_Data/_1_/${n}_data.bin
  cmp -s "$data" "$stored" || { echo "upload $n was not stored with exactly the file's bytes in $stored"; exit 1; }
done
echo "stored: each of the $runs uploads, byte for byte"
