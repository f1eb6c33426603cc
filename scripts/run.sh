#!/usr/bin/env bash
# Installs what the project needs, builds the release preset and starts the
# viewer in the foreground. Arguments go to the viewer: a data folder (default
# $HOME/Kestova, made and filled with the shipped tables when missing) and
# "/skip" as the first argument to run beside a viewer on the same folder.
# Without a display the viewer runs under a virtual X server (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release
cmake --build --preset release
viewer=build/release/bin/Kestova
if [ "$#" -eq 0 ]; then
  set -- "$HOME/Kestova"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$viewer" "$@"
fi
exec "$viewer" "$@"
