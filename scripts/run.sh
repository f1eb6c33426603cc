#!/usr/bin/env bash
# Installs what the project needs, builds the release preset and starts the
# main job in the foreground.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release
cmake --build --preset release
# Until the viewer program lands, the runnable piece is the collector in the
# foreground, with its settings file "KestovacSC.INI" beside it (Ctrl-C stops it).
exec build/release/bin/KestovaService TEST "$@"
