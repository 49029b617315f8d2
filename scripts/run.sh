#!/usr/bin/env bash
# Sets everything up and runs the server; options are passed to cubbetd (default: ./cubbet-site,
# http://127.0.0.1:8080/cubbet/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec build/cubbetd "$@"
