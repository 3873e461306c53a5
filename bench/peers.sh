#!/bin/sh
# hysgraf against the floor and against the tools a lab would reach for
# instead: whole runs from a measurement file to a 640x480 PNG, then to an
# SVG and a PDF figure for print, every tool timed in the same rounds.
#
#   bench/peers.sh [-b HYSGRAF] [-n RUNS] [-c CPU] [--skip-slow] [--figures-only]
#
# Inputs: the three example files and generated files of 10, 500, 100 000
# and 1 000 000 samples (../shared/bench/gen_vsm.py). For each input, in
# rounds that run every command once in turn (bench/interleave.py, RUNS
# rounds after one warm-up, default 9):
#   cp          the input copied to a new file: the floor, a process that
#               reads the file and writes a new one and nothing else
#   hysgraf     hysgraf -o to a new PNG file
#   gnuplot, matplotlib   the peer scripts of ../shared/bench/peers/, on
#               everything up to 100 000 samples (matplotlib there only
#               without --skip-slow: about two minutes a run)
# and at 500 samples also hysgraf --csv to a new file and hysgraf --version.
# Then a MagIC measurements table of raw curves (bench/gen_measurements.py)
# reduced and drawn by hysgraf, in rounds with gnuplot drawing 500 samples.
# -c pins the timer and every command to one CPU (taskset), which takes out
# most of the noise of a shared machine.
#
# Printed: minimum, median and maximum seconds of every command, the
# ratios of the medians (hysgraf / cp, peer / hysgraf), and hysgraf's time
# per sample, overall and between successive sizes, to show that it grows
# linearly. The figures part times hysgraf -o x.svg and -o x.pdf against the
# gnuplot peer writing the same kind (the peer scripts choose the kind by
# the output's extension; gnuplot runs up to 100 000 samples), with
# hysgraf's peak memory for the SVG of 1 000 000 samples. --figures-only
# skips the PNG part and the reader. Scratch files go to
# ${TMPDIR:-/tmp}/hysgraf-bench.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
shared=$root/../shared/bench
hysgraf=$root/build/release/driver/hysgraf
runs=9
cpu=
skipSlow=no
figuresOnly=no
while [ $# -gt 0 ]; do
    case $1 in
    -b) hysgraf=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    -c) cpu=$2; shift 2 ;;
    --skip-slow) skipSlow=yes; shift ;;
    --figures-only) figuresOnly=yes; shift ;;
    *) echo "usage: bench/peers.sh [-b HYSGRAF] [-n RUNS] [-c CPU] [--skip-slow] [--figures-only]" >&2; exit 2 ;;
    esac
done
hysgraf=$(realpath "$hysgraf")
[ -x "$hysgraf" ] || { echo "no hysgraf at $hysgraf (build it, or pass -b)" >&2; exit 1; }
python=/usr/bin/python3 # the Python that has Debian's matplotlib
work=${TMPDIR:-/tmp}/hysgraf-bench
mkdir -p "$work"
cd "$work"

sizes="10 500 100000 1000000"
for n in $sizes; do
    [ -s "vsm_$n.txt" ] || "$python" "$shared/gen_vsm.py" "$n" -o "vsm_$n.txt"
done
for example in exemplo amostras perfil; do
    cp "$root/examples/$example.vsm" "$example.vsm"
done

# rounds NAME=COMMAND...: the lines of interleave.py ("NAME min A median B
# max C xR"); fails when a command does.
rounds() {
    if [ -n "$cpu" ]; then
        taskset -c "$cpu" "$python" "$root/bench/interleave.py" -n "$runs" "$@"
    else
        "$python" "$root/bench/interleave.py" -n "$runs" "$@"
    fi
}

# field NAME WHAT LINES: WHAT (min, median or max) of NAME, or "-".
field() { echo "$3" | awk -v name="$1" -v what="$2" '$1 == name { for (i = 2; i < NF; i += 2) if ($i == what) v = $(i + 1) } END { print v == "" ? "-" : v }'; }
# ratio A B: A / B, or "-" when either is missing.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.2f", a / b }'; }
# spread NAME LINES: "min/median/max" in milliseconds.
spread() { echo "$2" | awk -v name="$1" '$1 == name { printf "%.2f/%.2f/%.2f", $3 * 1000, $5 * 1000, $7 * 1000; found = 1 } END { if (!found) print "-" }'; }

# perSample KIND: hysgraf's time per sample of the generated files in
# $results, overall and between successive sizes, to show that it grows
# linearly.
perSample() {
    echo "hysgraf ${1}time per sample (generated files):"
    printf '%-10s %12s %22s\n' samples us/sample "us/sample since last"
    awk '$1 ~ /^vsm_/ {
        n = $1; sub(/^vsm_/, "", n); sub(/\.txt$/, "", n); t = $2
        marginal = last_n == "" ? "-" : sprintf("%.3f", (t - last_t) / (n - last_n) * 1e6)
        printf "%-10s %12.3f %22s\n", n, t / n * 1e6, marginal
        last_n = n; last_t = t
    }' "$results"
}

