#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every check: formatting, all tests, the unit tests
# again under AddressSanitizer and UBSan, and the fuzzers for a short bounded time. The Debian
# package is checked among all tests (label "package"): cpack on the dev build, lintian, and the
# program installed into a scratch root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

echo "== build (dev)"
scripts/build.sh

echo "== formatting"
cmake --build --preset dev --target format-check

echo "== unit tests under AddressSanitizer + UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan

if [ -f tests/fuzz/CMakeLists.txt ]; then
  echo "== fuzzers (bounded)"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  for f in build/fuzz/fuzz/*; do
    [ -x "$f" ] || continue
    corpus="tests/fuzz/corpus/$(basename "$f")"
    work=$(mktemp -d)
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    "$f" -max_total_time="${TUMBLEWICK_FUZZ_SECONDS:-30}" -rss_limit_mb=2048 "$work" >"$work.log" 2>&1 ||
      { tail -50 "$work.log"; exit 1; }
    echo "$(basename "$f"): $(grep -E '^Done|#[0-9]+.*DONE' "$work.log" | tail -1)"
  done
fi

echo "== all tests (dev)"
ctest --preset dev
