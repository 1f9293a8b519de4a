#!/usr/bin/env bash
# Builds the order state demo and the test sidecar, starts the sidecar on a
# free loopback port, runs the demo against it, stops the sidecar, and exits
# with the demo's status.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug
cmake --build build -j "$(nproc)" --target order-state-demo zorv-test-sidecar

source scripts/loopback-server.sh
start_loopback_server "run-demo: the test sidecar" build/tests/sidecar/zorv-test-sidecar 0 || exit 1

status=0
ZORV_GRPC_PORT=$server_port build/demo/order-state-demo || status=$?
exit "$status"
