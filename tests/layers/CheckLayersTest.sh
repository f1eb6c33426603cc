#!/usr/bin/env bash
# The layer check passes on a tree whose includes point down (the call-out
# may use viewing) and names every upward include of core/ and service/ and
# every include between subsystems but that one.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/core/store "$tree"/service "$tree"/callout "$tree"/viewing "$tree"/analysis
echo '#include "platform/Clock.h"' >"$tree/core/store/Fine.cpp"
echo '#include "core/store/ReportSink.h"' >"$tree/callout/Fine.h"
echo '#include "viewing/WindowMessages.h"' >"$tree/callout/Fine.cpp"
bash "$check" "$tree" >/dev/null

echo '#include "callout/CallOutServices.h"' >"$tree/core/store/Up.cpp"
echo '  #  include <viewing/ServerState.h>' >"$tree/service/Up.h"
echo '#include "callout/CallOutServices.h"' >"$tree/viewing/Across.cpp"
echo '#include "viewing/ViewState.h"' >"$tree/analysis/Across.h"
echo '#include "analysis/KpiValues.h"' >"$tree/callout/Across.cpp"
if out=$(bash "$check" "$tree" 2>&1); then
  echo "upward includes passed the check" >&2
  exit 1
fi
grep -q "core/store/Up.cpp:1:" <<<"$out"
grep -q "service/Up.h:1:" <<<"$out"
grep -q "viewing/Across.cpp:1:" <<<"$out"
grep -q "analysis/Across.h:1:" <<<"$out"
grep -q "callout/Across.cpp:1:" <<<"$out"
if grep -q "callout/Fine.cpp" <<<"$out"; then
  echo "the call-out's use of viewing was refused" >&2
  exit 1
fi
echo "upward includes are caught"
