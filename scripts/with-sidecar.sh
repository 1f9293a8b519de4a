#!/usr/bin/env bash
# Starts the test sidecar on a free loopback port, runs the given command with
# ZORV_GRPC_PORT set to that port, stops the sidecar, and exits with the
# command's status.
#   scripts/with-sidecar.sh <command> [<argument>...]
# ZORV_TEST_SIDECAR names the sidecar program (default build/tests/sidecar/zorv-test-sidecar).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/loopback-server.sh
start_loopback_server "with-sidecar: the test sidecar" \
  "${ZORV_TEST_SIDECAR:-build/tests/sidecar/zorv-test-sidecar}" 0 || exit 1

status=0
ZORV_GRPC_PORT=$server_port "$@" || status=$?
exit "$status"
