#!/usr/bin/env bash
# Builds the project. (The order state demo and its run against the test
# sidecar come with the demo.)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug
cmake --build build -j "$(nproc)"
