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
// flat Series 0015 layout in Hybrid SI (T, Am2) as the instrument writes
// it; with "pmagpy" the same data with the header PmagPy's forc.py reads
// (its tags without "=", a line of column names).
//
//     build/release/bench/forc_file 300 pmagpy > s300-pmagpy.frc
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/ForcSynthetic.h"

int main(int argc, char** argv)
{
    const int curves = argc >= 2 ? std::atoi(argv[1]) : 0;
    const bool forPmagPy = argc == 3 && std::string(argv[2]) == "pmagpy";
    if (curves < 2 || curves > 5000 || argc > 3 || (argc == 3 && !forPmagPy)) {
        std::fprintf(stderr, "forc_file: give the number of curves, 2 to 5000, and optionally \"pmagpy\"\n");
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
    // PmagPy's reader takes a tag as a name, blanks and a number (no "=")
    // and the data from the line after the one that says "(T)".
    const char* tag = forPmagPy ? "%-16s%+.6E\r\n" : "%-16s= %+.6E\r\n";
    std::printf("MicroMag 2900/3900 Data File (Series 0015)\r\nFirst-order reversal curves\r\n"
                "Configuration   :  VSM\r\nUnits of measure:  Hybrid SI\r\nTemperature in  :  N/A\r\n\r\n");
    std::printf(tag, "Averaging time", 0.1);
    std::printf(tag, "Hb1", -s.top / 2);
    std::printf(tag, "Hb2", s.top);
    std::printf(tag, "Hc1", 0.0);
    std::printf(tag, "Hc2", s.top);
    std::printf(tag, "HCal", s.top);
    std::printf(tag, "HNcr", s.step);
    std::printf(tag, "HSat", s.top);
    std::printf("NCrv            = %d\r\nNData           = %zu\r\n\r\n", curves, points + data.size());
    if (forPmagPy)
        std::printf("Field (T),Moment (Am2)\r\n\r\n");
    for (const hysgraf::ForcCurve& curve : data) {
        if (curve.calibration)
            std::printf("%+.9E,%+.9E\r\n\r\n", curve.calibration->field, curve.calibration->moment);
        for (const hysgraf::MeasuredPoint& point : curve.points)
            std::printf("%+.9E,%+.9E\r\n", point.field, point.moment);
        std::printf("\r\n");
    }
    std::printf("MicroMag 2900/3900 Data File ends\r\n");
    return std::ferror(stdout) ? 1 : 0;
}
