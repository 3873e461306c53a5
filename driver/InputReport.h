#pragma once
// InputReport: the lines on standard error of a run over several inputs.
//
//     dados.csv:7: não é um número na coluna Hcr     a row passed over (--keep-going)
//     dados.csv:9: células além da última coluna
//     hysgraf: lab/b.csv: Not a number in line 7, column Hcr
//                                          a refusal, beside the numbered report
//     hysgraf: espécime A1 em a.csv e em lab/b.csv
//                                          one specimen that two files give
//
// Each is one line, ending in a line feed; names from the input are shown
// as reportDetail() makes them safe.

#include <string>
#include <string_view>

#include "common/FatalError.h"
#include "input/UnusableRows.h"

namespace hysgraf {

std::string unusableRowLine(std::string_view file, const UnusableRow& row);

std::string refusedFileLine(std::string_view file, const FatalError& error);

std::string sameSpecimenLine(std::string_view specimen, std::string_view firstFile, std::string_view laterFile);

// Under --group-by, an input that is no MagIC file or delimited table:
// its samples are one group, named after it.
std::string groupByNotATableLine(std::string_view file);

// For the specimens that are given again past the first namesShown: how
// many more there were.
std::string moreSameSpecimensLine(std::size_t count);
inline constexpr std::size_t sameSpecimensShown = 20;

// For a directory that holds no input file.
std::string emptyDirectoryLine(std::string_view directory);

// The notes of one file ("hysgraf: amostra ..." lines) with the file named
// after "hysgraf: ", so that notes of several files stay apart.
std::string notesOfFile(std::string_view file, std::string_view notes);

} // namespace hysgraf
