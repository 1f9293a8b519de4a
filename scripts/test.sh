#!/usr/bin/env bash
# Builds the project and runs its tests with CTest.
#   scripts/test.sh                      plain build in build/
#   scripts/test.sh asan                 AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
#   scripts/test.sh tsan                 ThreadSanitizer in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-plain}
case "$flavour" in
  plain) dir=build; sanitize="" ;;
  asan) dir=build-asan; sanitize="address,undefined" ;;
  tsan) dir=build-tsan; sanitize="thread" ;;
  *) echo "usage: $0 [plain|asan|tsan]" >&2; exit 2 ;;
esac

jobs=$(nproc)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DZORV_WERROR=ON -DZORV_SANITIZE="$sanitize"
cmake --build "$dir" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 suppressions=$PWD/tests/tsan.supp}
ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
