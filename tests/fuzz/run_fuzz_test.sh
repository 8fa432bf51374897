#!/usr/bin/env bash
# Runs one fuzz target for a fixed time on a copy of its seed corpus, so that
# the inputs it adds never land in the source tree. A finding (crash, broken
# check, sanitizer report, leak, time-out) fails the test; its input is kept
# in the findings directory.
# Usage: run_fuzz_test.sh TARGET CORPUS SECONDS FINDINGS_DIR
set -euo pipefail
target=$1 corpus=$2 seconds=$3 findings=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$corpus/." "$work/"
mkdir -p "$findings"
name=$(basename "$target")

status=0
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/$name-" "$work" || status=$?
if [ "$status" -ne 0 ]; then
  echo "$name: finding, input kept as:" "$findings/$name"-* >&2
fi
exit "$status"
