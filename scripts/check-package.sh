#!/usr/bin/env bash
# Checks the library as another CMake project uses it: installs it into a
# temporary prefix (static, then shared libraries), builds examples/ against
# each with the compiler's default C++ standard and warnings as errors, and runs
# the example against the test sidecar and against a port where nothing
# listens; then builds the same example with the source tree added through
# add_subdirectory. Needs the test sidecar built in build/ (scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

src=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
consumer_flags="-Wall -Wextra -Werror"

cmake --build build -j "$jobs" --target zorv-test-sidecar

# run_example <program>: the record round trip, then a sidecar that cannot be
# reached, which the example tells apart by its status code (exit status 3).
run_example() {
  local program=$1 status=0
  bash scripts/with-sidecar.sh "$program" | grep -qx 'read back order_7: {"id":7,"item":"green tea","quantity":2}'
  # Port 1 on loopback: nothing listens there.
  ZORV_GRPC_PORT=1 "$program" >/dev/null 2>&1 || status=$?
  if [[ $status -ne 3 ]]; then
    echo "check-package: $program gave status $status without a sidecar, not 3" >&2
    exit 1
  fi
}

for kind in static shared; do
  shared=OFF
  [[ $kind == shared ]] && shared=ON
  cmake -S . -B "$work/$kind" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared
  cmake --build "$work/$kind" -j "$jobs"
  cmake --install "$work/$kind" --prefix "$work/$kind-prefix"
  cmake -S examples -B "$work/$kind-example" -DCMAKE_PREFIX_PATH="$work/$kind-prefix" \
    -DCMAKE_CXX_FLAGS="$consumer_flags"
  cmake --build "$work/$kind-example" -j "$jobs"
  run_example "$work/$kind-example/order-record"
done

# The same target through add_subdirectory, where tests, demo and install
# rules are off by default.
mkdir -p "$work/subproject"
cat >"$work/subproject/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(subproject LANGUAGES CXX)
add_subdirectory("$src" zorv)
add_executable(order-record "$src/examples/order_record.cc")
target_link_libraries(order-record PRIVATE zorv::client)
CMAKE
cmake -S "$work/subproject" -B "$work/subproject/build" -DCMAKE_CXX_FLAGS="$consumer_flags"
cmake --build "$work/subproject/build" -j "$jobs"
run_example "$work/subproject/build/order-record"
echo "check-package: the installed package and add_subdirectory both work"
