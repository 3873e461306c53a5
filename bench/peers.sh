#!/bin/sh
# hysgraf against the tools a lab would reach for instead: whole runs from
# a measurement file to a 640x480 PNG, then to an SVG and a PDF figure for
# print, timed in one go for every tool.
#
#   bench/peers.sh [-b HYSGRAF] [-n RUNS] [--skip-slow] [--figures-only]
#
# Inputs: the three example files and generated files of 10, 500, 100 000
# and 1 000 000 samples (../shared/bench/gen_vsm.py), and a measurements
# table of raw curves (bench/gen_measurements.py). The peers are the
# gnuplot and matplotlib scripts of ../shared/bench/peers/; they run on
# everything up to 100 000 samples, hysgraf on everything. Each figure is
# the median wall time of RUNS runs (default 5) after one warm-up
# (../shared/bench/wallmem.py). --skip-slow leaves out matplotlib at 100 000
# samples (about two minutes a run).
#
# Printed: a table of median seconds, the ratios peer time / hysgraf time,
# and hysgraf's time per sample, overall and between successive sizes, to
# show that it grows linearly. The figures part times hysgraf -o x.svg and
# -o x.pdf against the gnuplot peer writing the same kind (the peer scripts
# choose the kind by the output's extension; gnuplot runs up to 100 000
# samples), with hysgraf's peak memory for the SVG of 1 000 000 samples.
# --figures-only skips the PNG part and the reader. Scratch files go to
# ${TMPDIR:-/tmp}/hysgraf-bench.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
shared=$root/../shared/bench
hysgraf=$root/build/release/driver/hysgraf
runs=5
skipSlow=no
figuresOnly=no
while [ $# -gt 0 ]; do
    case $1 in
    -b) hysgraf=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    --skip-slow) skipSlow=yes; shift ;;
    --figures-only) figuresOnly=yes; shift ;;
    *) echo "usage: bench/peers.sh [-b HYSGRAF] [-n RUNS] [--skip-slow] [--figures-only]" >&2; exit 2 ;;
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

# median SECONDS of a command, by wallmem.py; the command must succeed.
median() {
    line=$("$python" "$shared/wallmem.py" -n "$runs" -- "$@")
    case $line in
    *"exit 0") ;;
    *) echo "failed: $* ($line)" >&2; exit 1 ;;
    esac
    echo "$line" | sed 's/.*wall s median \([0-9.]*\).*/\1/'
}

# ratio PEER_SECONDS: peer time / hysgraf time ($h), or "-" when not run.
ratio() { [ "$1" = - ] && echo - || awk -v p="$1" -v h="$h" 'BEGIN { printf "%.1f", p / h }'; }

echo "hysgraf: $hysgraf"
echo "machine: $(uname -srm), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "runs: median of $runs after one warm-up; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
results=$work/results.txt
if [ "$figuresOnly" = no ]; then
printf '%-14s %9s %12s %12s %10s %10s\n' input hysgraf_s gnuplot_s matplotlib_s gp/hys mpl/hys
: > "$results"
for input in exemplo.vsm amostras.vsm perfil.vsm vsm_10.txt vsm_500.txt vsm_100000.txt vsm_1000000.txt; do
    h=$(median "$hysgraf" -o h.png "$input")
    g=-; m=-
    case $input in
    vsm_1000000.txt) ;;
    *)
        g=$(median sh "$shared/peers/day_gnuplot.sh" "$input" g.png)
        if [ "$input" != vsm_100000.txt ] || [ "$skipSlow" = no ]; then
            m=$(median "$python" "$shared/peers/day_matplotlib.py" "$input" m.png)
        fi
        ;;
    esac
    printf '%-14s %9s %12s %12s %10s %10s\n' "$input" "$h" "$g" "$m" "$(ratio "$g")" "$(ratio "$m")"
    echo "$input $h" >> "$results"
done

