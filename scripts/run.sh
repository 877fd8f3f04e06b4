#!/usr/bin/env bash
# Sets up the dependencies, builds the Release program in build/release and starts it with
# the arguments given here (for example: scripts/run.sh --scale 3 --fullscreen).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD="$ROOT/build/release"
JOBS=${GRALBEX_JOBS:-$(nproc)}

PREFIX=$("$ROOT/scripts/setup.sh" | tail -n1)

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DGRALBEX_TESTS=OFF -DGRALBEX_BENCH=OFF -DGRALBEX_DEPS_PREFIX="$PREFIX" >&2 ||
    { echo "run: configuring the build failed (see above)" >&2; exit 1; }
ninja -C "$BUILD" -j "$JOBS" gralbex >&2 ||
    { echo "run: the build failed (see above)" >&2; exit 1; }

exec "$BUILD/gralbex" "$@"
