#pragma once
// The statistics of processed loops as CSV (--statistics), one row per
// specimen and condition, on standard output:
//
//     specimen,condition,ms_Am2,d_ms_Am2,mrs_Am2,d_mrs_Am2,bc_T,d_bc_T,bcr_T,d_bcr_T,bcr_source,...
//     sp01,,5.01e-06,3.2e-09,1.8e-06,2.2e-09,0.0151,2.1e-05,0.0452,0.00024,remanence,...
//
// Every value of the loop processing (curves/LoopProcessing.h) in SI units
// named in the header (moments in the moment unit of the input: Am2 for
// instrument files and MagIC magn_moment, Am2_per_kg for magn_mass,
// A_per_m for magn_volume; fields in T), each
// uncertainty in a d_ column after its value; a value that does not apply
// (chi_HF of an uncorrected loop, the temperature ratio without the
// paramagnetic model, SNR at the slope field of an uncorrected loop) is an
// empty cell. Numbers are the shortest decimal that reads back to the same
// double. condition is the temperature in K of a point named by it, empty
// otherwise. quality is g, or b for a loop that fails the closure or
// linearity tests (the why in quality_reason). Where a row's specimen has
// its mass or volume (an instrument file's header), columns after
// quality_reason give Ms, Mrs and chi_HF per mass (ms_Am2_per_kg, ...) and
// per volume (ms_A_per_m, ...) with their uncertainties, empty for a row
// without it. LF line ends.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "output/OutputFile.h"

namespace hysgraf {

struct ProcessedLoop;

struct StatisticsRow {
    std::string specimen;
    std::optional<double> temperature; // K: the condition
    const ProcessedLoop* loop = nullptr;
    std::optional<double> mass;   // kg
    std::optional<double> volume; // m3
};

// `momentUnit` names the moment in the header: "Am2", "Am2_per_kg" (a
// MagIC magn_mass column), "A_per_m" (magn_volume).
std::string loopStatisticsText(std::span<const StatisticsRow> rows, std::string_view momentUnit = "Am2");

void writeLoopStatistics(OutputFile& output, std::span<const StatisticsRow> rows, std::string_view momentUnit);

} // namespace hysgraf