echo
echo "hysgraf time per sample (generated files):"
printf '%-10s %12s %22s\n' samples us/sample "us/sample since last"
awk '$1 ~ /^vsm_/ {
    n = $1; sub(/^vsm_/, "", n); sub(/\.txt$/, "", n); t = $2
    marginal = last_n == "" ? "-" : sprintf("%.3f", (t - last_t) / (n - last_n) * 1e6)
    printf "%-10s %12.3f %22s\n", n, t / n * 1e6, marginal
    last_n = n; last_t = t
}' "$results"

# Raw curves: a MagIC measurements table of 1 000 specimens, each a 400-point
# loop and a 40-step backfield curve (bench/gen_measurements.py, 39 MB),
# reduced and drawn by hysgraf, against gnuplot drawing the 500 samples of
# vsm_500.txt from their parameters. Goal: hysgraf faster, ratio above 1.
echo
[ -s meas_1000.txt ] || "$python" "$root/bench/gen_measurements.py" 1000 -o meas_1000.txt
h=$(median "$hysgraf" -o h.png meas_1000.txt)
g=$(median sh "$shared/peers/day_gnuplot.sh" vsm_500.txt g.png)
awk -v h="$h" -v g="$g" 'BEGIN {
    printf "curves: hysgraf reduces and draws 1000 specimens x 400 points in %.3f s, gnuplot draws 500 samples in %.3f s, ratio %.1f\n",
        h, g, g / h
}'

# The reader beside a plain byte scan of the same 200 MB file (1 000 samples
# among 8.3 million other lines): hysgraf --csv reads and reduces it, the C
# scanner of ../shared/bench/README.md only counts commas and CRs.
echo
[ -s vsm_big.txt ] || "$python" "$shared/gen_vsm.py" 1000 -m 8300000 -o vsm_big.txt
[ -x scan ] || { sed -n '/^#include <fcntl.h>/,/^}/p' "$shared/README.md" > scan.c && cc -O2 -o scan scan.c; }
cat vsm_big.txt > /dev/null
h=$(median "$hysgraf" --csv vsm_big.txt)
s=$(median ./scan vsm_big.txt)
bytes=$(wc -c < vsm_big.txt)
awk -v h="$h" -v s="$s" -v b="$bytes" 'BEGIN {
    printf "reading %d bytes: hysgraf --csv %.3f s (%.0f MB/s), plain scan %.3f s (%.0f MB/s), ratio %.2f\n",
        b, h, b / h / 1e6, s, b / s / 1e6, s / h
}'
fi

# Figures for print: SVG and PDF, each against gnuplot writing the same kind.
for kind in svg pdf; do
    echo
    echo "$kind figures (160x120 mm):"
    printf '%-14s %9s %12s %10s\n' input hysgraf_s gnuplot_s gp/hys
    : > "$results"
    for input in exemplo.vsm amostras.vsm perfil.vsm vsm_10.txt vsm_500.txt vsm_100000.txt vsm_1000000.txt; do
        # A PDF of a million samples takes cairo about a minute: left out.
        [ "$kind" = pdf ] && [ "$input" = vsm_1000000.txt ] && continue
        h=$(median "$hysgraf" -o "h.$kind" "$input")
        g=-
        [ "$input" = vsm_1000000.txt ] || g=$(median sh "$shared/peers/day_gnuplot.sh" "$input" "g.$kind")
        printf '%-14s %9s %12s %10s\n' "$input" "$h" "$g" "$(ratio "$g")"
        echo "$input $h" >> "$results"
    done
    echo "hysgraf $kind time per sample (generated files):"
    printf '%-10s %12s %22s\n' samples us/sample "us/sample since last"
    awk '$1 ~ /^vsm_/ {
        n = $1; sub(/^vsm_/, "", n); sub(/\.txt$/, "", n); t = $2
        marginal = last_n == "" ? "-" : sprintf("%.3f", (t - last_t) / (n - last_n) * 1e6)
        printf "%-10s %12.3f %22s\n", n, t / n * 1e6, marginal
        last_n = n; last_t = t
    }' "$results"
done
echo
echo "SVG of 1 000 000 samples, peak memory:"
"$python" "$shared/wallmem.py" -n 1 -w 0 -- "$hysgraf" -o h.svg vsm_1000000.txt
