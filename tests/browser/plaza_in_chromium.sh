#!/usr/bin/env bash
# The plaza as a real browser reads it: Chromium must decode the page as Shift_JIS and show its
# Japanese text. Usage: plaza_in_chromium.sh CUBBETD
set -euo pipefail
cubbetd=$1
chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || { echo "chromium is not installed"; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/site"
printf '[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\n' > "$work/site/_Cubbet.ini"
"$cubbetd" --dir "$work/site" --listen 127.0.0.1:0 > "$work/server.out" 2>&1 &
server=$!
for _ in $(seq 50); do
  grep -q 'serving http://' "$work/server.out" && break
  sleep 0.1
done
url=$(grep -o 'http://[^ ]*' "$work/server.out" | head -1)
[ -n "$url" ] || { cat "$work/server.out"; exit 1; }

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
# Chromium refuses to start as root with its sandbox on.
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
dom=$(timeout 60 "$chromium" "${flags[@]}" --dump-dom "${url}cgi_cubbet.dll/Plaza" 2>/dev/null)

status=0
for text in 'カベット番号 :' 'パスワード :' '未使用' '使用中' 'ボタンをクリックするか'; do
  if ! grep -qF "$text" <<<"$dom"; then
    echo "the page as Chromium shows it lacks: $text"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "Chromium shows the plaza's Japanese text"
exit "$status"
