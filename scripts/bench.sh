#!/usr/bin/env bash
# Builds the benchmark (optimised, in build-bench/), starts its server on a free
# loopback port, runs the benchmark against it and stops the server. Where
# taskset exists and there are at least four CPUs, the benchmark runs on the
# first half of the CPUs this shell may use and the server on the rest.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZORV_WERROR=ON -DZORV_SANITIZE= \
  -DZORV_BUILD_BENCH=ON -DZORV_BUILD_TESTS=OFF -DZORV_BUILD_DEMO=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target zorv-bench zorv-bench-server

# The CPUs allowed to this shell, one a line, from a list such as "0-3,8,10-11".
allowed_cpus() {
  local list range
  list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  IFS=, read -ra ranges <<<"$list"
  for range in "${ranges[@]}"; do
    seq "${range%-*}" "${range#*-}"
  done
}

mapfile -t cpus < <(allowed_cpus)
client_pin=()
server_pin=()
if command -v taskset >/dev/null && ((${#cpus[@]} >= 4)); then
  half=$((${#cpus[@]} / 2))
  client_pin=(taskset -c "$(IFS=,; echo "${cpus[*]:0:half}")")
  server_pin=(taskset -c "$(IFS=,; echo "${cpus[*]:half}")")
fi

server_log=$(mktemp)
"${server_pin[@]}" build-bench/bench/zorv-bench-server >"$server_log" &
server_pid=$!

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  rm -f "$server_log"
}
trap stop_server EXIT

# The first line reads "bench server listening on 127.0.0.1:<port>".
port=""
for _ in $(seq 300); do
  if [[ $(head -n 1 "$server_log") =~ listening\ on\ 127\.0\.0\.1:([0-9]+)$ ]]; then
    port=${BASH_REMATCH[1]}
    break
  fi
  if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if [[ -z $port ]]; then
  echo "bench: the bench server did not start" >&2
  exit 1
fi

"${client_pin[@]}" build-bench/bench/zorv-bench "$port"
