#!/usr/bin/env bash
# Installs what is missing, makes a release build, installs it under
# build/install and starts Portsmith with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
portsmith_ensure_packages

build=build/release
prefix="$PWD/build/install"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF \
  -DPORTSMITH_BENCHMARKS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cmake --install "$build" >/dev/null

if [ -x "$prefix/bin/portsmith" ]; then
  exec "$prefix/bin/portsmith" "$@"
fi
echo "The build produced no portsmith program yet; installed:" >&2
find "$prefix" -type f >&2
exit 1
