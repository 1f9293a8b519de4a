#!/usr/bin/env bash
# Checks the library as other projects use it, building all it needs in a
# temporary folder: installs it static (beside the test sidecar) and shared (as
# a packager builds it: build type None, dpkg-buildflags, no tests); against
# each, builds examples/ with CMake (the compiler's default C++ standard,
# warnings as errors) and with pkg-config, and runs it against the test sidecar
# and against a port where nothing listens; builds a program that links the
# library and refers to nothing of it, which must find all three schema files
# registered; then builds the example with the source tree added through
# FetchContent, exporting a target of its own that links zorv::client.
set -euo pipefail
cd "$(dirname "$0")/.."

src=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
consumer_flags="-Wall -Wextra -Werror"
library_only=(-DZORV_BUILD_DEMO=OFF -DZORV_BUILD_BENCH=OFF -DZORV_WERROR=ON)

fail() {
  echo "check-package: $*" >&2
  exit 1
}

# run_example <program>: the record round trip, then a sidecar that cannot be
# reached, which the example tells apart by its status code (exit status 3).
run_example() {
  local program=$1 status=0
  bash scripts/with-sidecar.sh "$program" | grep -qx 'read back order_7: {"id":7,"item":"green tea","quantity":2}'
  # Port 1 on loopback: nothing listens there.
  ZORV_GRPC_PORT=1 "$program" >/dev/null 2>&1 || status=$?
  [[ $status -eq 3 ]] || fail "$program gave status $status without a sidecar, not 3"
}

# run_linked_only <program>: its version line and all three files registered.
run_linked_only() {
  local program=$1 version=$2
  diff - <("$program") <<EOF || fail "$program: not the version or not every file registered"
zorv $version
zorv/proto/common/v1/common.proto: registered
zorv/proto/runtime/v1/appcallback.proto: registered
zorv/proto/runtime/v1/zorv.proto: registered
EOF
}

# A program that links the library and refers to nothing of it.
mkdir -p "$work/linked-only"
cat >"$work/linked-only/linked_only.cc" <<'CPP'
#include <google/protobuf/descriptor.h>

#include <iostream>

#include <zorv/version.h>

int main() {
  std::cout << "zorv " << ZORV_VERSION << '\n';
  int missing = 0;
  for (const char* path :
       {"zorv/proto/common/v1/common.proto", "zorv/proto/runtime/v1/appcallback.proto",
        "zorv/proto/runtime/v1/zorv.proto"}) {
    const bool found =
        google::protobuf::DescriptorPool::generated_pool()->FindFileByName(path) != nullptr;
    std::cout << path << (found ? ": registered" : ": not registered") << '\n';
    if (!found) ++missing;
  }
  return missing;
}
CPP
cat >"$work/linked-only/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(linked_only LANGUAGES CXX)
find_package(zorv 0.1 CONFIG REQUIRED COMPONENTS client)
add_executable(linked-only linked_only.cc)
target_link_libraries(linked-only PRIVATE zorv::client)
CMAKE

# Static, with the test sidecar that the examples run against.
cmake -S . -B "$work/static" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "${library_only[@]}"
cmake --build "$work/static" -j "$jobs" --target zorv_client zorv-test-sidecar
export ZORV_TEST_SIDECAR=$work/static/tests/sidecar/zorv-test-sidecar

# Shared, as a packager builds it.
(
  # debhelper adds CPPFLAGS to the compiler flags.
  export CXXFLAGS LDFLAGS
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
  cmake -S . -B "$work/shared" -DCMAKE_BUILD_TYPE=None -DBUILD_SHARED_LIBS=ON \
    -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON "${library_only[@]}"
)
cmake --build "$work/shared" -j "$jobs"
[[ ! -e $work/shared/tests ]] || fail "BUILD_TESTING=OFF still configured the tests"

for kind in static shared; do
  prefix=$work/$kind-prefix
  cmake --install "$work/$kind" --prefix "$prefix"
  version=$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --modversion zorv)

  cmake -S examples -B "$work/$kind-example" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="$consumer_flags"
  cmake --build "$work/$kind-example" -j "$jobs"
  run_example "$work/$kind-example/order-record"

  cmake -S "$work/linked-only" -B "$work/$kind-linked-only" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="$consumer_flags"
  cmake --build "$work/$kind-linked-only" -j "$jobs"
  run_linked_only "$work/$kind-linked-only/linked-only" "$version"

  # pkg-config, --static for static libraries; shared ones are found by path.
  pc_static=()
  [[ $kind == static ]] && pc_static=(--static)
  read -ra pc_flags < <(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config "${pc_static[@]}" --cflags --libs zorv)
  for program in examples/order_record.cc "$work/linked-only/linked_only.cc"; do
    # shellcheck disable=SC2086
    g++ -std=c++23 $consumer_flags "$program" "${pc_flags[@]}" -o "$work/$kind-pc-$(basename "$program" .cc)"
  done
  export LD_LIBRARY_PATH=$prefix/lib
  run_example "$work/$kind-pc-order_record"
  run_linked_only "$work/$kind-pc-linked_only" "$version"
  unset LD_LIBRARY_PATH
done

# A component that the package lacks is named in the message.
mkdir -p "$work/no-component"
cat >"$work/no-component/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(no_component LANGUAGES CXX)
find_package(zorv 0.1 CONFIG REQUIRED COMPONENTS client server)
CMAKE
if cmake -S "$work/no-component" -B "$work/no-component/build" \
  -DCMAKE_PREFIX_PATH="$work/shared-prefix" >"$work/no-component.log" 2>&1; then
  fail "COMPONENTS server was found"
fi
grep -q 'zorv has no component server' "$work/no-component.log" ||
  fail "no message names the missing component: $(cat "$work/no-component.log")"

# The source tree through FetchContent, where tests, demo and bench are off by
# default; ZORV_INSTALL lets a target that links zorv::client be exported.
mkdir -p "$work/subproject"
cat >"$work/subproject/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(subproject LANGUAGES CXX)
include(FetchContent)
FetchContent_Declare(zorv SOURCE_DIR "$src")
FetchContent_MakeAvailable(zorv)
add_executable(order-record "$src/examples/order_record.cc")
target_link_libraries(order-record PRIVATE zorv::client)
add_library(orders INTERFACE)
target_link_libraries(orders INTERFACE zorv::client)
install(TARGETS order-record orders EXPORT subprojectTargets)
install(EXPORT subprojectTargets NAMESPACE subproject:: DESTINATION lib/cmake/subproject)
CMAKE
cmake -S "$work/subproject" -B "$work/subproject/build" -DCMAKE_CXX_FLAGS="$consumer_flags" \
  -DZORV_INSTALL=ON
cmake --build "$work/subproject/build" -j "$jobs"
cmake --install "$work/subproject/build" --prefix "$work/subproject-prefix"
run_example "$work/subproject/build/order-record"
echo "check-package: the installed packages, pkg-config and FetchContent all work"
