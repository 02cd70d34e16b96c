#!/usr/bin/env bash
# Set up, build every program and test with AddressSanitizer and
# UndefinedBehaviorSanitizer, and run the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

build=${BUILD_DIR:-build-test}
jobs=$(nproc)
# Line tables are all the sanitizers need for their reports; full debug
# information would double the compile time of the test programs.
# clang compiles the unoptimised test programs about twice as fast as GCC
# and lld links the sanitizer runtimes faster: on a two-core machine the
# build is most of the run.
export CC=${CC:-clang} CXX=${CXX:-clang++}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
cmake --build "$build" -j "$jobs"

# Programs keep their tables until they exit, as their rules say: leaks at
# exit are not faults here, out-of-bounds accesses are.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 600

# The fuzzing harnesses, built with clang in a tree of their own, each run
# over its seeds and regression inputs for a few seconds: a harness that no
# longer builds or a reader that fails on an input it once passed fails CI.
cd "$root"
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz} scripts/fuzz.sh --smoke
