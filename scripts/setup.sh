#!/usr/bin/env bash
# Installs what the build needs from Debian's packages (only what is missing) and builds.
#   scripts/setup.sh          the server, in build/
#   scripts/setup.sh --test   also the test suite with AddressSanitizer and UBSan, in build-test/, and
#                             the server and the test suite compiled by clang, in build-clang/; both
#                             with warnings as errors; build-clang/ also gives scripts/check_tidy.sh its
#                             compile commands; the fuzzers of fuzz/, in build-fuzz/; and the test
#                             suite with ThreadSanitizer, in build-tsan/
#   scripts/setup.sh --bench  the server, in build/, and what bench/run drives it with
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake ninja-build pkg-config libmicrohttpd-dev libpugixml-dev libgtest-dev libgmock-dev)
if [ "${1:-}" = "--test" ]; then
  packages+=(chromium)  # the browser tests drive the pages in a real browser
  packages+=(fonts-ipafont-gothic)  # so that the browser tests' screenshots show the Japanese text
  packages+=(curl)      # uploads as curl sends them
  # Node drives Chromium through Playwright; a Node installed otherwise is used as it is.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
  packages+=(python3)   # the crash test kills and restarts the server from a script
  packages+=(python3-tuspy)  # a resumable upload as Debian's tus client sends it
  packages+=(nginx-light openssl)  # the test behind nginx with TLS (never as the package's service)
  packages+=(clang-format)  # the format check of the test command
  packages+=(clang)     # the code must build with both compilers
  packages+=(libclang-rt-dev)  # libFuzzer and clang's sanitizers, for the fuzzers of fuzz/
  packages+=(clang-tidy)  # scripts/check_tidy.sh
  packages+=(dpkg-dev file)  # cpack -G DEB finds the package's dependencies with dpkg-shlibdeps
  packages+=(systemd)   # systemd-analyze verifies the service units
fi
if [ "${1:-}" = "--bench" ]; then
  packages+=(wrk)          # the load of the rate figures
  packages+=(nginx-light)  # the peer that serves the same bytes (never as the package's service)
  packages+=(python3 curl)
  packages+=(strace)       # counts the start-up's fsyncs and renames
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

# Playwright as package-lock.json pins it, whenever node_modules is missing or older than the lock.
# Playwright drives the Chromium installed above and never downloads a browser of its own.
if [ "${1:-}" = "--test" ]; then
  browser=tests/browser
  if [ ! -f "$browser/node_modules/.package-lock.json" ] ||
     [ "$browser/package-lock.json" -nt "$browser/node_modules/.package-lock.json" ] ||
     [ "$browser/package.json" -nt "$browser/node_modules/.package-lock.json" ]; then
    (cd "$browser" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
  fi
fi

jobs=$(nproc)
configure() {  # build directory, cmake options...
  local dir=$1
  shift
  # Configured every time, so that an existing build directory takes up options added here.
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
}

configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${1:-}" = "--test" ]; then
  configure build-test -DCMAKE_BUILD_TYPE=Debug -DCUBBET_TESTS=ON -DCUBBET_SANITIZE=ON -DCUBBET_WERROR=ON
  # The same suite built by the second compiler: what clang warns about or refuses, GCC may accept.
  configure build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCUBBET_TESTS=ON -DCUBBET_WERROR=ON
  # The fuzzers of fuzz/, optimised as they run for long, with AddressSanitizer and UBSan.
  configure build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCUBBET_FUZZ=ON -DCUBBET_WERROR=ON
  # ThreadSanitizer cannot share a build with AddressSanitizer.
  configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DCUBBET_TESTS=ON -DCUBBET_TSAN=ON -DCUBBET_WERROR=ON
fi
