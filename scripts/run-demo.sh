#!/usr/bin/env bash
# Builds the order state demo and the test sidecar, runs the demo against the
# sidecar on a free loopback port, and exits with the demo's status.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug
cmake --build build -j "$(nproc)" --target order-state-demo zorv-test-sidecar
exec bash scripts/with-sidecar.sh build/demo/order-state-demo
