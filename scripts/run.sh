#!/usr/bin/env bash
# Sets everything up and runs the server; options are passed to cubbetd (default: ./cubbet-site,
# http://127.0.0.1:8080/cubbet/).
set -euo pipefail
# Relative paths among the options keep meaning the caller's directory.
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
exec "$root/build/cubbetd" "$@"
