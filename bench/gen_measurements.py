#!/usr/bin/python3
"""A MagIC 3.0 measurements table of synthetic hysteresis curves.

    bench/gen_measurements.py N [-p POINTS] [-s STEPS] [--noise F] [-o FILE]

N specimens, each with a loop of POINTS points (default 400: a short
initial curve from 0, then the upper branch from +1 T to -1 T and the lower
branch back) and a backfield curve of STEPS steps (default 40, 0 to
-0.2 T). The loops are tanh branches with a paramagnetic slope; Hc, Mrs/Ms
and Hcr/Hc vary from specimen to specimen across the Day diagram, so the
reduced samples spread over it. The output is the same for the same
arguments: the values come from a fixed-seed generator, not from the clock.
"""

import argparse
import math
import random
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("count", type=int)
    parser.add_argument("-p", "--points", type=int, default=400)
    parser.add_argument("-s", "--steps", type=int, default=40)
    parser.add_argument("--noise", type=float, default=1e-3, help="noise, as a share of Ms")
    parser.add_argument("-o", "--output")
    args = parser.parse_args()

    rng = random.Random(16)
    out = open(args.output, "w", newline="\n") if args.output else sys.stdout
    columns = ["measurement", "experiment", "specimen", "sequence", "method_codes",
               "meas_field_dc", "treat_dc_field", "magn_moment", "meas_temp", "quality",
               "standard", "citations"]
    out.write("tab\tmeasurements\n")
    out.write("\t".join(columns) + "\n")

    initial = max(2, args.points // 20)
    branch = (args.points - initial) // 2
    b_max = 1.0
    sequence = 0
    for n in range(args.count):
        name = "sp%05d" % (n + 1)
        ms = 10 ** rng.uniform(-6.5, -4.5)
        hc = rng.uniform(0.005, 0.05)
        ratio = rng.uniform(0.03, 0.6)          # Mrs/Ms
        width = hc / math.atanh(ratio)
        hcr = hc * rng.uniform(1.2, 6.0)
        chi = ms * rng.uniform(-0.05, 0.3)       # per T
        noise = args.noise * ms

        def upper(b):
            return ms * math.tanh((b + hc) / width) + chi * b

        def lower(b):
            return ms * math.tanh((b - hc) / width) + chi * b

        rows = []
        loop = "%s-LP-HYS" % name
        for i in range(initial):
            b = b_max * (i + 1) / initial
            rows.append((loop, "LP-HYS", b, "", b * upper(b) / b_max))
        for i in range(1, branch + 1):
            b = b_max - 2 * b_max * i / branch
            rows.append((loop, "LP-HYS", b, "", upper(b)))
        for i in range(1, branch + 1):
            b = -b_max + 2 * b_max * i / branch
            rows.append((loop, "LP-HYS", b, "", lower(b)))
        backfield = "%s-LP-BCR-BF" % name
        mr = ms * ratio
        top = max(0.2, 3 * hcr)
        for i in range(args.steps):
            b = -top * i / (args.steps - 1)
            rows.append((backfield, "LP-BCR-BF", "", b, -mr * math.tanh((abs(b) - hcr) / (0.6 * hcr))))

        for experiment, codes, field, treat, moment in rows:
            sequence += 1
            moment += rng.gauss(0.0, noise)
            cells = ["m%d" % sequence, experiment, name, str(sequence), codes,
                     "" if field == "" else "%.6g" % field,
                     "" if treat == "" else "%.6g" % treat,
                     "%.6e" % moment, "300", "g", "u", "This study"]
            out.write("\t".join(cells) + "\n")
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
