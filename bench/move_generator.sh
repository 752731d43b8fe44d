#!/usr/bin/env bash
# Times the move generator through the console program's own diagnostics: "perft" counts the legal
# tree of the start position to the given depth, "perf" generates and makes moves four million
# times. Usage: bench/move_generator.sh [program] [depth]
set -euo pipefail
program=${1:-build/programs/talvek-single}
depth=${2:-5}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'perft %s\nperf\nquit\n' "$depth" |
  TALVEK_LOG_PATH="$work" TALVEK_BOOK_PATH="$work" TALVEK_RC_PATH="$work" TALVEK_TB_PATH="$work" "$program" |
  grep -E 'total moves=|generated'
