#!/usr/bin/env bash
# The layer check passes on a tree whose includes point down and names every
# upward include of core/ and service/.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/core/store "$tree"/service "$tree"/callout
echo '#include "platform/Clock.h"' >"$tree/core/store/Fine.cpp"
echo '#include "core/store/ReportSink.h"' >"$tree/callout/Fine.h"
bash "$check" "$tree" >/dev/null

echo '#include "callout/CallOutServices.h"' >"$tree/core/store/Up.cpp"
echo '  #  include <viewing/ServerState.h>' >"$tree/service/Up.h"
if out=$(bash "$check" "$tree" 2>&1); then
  echo "upward includes passed the check" >&2
  exit 1
fi
grep -q "core/store/Up.cpp:1:" <<<"$out"
grep -q "service/Up.h:1:" <<<"$out"
echo "upward includes are caught"
