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
  local list range ranges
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

source scripts/loopback-server.sh
start_loopback_server "bench: the bench server" "${server_pin[@]}" \
  build-bench/bench/zorv-bench-server || exit 1

"${client_pin[@]}" build-bench/bench/zorv-bench "$server_port"
