# What the bench scripts share, sourced by them: the release build of cubbetd on loopback over a
# fresh open site whose cubbet 1 is claimed and configured by posting the forms a browser would.
#   bench_site SETTINGS MAXSIZE [OPTION...]
#                                 starts it in $work/site with these extra lines of [_Cubbet_],
#                                 cubbet 1's MaxSize (MB) and cubbetd's options; sets server, base
#                                 and session
#   post ACTION FORM              posts a form; the page in UTF-8
#   hwm                           the server's peak resident memory (VmHWM) in kB
#   seconds COMMAND...            the command's wall time
#   median                        the median of the numbers on stdin
# The caller sets work (a fresh folder) and calls bench_cleanup on exit.

for tool in curl iconv; do
  command -v "$tool" >/dev/null || { echo "bench needs $tool (apt-get install $tool)"; exit 1; }
done
scripts/setup.sh >/dev/null  # builds build/cubbetd when anything changed
cubbetd=$PWD/build/cubbetd
server=

bench_cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}

post() {  # action, form
  curl -sS --fail-with-body -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "$2" "$base/$1" |
    iconv -f CP932 -t UTF-8
}

bench_site() {  # settings, MaxSize of cubbet 1, options...
  site=$work/site
  mkdir "$site"
  printf '[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\n%s' "$1" > "$site/_Cubbet.ini"
  "$cubbetd" --dir "$site" --listen 127.0.0.1:0 "${@:3}" > "$work/server.out" 2>&1 &
  server=$!
  for _ in $(seq 50); do
    grep -q 'serving http://' "$work/server.out" && break
    sleep 0.1
  done
  base=$(grep -o 'http://[^ ]*' "$work/server.out" | head -1)cgi_cubbet.dll
  [ "$base" != cgi_cubbet.dll ] || { cat "$work/server.out"; exit 1; }

  curl -sS --fail -o /dev/null "$base/Plaza"  # the first entry request opens the store
  local claimed configured
  claimed=$(post Logon 'Mode=1&Session=&CubbetNo=1&CubbetPW=bench')
  # The new owner's session is the one that the settings form carries.
  session=$(sed -n '/ACTION="\.\/CubbetCfg"/,$p' <<<"$claimed" | grep -o 'NAME="Session" VALUE="[0-9]*"' |
            head -1 | grep -o '[0-9][0-9]*' || true)
  [ -n "$session" ] || { echo "claiming cubbet 1 failed:"; echo "$claimed"; exit 1; }
  configured=$(post CubbetCfg "Session=$session&CubbetNo=1&CubbetName=Bench&OwnerPW=%01%01%01%01%01&PublicPW=&EMail=bench%40example.jp&PublicF=0&ObjectF=0&MaxDays=10&MaxFiles=50&MaxSize=$2")
  grep -q 'の設定を更新しました' <<<"$configured" || { echo "configuring cubbet 1 failed:"; echo "$configured"; exit 1; }
}

hwm() { awk '/^VmHWM:/ { print $2 }' "/proc/$server/status"; }
seconds() {
  local start=$EPOCHREALTIME
  "$@"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
