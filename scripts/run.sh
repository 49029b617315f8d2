#!/usr/bin/env bash
# Sets everything up and runs the server; options are passed to cubbetd. Unless they say where the
# site folder is (--dir) or how to find it (--server-config, --state-dir), it is ./cubbet-site,
# served at http://127.0.0.1:8080/cubbet/.
set -euo pipefail
# Relative paths among the options keep meaning the caller's directory.
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
site=(--dir cubbet-site)
for option in "$@"; do
  case $option in --dir | --server-config | --state-dir) site=() ;; esac
done
exec "$root/build/cubbetd" "${site[@]}" "$@"
