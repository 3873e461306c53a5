#!/bin/sh
# Loop processing beside PmagPy in one run: the 1 000 synthetic specimens of
# loop_processing_bench processed by hysgraf's library on one core and by
# PmagPy's rockmag.process_hyst_loop, then the ratio of the times per
# specimen.
#
#   bench/loop_processing_peers.sh PMAGPY_TREE [-b BENCH] [-c CPU]
#
# PMAGPY_TREE is a checkout of github.com/PmagPy/PmagPy. -c pins both to one
# CPU (taskset). The loops go to a new directory under ${TMPDIR:-/tmp},
# removed at the end.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/build/release/bench/loop_processing_bench
[ $# -ge 1 ] || { echo "usage: bench/loop_processing_peers.sh PMAGPY_TREE [-b BENCH] [-c CPU]" >&2; exit 2; }
tree=$1
shift
pin=
while [ $# -gt 0 ]; do
    case $1 in
    -b) bench=$2; shift 2 ;;
    -c) pin="taskset -c $2"; shift 2 ;;
    *) echo "usage: bench/loop_processing_peers.sh PMAGPY_TREE [-b BENCH] [-c CPU]" >&2; exit 2 ;;
    esac
done
[ -x "$bench" ] || { echo "no benchmark at $bench (build it, or pass -b)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/hysgraf-loops.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bench" --write-loops "$work/loops"
ours=$($pin "$bench" --benchmark_filter='^oneCore$' --benchmark_format=json |
    /usr/bin/python3 -c 'import json, sys
d = json.load(sys.stdin)
print(d["benchmarks"][0]["per_specimen"])')
theirs=$($pin /usr/bin/python3 "$root/bench/loop_processing_pmagpy.py" "$work/loops" "$tree" |
    sed -n 's/.* \([0-9.]*\) ms per loop$/\1/p')
/usr/bin/python3 - "$ours" "$theirs" <<'EOF'
import sys
ours, theirs = float(sys.argv[1]), float(sys.argv[2]) / 1e3
print(f"hysgraf processLoop, one core: {ours * 1e3:.3f} ms per specimen (goal: at most 1 ms)")
print(f"PmagPy process_hyst_loop:      {theirs * 1e3:.3f} ms per specimen")
print(f"PmagPy / hysgraf:              {theirs / ours:.0f} (goal: at least 100)")
EOF