echo "hysgraf: $hysgraf"
echo "machine: $(uname -srm), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "runs: $runs rounds after one warm-up${cpu:+, pinned to CPU $cpu}; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
results=$work/results.txt
if [ "$figuresOnly" = no ]; then
echo "ms as min/median/max; ratios of the medians"
printf '%-15s %-17s %-22s %-23s %-23s %7s %7s %7s\n' input cp hysgraf gnuplot matplotlib hys/cp gp/hys mpl/hys
: > "$results"
for input in exemplo.vsm amostras.vsm perfil.vsm vsm_10.txt vsm_500.txt vsm_100000.txt vsm_1000000.txt; do
    set -- "cp=cp $input +copy.txt" "hysgraf=$hysgraf -o +h.png $input"
    case $input in
    vsm_1000000.txt) ;;
    *)
        set -- "$@" "gnuplot=sh $shared/peers/day_gnuplot.sh $input +g.png"
        if [ "$input" != vsm_100000.txt ] || [ "$skipSlow" = no ]; then
            set -- "$@" "matplotlib=$python $shared/peers/day_matplotlib.py $input +m.png"
        fi
        ;;
    esac
    [ "$input" = vsm_500.txt ] && set -- "$@" "csv=$hysgraf --csv $input >+h.csv" "version=$hysgraf --version"
    lines=$(rounds "$@")
    c=$(field cp median "$lines"); h=$(field hysgraf median "$lines")
    g=$(field gnuplot median "$lines"); m=$(field matplotlib median "$lines")
    printf '%-15s %-17s %-22s %-23s %-23s %7s %7s %7s\n' "$input" "$(spread cp "$lines")" "$(spread hysgraf "$lines")" \
        "$(spread gnuplot "$lines")" "$(spread matplotlib "$lines")" "$(ratio "$h" "$c")" "$(ratio "$g" "$h")" "$(ratio "$m" "$h")"
    if [ "$input" = vsm_500.txt ]; then
        csvLine="$(spread csv "$lines") ms, $(ratio "$(field csv median "$lines")" "$c") x cp"
        versionLine="$(spread version "$lines") ms, $(ratio "$(field version median "$lines")" "$c") x cp"
    fi
    echo "$input $h" >> "$results"
done
echo
echo "at 500 samples, same rounds: hysgraf --csv $csvLine; hysgraf --version $versionLine"

echo
perSample ""

# Raw curves: a MagIC measurements table of 1 000 specimens, each a 400-point
# loop and a 40-step backfield curve (bench/gen_measurements.py, 39 MB),
# reduced and drawn by hysgraf, against gnuplot drawing the 500 samples of
# vsm_500.txt from their parameters. Goal: hysgraf faster, ratio above 1.
echo
[ -s meas_1000.txt ] || "$python" "$root/bench/gen_measurements.py" 1000 -o meas_1000.txt
lines=$(rounds "hysgraf=$hysgraf -o +h.png meas_1000.txt" "gnuplot=sh $shared/peers/day_gnuplot.sh vsm_500.txt +g.png")
h=$(field hysgraf median "$lines"); g=$(field gnuplot median "$lines")
echo "curves: hysgraf reduces and draws 1000 specimens x 400 points in $(spread hysgraf "$lines") ms," \
    "gnuplot draws 500 samples in $(spread gnuplot "$lines") ms, gnuplot/hysgraf $(ratio "$g" "$h")"

# The reader beside a plain byte scan of the same 200 MB file (1 000 samples
# among 8.3 million other lines): hysgraf --csv reads and reduces it, the C
# scanner of ../shared/bench/README.md only counts commas and CRs.
echo
[ -s vsm_big.txt ] || "$python" "$shared/gen_vsm.py" 1000 -m 8300000 -o vsm_big.txt
[ -x scan ] || { sed -n '/^#include <fcntl.h>/,/^}/p' "$shared/README.md" > scan.c && cc -O2 -o scan scan.c; }
cat vsm_big.txt > /dev/null
lines=$(rounds "hysgraf=$hysgraf --csv vsm_big.txt" "scan=./scan vsm_big.txt")
h=$(field hysgraf median "$lines"); s=$(field scan median "$lines")
bytes=$(wc -c < vsm_big.txt)
awk -v h="$h" -v s="$s" -v b="$bytes" 'BEGIN {
    printf "reading %d bytes: hysgraf --csv %.3f s (%.0f MB/s), plain scan %.3f s (%.0f MB/s), ratio %.2f\n",
        b, h, b / h / 1e6, s, b / s / 1e6, s / h
}'
fi

# Figures for print: SVG and PDF, each against gnuplot writing the same kind.
for kind in svg pdf; do
    echo
    echo "$kind figures (160x120 mm), ms as min/median/max:"
    printf '%-15s %-22s %-23s %7s\n' input hysgraf gnuplot gp/hys
    : > "$results"
    for input in exemplo.vsm amostras.vsm perfil.vsm vsm_10.txt vsm_500.txt vsm_100000.txt vsm_1000000.txt; do
        # A PDF of a million samples takes cairo about a minute: left out.
        [ "$kind" = pdf ] && [ "$input" = vsm_1000000.txt ] && continue
        set -- "hysgraf=$hysgraf -o +h.$kind $input"
        [ "$input" = vsm_1000000.txt ] || set -- "$@" "gnuplot=sh $shared/peers/day_gnuplot.sh $input +g.$kind"
        lines=$(rounds "$@")
        h=$(field hysgraf median "$lines"); g=$(field gnuplot median "$lines")
        printf '%-15s %-22s %-23s %7s\n' "$input" "$(spread hysgraf "$lines")" "$(spread gnuplot "$lines")" "$(ratio "$g" "$h")"
        echo "$input $h" >> "$results"
    done
    perSample "$kind "
done
echo
echo "SVG of 1 000 000 samples, peak memory:"
"$python" "$shared/wallmem.py" -n 1 -w 0 -- "$hysgraf" -o h.svg vsm_1000000.txt
