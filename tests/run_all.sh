#!/usr/bin/env bash
# Every test the project has, each build in turn; stops at the first that fails.
#   ci       g++ with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors
#   clang    clang++ release build with the benchmarks built and each fuzzer run for a minute
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset ci
cmake --workflow --preset clang
