#!/usr/bin/env bash
# Installs what the project needs, builds the release preset and starts the
# viewer in the foreground.
# Without arguments it is a demo: the demo exchange (kestova_demo_exchange)
# listens on 127.0.0.1 port 2323 (any free port when that one is taken) and
# the viewer runs on $HOME/Kestova-demo, whose "Kestovac.INI" points the main
# port at it; the exchange stops when the viewer exits.
# With arguments they go to the viewer alone, as configured: a data folder
# (made and filled with the shipped tables when missing) and "/skip" as the
# first argument to run beside a viewer on the same folder.
# Without a display the viewer runs under a virtual X server (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
demo="$HOME/Kestova-demo"
if [ "$#" -eq 0 ]; then
  echo "Demo: the viewer on $demo with reports from the demo exchange on 127.0.0.1 (scripts/run.sh <folder> runs the viewer alone)"
fi
bash scripts/setup.sh
cmake --preset release
cmake --build --preset release
bin=build/release/bin
# Qt wants a private runtime folder; a root shell or a bare console has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi
viewer=("$bin/Kestova")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  viewer=(xvfb-run -a "$bin/Kestova")
fi
if [ "$#" -gt 0 ]; then
  exec "${viewer[@]}" "$@"
fi

# Starts the demo exchange on port $1 and waits until it listens: sets
# exchange (its process) and port, or fails when it could not listen.
log="$demo/demo-exchange.log"
exchange=
start_exchange() {
  "$bin/kestova_demo_exchange" "$1" >"$log" 2>&1 &
  exchange=$!
  for _ in $(seq 100); do
    if line=$(grep -om1 'listening on 127\.0\.0\.1:[0-9]*' "$log"); then
      port=${line##*:}
      return 0
    fi
    kill -0 "$exchange" 2>/dev/null || break
    sleep 0.1
  done
  kill "$exchange" 2>/dev/null || true
  wait "$exchange" 2>/dev/null || true
  exchange=
  return 1
}

mkdir -p "$demo"
trap 'if [ -n "$exchange" ]; then kill "$exchange" 2>/dev/null || true; fi' EXIT
if ! start_exchange 2323 && ! start_exchange 0; then
  cat "$log" >&2
  exit 1
fi
echo "Demo exchange listening on 127.0.0.1:$port (its log: $log)"

# The main port: a TCP client of the demo exchange, without the exchange log-in.
ini="$demo/Kestovac.INI"
[ -f "$ini" ] || cp data/Kestovac.INI "$ini"
sed -i -e 's/^ComPort1=[^\r]*/ComPort1=COMA/I' -e 's/^IPAddress=[^\r]*/IPAddress=127.0.0.1/I' \
  -e "s/^IpPort=[^\r]*/IpPort=$port/I" -e 's/^D44ReportsViaIp=[^\r]*/D44ReportsViaIp=FALSE/I' "$ini"
"${viewer[@]}" "$demo"
