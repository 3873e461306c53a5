#pragma once
// InputList: which files one run reads, and which of them belong together.
//
//     hysgraf --add b.csv --add medidas dados      three inputs, three groups:
//         DADOS.VSM                                the data file, by its own rule
//         b.csv                                    as written
//         medidas/                                 a directory: every file in it,
//             A.dcd A.hys B.hys notas.txt          in name order
//
// Each input named on the command line is one group of samples, a directory
// as much as a file. A directory is read file by file, its names in byte
// order; names that begin with "." and everything that is not a regular file
// (subdirectories among them) are passed over, and no subdirectory is
// entered.
//
// In a directory, a loop and its remanence curves are one specimen when
// their names differ only in the extension: a file whose extension is one of
// a remanence curve (dcd, irm, bcr, rem, bf; in any letter case) joins the
// one other file of the same stem, letter case aside:
//
//     pairSpecimenFiles({"A.hys", "a.DCD", "B.hys", "C.irm", "D.csv", "D.txt"})
//         -> {A.hys, a.DCD}  {B.hys}  {C.irm}  {D.csv}  {D.txt}
//
// A remanence file without such a partner, or with two candidates, stays a
// specimen of its own (its reader says what it lacks); files of other
// extensions never join, so every file of the table kinds is its own input.
//
// Pairing works on names alone; what a file holds is the readers' business
// (input/InputKind.h). The opening of the files that --add and "-" name is
// here too, since they are taken as written, unlike the data file's name
// (input/InputFile.h).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/FatalError.h"
#include "input/InputFile.h"

namespace hysgraf {

// The extensions of remanence files, in capitals, in the order a loop looks
// for its own beside it.
inline constexpr std::array<std::string_view, 5> remanenceExtensions = {"DCD", "IRM", "BCR", "REM", "BF"};

// The segment of the failures raised here.
inline constexpr std::uint16_t inputListSegment = 0x2900;

// The files of one specimen: the first is the loop (or the only file), the
// rest its remanence curves in name order.
struct SpecimenFiles {
    std::vector<std::string> names;
    friend bool operator==(const SpecimenFiles&, const SpecimenFiles&) = default;
};

// Whether a name's extension is that of a remanence curve.
bool isRemanenceName(std::string_view name);

// The specimens of a directory listing, in the byte order of their first
// names; every name is in exactly one of them.
std::vector<SpecimenFiles> pairSpecimenFiles(std::vector<std::string> names);

// The names in a directory that are inputs (regular files, links to them
// followed, not hidden), unsorted. Raises the system's refusal, as
// common/SystemError.h maps it, for a directory that cannot be read.
std::vector<std::string> inputFileNames(const std::string& directory);

// A file named by --add, opened as it is written: no letter case is
// folded and nothing is appended. The system's refusal is raised as
// common/SystemError.h maps it.
InputFile openInputFile(const std::string& path);

// Standard input as a source: a descriptor of its own, so that closing the
// input leaves descriptor 0 open. Nothing is sought in it.
InputFile openStandardInput();

// The name of an input as the user reads it in a report: "-" is standard
// input, a file in a directory is shown under it.
std::string shownInputName(std::string_view directory, std::string_view name);
inline constexpr std::string_view standardInputName = "-";
inline constexpr std::string_view standardInputShown = "(entrada padrão)";

} // namespace hysgraf
