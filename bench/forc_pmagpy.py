#!/usr/bin/python3
"""PmagPy's forc.py on one MicroMag FORC file, as forc_peers.sh times it.

usage: forc_pmagpy.py FORC_PY_DIRECTORY FILE SF [--repeat N | --csv OUT]

Runs the path of PmagPy's FORC pipeline that matches HYSGRAF's defaults:
phase1_prepare_segments_dual (the calibration points split off, linear
drift, the first point of each curve replaced; no MagIC export, no
printing), build_Hb_Ha_grid (the curves on a regular grid at the median
field step) and loess_rho_from_grid_fast with a span of SF field steps on
both axes, its tricube window. No figure is drawn. FORC_PY_DIRECTORY holds
forc.py (taken from PmagPy's repository; it needs numpy, scipy and
matplotlib, Debian's packages). Without --repeat the process does this once
(for a whole-process timing); with it, it prints the best of N in-process
runs in seconds, import excluded, and the grid's size. With --csv it also
writes the grid as HYSGRAF's --forc-grid does, one row a node where rho is
defined, bc_T,bu_T,ba_T,bb_T,rho (forc.py gives no standard error), with
NumPy's savetxt at 17 significant digits: the same output for the timing of
the whole process.
"""
import sys
import time


def main():
    args = sys.argv[1:]
    repeat = 0
    csv = None
    if len(args) == 5 and args[3] == "--repeat":
        repeat = int(args[4])
        args = args[:3]
    elif len(args) == 5 and args[3] == "--csv":
        csv = args[4]
        args = args[:3]
    if len(args) != 3:
        sys.exit(__doc__)
    sys.path.insert(0, args[0])
    import matplotlib
    matplotlib.use("Agg")
    import numpy as np
    import forc

    path, sf = args[1], int(args[2])

    def once():
        _, segments = forc.phase1_prepare_segments_dual(path, export_magic=False, verbose=False)
        hb, ha, m, d_ha, d_hb = forc.build_Hb_Ha_grid(segments, verbose=False)
        out = forc.loess_rho_from_grid_fast(hb, ha, m, span_Ha_T=sf * d_ha, span_Hb_T=sf * d_hb)
        return hb, ha, out

    if repeat == 0:
        hb, ha, rho = once()
        if csv is not None:
            rho = np.asarray(rho[0] if isinstance(rho, tuple) else rho)
            ba, bb = np.meshgrid(np.asarray(hb), np.asarray(ha), indexing="ij")
            defined = np.isfinite(rho)
            ba, bb = ba[defined], bb[defined]
            table = np.column_stack(((bb - ba) / 2, (ba + bb) / 2, ba, bb, rho[defined]))
            np.savetxt(csv, table, fmt="%.17g", delimiter=",", header="bc_T,bu_T,ba_T,bb_T,rho", comments="")
        return
    best = float("inf")
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = once()[2]
        best = min(best, time.perf_counter() - start)
    rho = result[0] if isinstance(result, tuple) else result
    rho = np.asarray(rho)
    print("%.6f s best of %d; grid %s, %d nodes defined" % (best, repeat, rho.shape, int(np.isfinite(rho).sum())))


main()
