#!/usr/bin/env bash
# Installs what the project needs, builds the Debug preset (AddressSanitizer
# and UBSan) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset debug
cmake --build --preset debug
ctest --preset debug --parallel "$(nproc)"
