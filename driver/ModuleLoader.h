#pragma once
// Modules: the heavy libraries (SDL for the window, cairo for PDF) sit in
// shared objects that the program loads only in the runs that use them.
//
//     WindowModuleTable table{};
//     const std::string problem = loadModule("hysgraf-window.so", windowModuleVersion,
//         &table, sizeof table);
//     if (!problem.empty()) ...;           // one line for the user: why not
//
// A module is looked for beside the running program (where the build puts
// it) and in ../lib/hysgraf/ from the program's directory (where it is
// installed), never anywhere else. Every module exports one C entry point,
//
//     extern "C" int hysgrafModuleEntry(std::uint32_t version, void* table, std::size_t tableSize);
//
// which fills the caller's table of functions and returns 0 only when it
// speaks exactly that version and its table has exactly that size; else it
// leaves the table alone and returns non-zero. Across the boundary go plain
// values only, and failures come back as values: no C++ type and no
// exception crosses it. A loaded module stays loaded to the end of the run.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hysgraf {

using ModuleEntry = int (*)(std::uint32_t version, void* table, std::size_t tableSize);
inline constexpr const char* moduleEntryName = "hysgrafModuleEntry";

// The directory of the running program, with a trailing slash; empty when
// the system does not say.
std::string programDirectory();

// Empty on success; otherwise what went wrong, in a few words.
std::string loadModule(std::string_view name, std::uint32_t version, void* table, std::size_t tableSize);

} // namespace hysgraf
