#!/usr/bin/env bash
# Every test the project has, each build in turn; stops at the first that fails.
#   ci       g++ with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors
#   clang    clang++ release build with the benchmarks built and each fuzzer run for a minute
#   windows  texout.exe, texin.exe, texbatch.exe and texthumb.dll, cross-built with mingw-w64
#   wine     the process tests again on the Windows programs under wine, the dialog under Xvfb
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset ci
cmake --workflow --preset clang
cmake --workflow --preset windows
cmake --workflow --preset wine
