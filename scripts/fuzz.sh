#!/usr/bin/env bash
# A long fuzzing campaign: builds the fuzz preset, then runs each target in
# turn with parallel workers on its own growing corpus (build/fuzz/campaign/
# TARGET/corpus, started from tests/fuzz/corpus/TARGET), and prints the
# executions, time and findings of every target. Findings (the inputs that
# failed) are kept in build/fuzz/campaign/TARGET/findings.
#
# Usage: scripts/fuzz.sh [--time SECONDS | --runs COUNT] [--workers N] [TARGET...]
#   --time SECONDS  how long each target runs (default 300)
#   --runs COUNT    instead: about this many executions per target, shared by the workers
#   --workers N     parallel fuzzing processes per target (default: all cores)
#   TARGET          fuzz_front_end fuzz_number_parse fuzz_servo fuzz_sim_settings fuzz_station
#                   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=300
runs=
workers=$(nproc 2>/dev/null || echo 2)
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --time) seconds=$2; runs=; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_front_end fuzz_number_parse fuzz_servo fuzz_sim_settings fuzz_station)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$workers" >/dev/null

root=$PWD
if [ -n "$runs" ]; then
  limit=(-runs=$(( (runs + workers - 1) / workers )))
  echo "== ${targets[*]}: about $runs executions each, $workers workers"
else
  limit=(-max_total_time="$seconds")
  echo "== ${targets[*]}: $seconds s each, $workers workers"
fi

printf '%-20s %14s %8s %10s %9s\n' target executions seconds exec/s findings
total_findings=0
for target in "${targets[@]}"; do
  binary=$root/build/fuzz/tests/fuzz/$target
  [ -x "$binary" ] || { echo "no such fuzz target: $target" >&2; exit 2; }
  campaign=$root/build/fuzz/campaign/$target
  mkdir -p "$campaign/corpus" "$campaign/findings"
  rm -rf "$campaign/logs"
  mkdir -p "$campaign/logs"
  cp -n "$root/tests/fuzz/corpus/$target/"* "$campaign/corpus/"
  before=$(find "$campaign/findings" -type f | wc -l)

  start=$(date +%s)
  # -jobs: each worker is a process of its own writing fuzz-N.log in the
  # current directory; they share the corpus directory.
  (cd "$campaign/logs" &&
    "$binary" -jobs="$workers" -workers="$workers" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$campaign/findings/" "$campaign/corpus" >/dev/null 2>&1) || true
  elapsed=$(( $(date +%s) - start ))

  executions=$(cat "$campaign"/logs/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
    awk '{ sum += $1 } END { print sum + 0 }')
  findings=$(( $(find "$campaign/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l) ))
  new_findings=$(( findings - before ))
  total_findings=$(( total_findings + new_findings ))
  printf '%-20s %14s %8s %10s %9s\n' "$target" "$executions" "$elapsed" \
    "$(( executions / (elapsed > 0 ? elapsed : 1) ))" "$new_findings"
  if [ "$new_findings" -gt 0 ]; then
    grep -h -m1 -E 'fuzz check failed|ERROR: (Address|Undefined|Leak)Sanitizer|runtime error|ERROR: libFuzzer' \
      "$campaign"/logs/fuzz-*.log | sort | uniq -c | sed 's/^/    /'
    echo "    inputs: $campaign/findings/"
  fi
done
[ "$total_findings" -eq 0 ]
