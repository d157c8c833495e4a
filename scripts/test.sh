#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (warnings are errors,
# AddressSanitizer and UndefinedBehaviorSanitizer on) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
portsmith_ensure_packages

build=build/test
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=Debug \
  -DBUILD_TESTING=ON \
  -DPORTSMITH_WERROR=ON \
  -DPORTSMITH_SANITIZE=ON
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
