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
for tool in curl dd iconv; do
  command -v "$tool" >/dev/null || { echo "bench needs $tool (apt-get install $tool)"; exit 1; }
done
scripts/setup.sh >/dev/null  # builds build/cubbetd when anything changed
cubbetd=$PWD/build/cubbetd

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/cubbet-bench-XXXXXX")
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# An open site, whose cubbet 1 is claimed and configured by posting the forms a browser would. The
# cubbet keeps every upload of the runs and still has room after the last (MaxSize counts MB of
# 1048576 bytes), and the site's limits let its owner set that much.
site=$work/site
mkdir "$site"
max_files=$runs
max_size=$((runs * mib + 1))
printf '[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\nMaxFiles=%d\r\nMaxSize=%d\r\n' "$max_files" "$max_size" \
  > "$site/_Cubbet.ini"
"$cubbetd" --dir "$site" --listen 127.0.0.1:0 > "$work/server.out" 2>&1 &
server=$!
for _ in $(seq 50); do
  grep -q 'serving http://' "$work/server.out" && break
  sleep 0.1
done
base=$(grep -o 'http://[^ ]*' "$work/server.out" | head -1)cgi_cubbet.dll
[ "$base" != cgi_cubbet.dll ] || { cat "$work/server.out"; exit 1; }

post() {  # action, form
  curl -sS --fail-with-body -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "$2" "$base/$1" |
    iconv -f CP932 -t UTF-8
}
curl -sS --fail -o /dev/null "$base/Plaza"  # the first entry request opens the store
claimed=$(post Logon 'Mode=1&Session=&CubbetNo=1&CubbetPW=bench')
# The new owner's session is the one that the settings form carries.
session=$(sed -n '/ACTION="\.\/CubbetCfg"/,$p' <<<"$claimed" | grep -o 'NAME="Session" VALUE="[0-9]*"' |
          head -1 | grep -o '[0-9][0-9]*' || true)
[ -n "$session" ] || { echo "claiming cubbet 1 failed:"; echo "$claimed"; exit 1; }
configured=$(post CubbetCfg "Session=$session&CubbetNo=1&CubbetName=Bench&OwnerPW=%01%01%01%01%01&PublicPW=&EMail=bench%40example.jp&PublicF=0&ObjectF=0&MaxDays=10&MaxFiles=$max_files&MaxSize=$max_size")
grep -q 'の設定を更新しました' <<<"$configured" || { echo "configuring cubbet 1 failed:"; echo "$configured"; exit 1; }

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

hwm() { awk '/^VmHWM:/ { print $2 }' "/proc/$server/status"; }  # kB
seconds() {  # command...: its wall time
  local start=$EPOCHREALTIME
  "$@"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
upload() {
  curl -sS -o "$work/answer.html" -w '%{http_code}' -H 'Expect:' -X POST \
    -H "Content-Type: multipart/form-data; boundary=$boundary" -T "$body" "$base/PutFile" > "$work/status"
}
write_with_dd() {
  rm -f "$site/dd.out"
  dd if="$body" of="$site/dd.out" bs=1M conv=fsync status=none
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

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
  printf "upload %.0f MiB/s, dd %.0f MiB/s: the upload runs at %.2f of dd (goal: at least 0.5)\n",
         b / u / 1048576, b / d / 1048576, d / u }'
awk -v i="$idle" -v p="$peak" 'BEGIN {
  printf "server VmHWM: %.1f MiB idle, %.1f MiB after the uploads: %.1f MiB above idle (goal: under 16)\n",
         i / 1024, p / 1024, (p - i) / 1024 }'
case $status in
  2??|501) ;;
  *) echo "the upload was not received whole: see the answer above"; exit 1 ;;
esac
# Run n stored content n of cubbet 1 under the client's file name.
for n in $(seq "$runs"); do
  stored=$site/Cubbet_Data/_1_/${n}_data.bin
  cmp -s "$data" "$stored" || { echo "upload $n was not stored with exactly the file's bytes in $stored"; exit 1; }
done
echo "stored: each of the $runs uploads, byte for byte"
