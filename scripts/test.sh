#!/usr/bin/env bash
# Sets up the dependencies, builds everything with AddressSanitizer + UndefinedBehaviorSanitizer
# (optimised, with debug information) in build/asan, builds the Debug configuration in
# build/debug (compiled and linked only) and runs all tests of the first. CTest's summary is the
# last thing printed; the exit status is non-zero when anything failed.
#
# scripts/test.sh --threads instead builds the video and host tests with ThreadSanitizer in
# build/tsan and runs them (the tests labelled "threaded": the row pool, the bands, the skies,
# the picture paths and output, the frame loop, the saves); any race it reports fails its test.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${GRALBEX_JOBS:-$(nproc)}
case "${1:-}" in
"") THREADS=0 ;;
--threads) THREADS=1 ;;
*) echo "test: unknown argument $1 (scripts/test.sh [--threads])" >&2; exit 2 ;;
esac

PREFIX=$("$ROOT/scripts/setup.sh" | tail -n1)

# Configures and builds one configuration: build FOLDER NAME CMAKE-OPTIONS... [-- TARGETS...]
build() {
    local folder=$1 name=$2
    shift 2
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ $# -eq 0 ] || { shift; targets=("$@"); }
    cmake -S "$ROOT" -B "$folder" -G Ninja -DGRALBEX_TESTS=ON -DGRALBEX_BENCH=OFF \
        -DGRALBEX_DEPS_PREFIX="$PREFIX" "${options[@]}" >&2 ||
        { echo "test: configuring the $name build failed (see above)" >&2; exit 1; }
    ninja -C "$folder" -j "$JOBS" "${targets[@]}" >&2 ||
        { echo "test: the $name build failed (see above)" >&2; exit 1; }
}
if [ "$THREADS" = 1 ]; then
    BUILD="$ROOT/build/tsan"
    # host_tests brings the program, which its end-to-end tests run.
    build "$BUILD" thread-sanitizer -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRALBEX_TSAN=ON \
        -- board_video_tests host_tests
    CTEST_SELECTION=(-L threaded)
else
    BUILD="$ROOT/build/asan"
    build "$BUILD" sanitizer -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRALBEX_SANITIZE=ON
    # The Debug configuration (unoptimised, no sanitizers) has to compile and link as well;
    # its tests are not run.
    build "$ROOT/build/debug" Debug -DCMAKE_BUILD_TYPE=Debug
    CTEST_SELECTION=()
fi

# Tests never touch the real home folder and need no display or sound device.
TEST_HOME=$(mktemp -d "${TMPDIR:-/tmp}/gralbex-test-home.XXXXXX")
trap 'rm -rf "$TEST_HOME"' EXIT
export HOME="$TEST_HOME" XDG_CONFIG_HOME="$TEST_HOME/.config" XDG_DATA_HOME="$TEST_HOME/.local/share"
export SDL_VIDEO_DRIVER=offscreen SDL_AUDIO_DRIVER=dummy SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1}

# CTest lists skipped or failed tests after its summary line; repeat the summary so that it
# is the last line printed.
cd "$BUILD"
status=0
ctest --output-on-failure -j "$JOBS" "${CTEST_SELECTION[@]}" | tee "$TEST_HOME/ctest.log" ||
    status=$?
summary=$(grep -E '^[0-9]+% tests passed' "$TEST_HOME/ctest.log" | tail -n1 || true)
after=$(sed -n '/^[0-9]*% tests passed/,$p' "$TEST_HOME/ctest.log" | tail -n +2 |
        grep -v -E '^[[:space:]]*$|^Total Test time' || true)
if [ -n "$summary" ] && [ -n "$after" ]; then
    echo "$summary"
fi
exit $status
