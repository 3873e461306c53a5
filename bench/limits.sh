#!/bin/sh
# Memory and time limits of hysgraf on large inputs, measured as whole
# processes with GNU time (peak resident set size, elapsed seconds).
#
#   bench/limits.sh [HYSGRAF] [GIB]
#
# Each input is streamed into a named pipe by a generator, so a 1 GiB file
# needs no disk: one endless line, one endless quoted item, a million
# skipped records of 1 KiB, and 1 000 000 samples (read and drawn); then the
# same shapes as tables: a CSV with one endless row, one endless quoted
# cell, a million junk rows of 1 KiB (no values), a MagIC specimens table
# of a million specimens never measured, and one of 100 000 specimens with
# values. The program must stay below 32 MiB for every shape but the
# samples, and near 100 bytes a sample for those (a MagIC specimen costs
# more while its records are gathered); time must grow linearly.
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
elif shape == "csvline":   # a header, then one endless row
    fill(b"sample,hcr,hc,mrs,ms\n", b"x", b"\n")
elif shape == "csvquoted": # a header, then one endless quoted cell
    fill(b"sample,hcr,hc,mrs,ms\n\"", b"y", b"\"\n")
elif shape == "csvjunk":   # a million rows of 1 KiB without values, then a sample
    fill(b"sample;hcr;hc;mrs;ms;note\n", b";;;;;" + b"z" * 1018 + b"\n", b"\nS;3;2;1;4;\n")
elif shape == "magicjunk": # specimens never measured, then one that was
    header = (b"tab\tspecimens\nspecimen\tdescription\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\n")
    unit = b"".join(b"sp%07d\t" % i + b"d" * 1000 + b"\t\t\t\t\n" for i in range(100))
    fill(header, unit, b"\nsp\tlast\t0.02\t0.05\t1e-6\t5e-6\n")
elif shape == "magicsamples":  # N specimens with values (total is the count)
    out.write(b"tab\tspecimens\nspecimen\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\n")
    for i in range(total):
        out.write(b"sp%d\t0.0%d\t0.0%d\t%de-6\t1e-4\n" % (i, 10 + i % 7, 20 + i % 60, 1 + i % 50))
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
measure CSVLINE csvline "$bytes"
measure CSVQUOTED csvquoted "$bytes"
measure CSVJUNK csvjunk "$bytes"
measure CSVHALF csvjunk "$((bytes / 2))"
measure MAGICJUNK magicjunk "$bytes"
measure MAGICHALF magicjunk "$((bytes / 2))"
measure MAGIC100K magicsamples 100000
