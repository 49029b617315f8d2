#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (only what is missing) and builds.
#   scripts/setup.sh          the server, in build/
#   scripts/setup.sh --test   also the test suite with AddressSanitizer and UBSan, in build-test/
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config libmicrohttpd-dev libgtest-dev libgmock-dev)
if [ "${1:-}" = "--test" ]; then
  packages+=(chromium)  # the browser test reads the pages in a real browser
  packages+=(python3)   # the crash test kills and restarts the server from a script
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -q
  # Passed through env, since sudo drops the variables of its own environment.
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
configure() {  # build directory, cmake options...
  local dir=$1
  shift
  [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" --parallel "$jobs"
}

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${1:-}" = "--test" ]; then
  configure build-test -DCMAKE_BUILD_TYPE=Debug -DCUBBET_TESTS=ON -DCUBBET_SANITIZE=ON
fi
