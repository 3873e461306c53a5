#pragma once
// The reduced specimens as a MagIC 3.0 specimens table (--parameters):
//
//     tab<TAB>specimens
//     specimen<TAB>hyst_ms_moment<TAB>hyst_mr_moment<TAB>hyst_bc<TAB>rem_bcr<TAB>hyst_xhf<TAB>hyst_mr_ms<TAB>hyst_bcr_bc<TAB>method_codes
//     sp01<TAB>5e-06<TAB>1.8e-06<TAB>0.015<TAB>0.045<TAB>2e-07<TAB>0.36<TAB>3<TAB>LP-HYS:LP-BCR-BF
//
// The moment columns end in _moment, _mass or _volume after the moment
// column the measurements were given in; fields are in T, hyst_xhf in that
// moment per T. Every number is the shortest decimal that reads back to the
// same double. Where points are named by their temperature ("sp01 10 K",
// of a measurements table of several conditions), a meas_temp column after
// specimen gives it, and specimen the specimen's own name. Where an
// instrument file's header gives a specimen's mass or volume, the moments
// are also given per mass (hyst_ms_mass, hyst_mr_mass in Am2/kg) and per
// volume (hyst_ms_volume, hyst_mr_volume in A/m) after hyst_mr_moment, the
// cells of a specimen without one empty. LF line ends; a
// table reader of the program, or the MagIC tools, read it back.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "input/MagicMeasurements.h"
#include "output/OutputFile.h"

namespace hysgraf {

// What a processed loop adds to its row of the table, in the data model's
// units: rem_bcr from the remanence curve (NaN without one), hyst_bcr from
// the Mrh curve, hyst_bc_offset the field offset of the centring, hyst_xhf
// the high-field slope times mu0 (m3 for a moment in Am2; NaN without a
// slope correction); method_codes, result_quality and a description in
// words of the corrections and, for b, of the tests failed.
struct ProcessedParameters {
    double remBcr = 0;
    double hystBcr = 0;
    double bcOffset = 0;
    double xhf = 0;
    std::string methodCodes;
    char quality = 'g';
    std::string description;
};

// For a run that processes its loops: a point's processed values by its
// name (null for a point that is none). The table then has the columns
//     specimen [meas_temp] hyst_ms_ hyst_mr_ [per mass, per volume] hyst_bc rem_bcr hyst_bcr hyst_bc_offset
//     hyst_xhf hyst_mr_ms hyst_bcr_bc method_codes result_quality description
//     software_packages citations
// with hyst_xhf in m3 (the data model's unit), a cell of a value that does
// not apply empty.
using ProcessedLookup = std::function<const ProcessedParameters*(std::string_view point)>;

std::string specimenParametersText(
    std::span<const ReducedSpecimen> specimens, MomentColumn moment, const ProcessedLookup& processed = {});

void writeSpecimenParameters(OutputFile& output, std::span<const ReducedSpecimen> specimens, MomentColumn moment,
    const ProcessedLookup& processed = {});

} // namespace hysgraf
