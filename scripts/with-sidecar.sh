#!/usr/bin/env bash
# Starts the test sidecar on a free loopback port, runs the given command with
# ZORV_GRPC_PORT set to that port, stops the sidecar, and exits with the
# command's status.
#   scripts/with-sidecar.sh <command> [<argument>...]
# ZORV_TEST_SIDECAR names the sidecar program (default build/tests/sidecar/zorv-test-sidecar).
set -euo pipefail
cd "$(dirname "$0")/.."

sidecar=${ZORV_TEST_SIDECAR:-build/tests/sidecar/zorv-test-sidecar}
sidecar_log=$(mktemp)
"$sidecar" 0 >"$sidecar_log" &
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
  echo "with-sidecar: the test sidecar did not start" >&2
  exit 1
fi

status=0
ZORV_GRPC_PORT=$port "$@" || status=$?
exit "$status"
