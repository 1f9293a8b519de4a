#!/usr/bin/env bash
# Builds the order state demo and the test sidecar, starts the sidecar on a
# free loopback port, runs the demo against it, stops the sidecar, and exits
# with the demo's status.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug
cmake --build build -j "$(nproc)" --target order-state-demo zorv-test-sidecar

sidecar_log=$(mktemp)
build/tests/sidecar/zorv-test-sidecar 0 >"$sidecar_log" &
sidecar_pid=$!

stop_sidecar() {
  kill "$sidecar_pid" 2>/dev/null || true
  wait "$sidecar_pid" 2>/dev/null || true
  rm -f "$sidecar_log"
}
trap stop_sidecar EXIT

# The first line reads "test sidecar listening on 127.0.0.1:<port>".
port=""
for _ in $(seq 300); do
  if [[ $(head -n 1 "$sidecar_log") =~ listening\ on\ 127\.0\.0\.1:([0-9]+)$ ]]; then
    port=${BASH_REMATCH[1]}
    break
  fi
  if ! kill -0 "$sidecar_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [[ -z $port ]]; then
  echo "run-demo: the test sidecar did not start" >&2
  exit 1
fi

status=0
ZORV_GRPC_PORT=$port build/demo/order-state-demo || status=$?
exit "$status"
