#!/usr/bin/python3
"""PmagPy's rockmag.process_hyst_loop timed on the synthetic loops that
loop_processing_bench writes (--write-loops DIR), one core, no plots.

    bench/loop_processing_pmagpy.py DIR PMAGPY_TREE [COUNT]

PMAGPY_TREE is a checkout of github.com/PmagPy/PmagPy (its pmagpy package
is imported from there); COUNT loops are processed (default: all in DIR).
Prints the time per loop and, against truth.csv, the median absolute
error of PmagPy's Ms, Mr and Bc. Run it with Debian's Python and its
numpy, scipy and pandas; numpy older than 2.0 lacks np.trapezoid, which
rockmag calls, so the script gives it np.trapz's name (the same function).
"""

import csv
import os
import sys
import time


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    directory, tree = sys.argv[1], sys.argv[2]
    sys.path.insert(0, tree)
    import numpy as np
    if not hasattr(np, "trapezoid"):
        np.trapezoid = np.trapz
    from pmagpy import rockmag

    with open(os.path.join(directory, "truth.csv")) as f:
        truth = list(csv.DictReader(f))
    if len(sys.argv) == 4:
        truth = truth[: int(sys.argv[3])]
    loops = []
    for row in truth:
        data = np.loadtxt(os.path.join(directory, row["specimen"]), delimiter=",", skiprows=1)
        loops.append((data[:, 0], data[:, 1]))

    errors = {"Ms": [], "Mr": [], "Bc": []}
    start = time.perf_counter()
    results = [rockmag.process_hyst_loop(b, m, "s", show_results_table=False, show_plot=False) for b, m in loops]
    elapsed = time.perf_counter() - start
    for row, r in zip(truth, results):
        for key, true in (("Ms", "ms"), ("Mr", "mrs"), ("Bc", "bc")):
            value = r.get(key)
            if value is not None and np.isfinite(value):
                errors[key].append(abs(value - float(row[true])))
    print(f"pmagpy process_hyst_loop: {len(loops)} loops, {elapsed / len(loops) * 1e3:.3f} ms per loop")
    for key, values in errors.items():
        if values:
            print(f"  {key}: median |error| {np.median(values):.3g} over {len(values)} loops")


if __name__ == "__main__":
    main()
