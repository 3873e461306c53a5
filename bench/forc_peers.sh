#!/bin/sh
# The whole program on MicroMag FORC files against PmagPy's forc.py, in the
# same rounds (bench/interleave.py).
#
#   bench/forc_peers.sh [-b BUILD] [-n RUNS]
#
# Files of 120 and 300 curves written by bench/forc_file (the specimen of
# forc_bench: two Gaussians, a reversible part, calibration points, drift
# and noise, 1 mT steps), each also in the header PmagPy reads. For each,
# in rounds of one run of every command (RUNS rounds, default 9):
#   grid        hysgraf --sf SF --forc-grid FILE: reading, preparing, the
#               distribution, the numbers on standard error and the CSV
#   svg, pdf    the same with -o x.svg, -o x.pdf (the PDF module loaded)
#   grid-1cpu   the grid run pinned to one CPU (taskset -c 0)
#   pmagpy      python3 bench/forc_pmagpy.py: a Python process that imports
#               forc.py (numpy, scipy, matplotlib) and runs its preparation
#               and LOESS at a span of SF steps once
#   pmagpy-csv  the same, writing its grid as CSV as the grid run does
#               (NumPy's savetxt, 17 digits; forc.py gives no errors)
# at SF 3 for 120 curves and SF 5 for 300, then PmagPy's best in-process
# time of 3 (imports excluded) for the same work. Before the timings, the
# grid of one CPU and of every CPU are compared byte for byte.
# forc.py is taken from the PmagPy snapshot in /work/.mirror if it is there,
# or from $PMAGPY (a directory holding pmagpy/forc.py). Scratch files go to
# a new directory under ${TMPDIR:-/tmp}.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
runs=9
while [ $# -gt 0 ]; do
    case $1 in
    -b) build=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    *) echo "usage: $0 [-b BUILD] [-n RUNS]" >&2; exit 2 ;;
    esac
done
hysgraf=$build/driver/hysgraf
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hysgraf-forc.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/pmagpy"
mirror=/work/.mirror/PmagPy+PmagPy/repo
if [ -n "${PMAGPY:-}" ]; then
    cp "$PMAGPY/pmagpy/forc.py" "$scratch/pmagpy/forc.py"
elif [ -d "$mirror" ]; then
    git --git-dir="$mirror" show HEAD:pmagpy/forc.py > "$scratch/pmagpy/forc.py"
    echo "forc.py of PmagPy $(git --git-dir="$mirror" log -1 --format='%h %cs')"
else
    echo "no PmagPy: set PMAGPY to a checkout" >&2
    exit 2
fi
cd "$scratch"
for case in "120 3" "300 5"; do
    set -- $case
    curves=$1 sf=$2
    "$build/bench/forc_file" "$curves" > "s$curves.frc"
    "$build/bench/forc_file" "$curves" pmagpy > "p$curves.frc"
    "$hysgraf" --sf "$sf" --forc-grid all.csv "s$curves.frc" 2> report.txt
    taskset -c 0 "$hysgraf" --sf "$sf" --forc-grid one.csv "s$curves.frc" 2> /dev/null
    cmp all.csv one.csv || { echo "one CPU and every CPU differ" >&2; exit 1; }
    echo "== $curves curves, SF $sf: $(wc -l < "s$curves.frc") lines; $(tail -n 1 report.txt)"
    python3 "$root/bench/interleave.py" -n "$runs" \
        "grid=$hysgraf --sf $sf --forc-grid +g.csv s$curves.frc" \
        "svg=$hysgraf --sf $sf -o +x.svg s$curves.frc" \
        "pdf=$hysgraf --sf $sf -o +x.pdf s$curves.frc" \
        "grid-1cpu=taskset -c 0 $hysgraf --sf $sf --forc-grid +h.csv s$curves.frc" \
        "pmagpy=/usr/bin/python3 $root/bench/forc_pmagpy.py $scratch/pmagpy p$curves.frc $sf" \
        "pmagpy-csv=/usr/bin/python3 $root/bench/forc_pmagpy.py $scratch/pmagpy p$curves.frc $sf --csv +p.csv"
    printf 'pmagpy in-process: '
    /usr/bin/python3 "$root/bench/forc_pmagpy.py" "$scratch/pmagpy" "p$curves.frc" "$sf" --repeat 3
done
