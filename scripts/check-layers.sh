#!/usr/bin/env bash
# Dependencies run one way: platform <- core <- viewing, callout, analysis
# <- viewer <- apps; of the subsystems only callout uses viewing (its
# window-message queue); the collector (service) uses core only; the fake
# exchange, a stand-in for the exchanges, uses platform only. Fails, naming
# the lines, when a file includes a header of a layer above its own.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# folder, then the folders its files must not include from
rules=(
  "platform core viewing callout analysis viewer service apps"
  "core viewing callout analysis viewer service apps"
  "service viewing callout analysis viewer apps"
  "viewing callout analysis viewer service apps"
  "callout analysis viewer service apps"
  "analysis viewing callout viewer service apps"
  "viewer service apps"
  "fakeexchange core viewing callout analysis viewer service apps"
)

status=0
for rule in "${rules[@]}"; do
  read -r folder forbidden <<<"$rule"
  [ -d "$folder" ] || continue
  pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($(echo "$forbidden" | tr ' ' '|'))/"
  if found=$(grep -rnE --include='*.h' --include='*.cpp' "$pattern" "$folder"); then
    echo "$folder/ must not include from: $forbidden" >&2
    echo "$found" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
