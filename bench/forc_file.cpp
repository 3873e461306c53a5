// forc_file: a MicroMag FORC file of synthetic curves on standard output,
// for the whole-program benchmark (bench/forc_peers.sh) and for looking at
// the figure by hand.
//
//     build/release/bench/forc_file 300 > s300.frc
//
// The specimen is the one of forc_bench (tests/ForcSynthetic.h): two
// Gaussians in (Bc, Bu), a reversible part, a calibration point before
// every curve, drift of 1e-9 a measurement and noise of 1e-7, 1 mT steps,
// reversal fields from curves/2 mT down to -curves/2 mT. Written in the
// flat Series 0015 layout in cgs (Oe, emu) as the instrument writes it,
// with the header PmagPy's reader looks for.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/ForcSynthetic.h"

int main(int argc, char** argv)
{
    const int curves = argc == 2 ? std::atoi(argv[1]) : 0;
    if (curves < 2 || curves > 5000) {
        std::fprintf(stderr, "forc_file: give the number of curves, 2 to 5000\n");
        return 2;
    }
    hysgraf::synthetic::ForcSpecimen s;
    s.step = 0.001;
    s.curves = curves;
    s.top = 0.002 + curves * 0.0005;
    s.components = {{1.0, 0.3 * s.top, -0.01 * s.top, 0.12 * s.top, 0.04 * s.top},
        {0.3, 0.1 * s.top, 0.05 * s.top, 0.1 * s.top, 0.1 * s.top}};
    s.calibration = true;
    s.driftPerPoint = 1e-9;
    s.noise = 1e-7;
    const std::vector<hysgraf::ForcCurve> data = hysgraf::synthetic::makeForcs(s);
    std::size_t points = 0;
    for (const hysgraf::ForcCurve& curve : data)
        points += curve.points.size();
    const double oe = 1e4, emu = 1e3;
    std::printf("MicroMag 2900/3900 Data File (Series 0015)\r\nFirst-order reversal curves\r\n"
                "Configuration   :  VSM\r\nUnits of measure:  cgs\r\nTemperature in  :  N/A\r\n\r\n"
                "Averaging time  = +1.000000E-01\r\nHb1             = %+.6E\r\nHb2             = %+.6E\r\n"
                "Hc1             = +0.000000E+00\r\nHc2             = %+.6E\r\nHCal            = %+.6E\r\n"
                "HNcr            = %+.6E\r\nHSat            = %+.6E\r\nNCrv            = %d\r\n"
                "NData           = %zu\r\n\r\n",
        -s.top * oe / 2, s.top * oe, s.top * oe, s.top * oe, s.step * oe, s.top * oe, curves,
        points + data.size());
    for (const hysgraf::ForcCurve& curve : data) {
        if (curve.calibration)
            std::printf("%+.9E,%+.9E\r\n\r\n", curve.calibration->field * oe, curve.calibration->moment * emu);
        for (const hysgraf::MeasuredPoint& point : curve.points)
            std::printf("%+.9E,%+.9E\r\n", point.field * oe, point.moment * emu);
        std::printf("\r\n");
    }
    std::printf("MicroMag 2900/3900 Data File ends\r\n");
    return std::ferror(stdout) ? 1 : 0;
}
