#!/bin/sh
# Memory and time limits of hysgraf on large inputs, measured as whole
# processes with GNU time (peak resident set size, elapsed seconds).
#
#   bench/limits.sh [HYSGRAF] [GIB]
#
# Each input is streamed into a named pipe by a generator, so a 1 GiB file
# needs no disk: one endless line, one endless quoted item, a million
# skipped records of 1 KiB, and 1 000 000 samples (read and drawn). The
# program must stay below 32 MiB for the first three, and near 100 bytes a
# sample for the last; time must grow linearly with the size.
set -eu
hysgraf=$(realpath "${1:-build/release/driver/hysgraf}")
gib=${2:-1}
python=/usr/bin/python3
work=${TMPDIR:-/tmp}/hysgraf-limits
rm -rf "$work"; mkdir -p "$work"
cd "$work"

# generate SHAPE BYTES: writes the input to standard output.
cat > generate.py <<'PY'
import sys
shape, total = sys.argv[1], int(sys.argv[2])
out = sys.stdout.buffer
block = 1 << 20
sample = (b"AMO,Basalt 12,0.0153,g\r\n"
          b"PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002\r\n")
def fill(prefix, unit, suffix):
    out.write(prefix)
    left = total - len(prefix) - len(suffix)
    chunk = unit * (block // len(unit))
    while left > 0:
        piece = chunk[:left]
        out.write(piece)
        left -= len(piece)
    out.write(suffix)
if shape == "line":        # one endless line of another key, then a sample
    fill(b"Lab,", b"x", b"\r\n" + sample)
elif shape == "quoted":    # one endless quoted name: Out of string space
    fill(b'AMO,"', b"y", b'",1,g\r\n')
elif shape == "records":   # a million skipped records of 1 KiB, then a sample
    record = b"Note," + b"z" * 1017 + b"\r\n"
    fill(b"", record, sample)
elif shape == "samples":   # N samples (total is the count here)
    for i in range(total):
        out.write(b"AMO,S%d,1,g\r\nPAR,a,0,0,b,0,0,c,%d,1,d,%d,0.5,e,%d,0.001,f,1,0.01\r\n"
                  % (i, 20 + i % 60, 10 + i % 7, 1 + i % 500))
PY

measure() { # NAME SHAPE AMOUNT
    mkfifo "$1.VSM"
    # The generator meets a closed pipe when the program stops reading early.
    $python generate.py "$2" "$3" > "$1.VSM" 2>/dev/null &
    /usr/bin/time -f "%e %M" -o "$1.time" "$hysgraf" -o "$1.png" "$1" > "$1.out" </dev/null || true
    wait
    rm -f "$1.VSM"
    read -r seconds kib <<EOT
$(tail -n 1 "$1.time")
EOT
    printf '%-10s %-8s %12s  %8s s  %8.1f MiB  %s\n' "$1" "$2" "$3" "$seconds" "$(awk "BEGIN { print $kib / 1024 }")" \
        "$(tr -d '\r' < "$1.out" | tr '\n' ' ' | cut -c1-60)"
}

bytes=$((gib * 1073741824))
echo "name       shape          amount   elapsed   peak RSS   report"
measure LINE line "$bytes"
measure QUOTED quoted "$bytes"
measure RECORDS records "$bytes"
measure HALF records "$((bytes / 2))"
measure SAMPLES1 samples 100000
measure SAMPLES samples 1000000
