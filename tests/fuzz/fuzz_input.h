// What every fuzz harness shares: a scratch directory that is the current
// directory for the whole run, files written into it from the input, and
// an input cut into several files at a marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvfuzz {

// Separates the files of one input. Seeds are built with it; a mutated
// input simply has other cuts.
inline constexpr std::string_view kPartMarker = "\n--qv-part--\n";

// Creates the process's scratch directory (under $TMPDIR or /tmp) once,
// makes it the current directory and points the drive letters the
// harnesses use (C: and M:) at it. Returns its path.
const std::string& ScratchDir();

// Empties the scratch directory, so that no file of one run leaks into
// the next.
void ClearScratch();

// Writes `bytes` as the file `name` (relative to the scratch directory).
void WriteScratchFile(const std::string& name, std::string_view bytes);

// The input cut at each kPartMarker, always exactly `count` parts (missing
// ones empty; everything after the last cut stays in the last part).
std::vector<std::string_view> SplitParts(const std::uint8_t* data, std::size_t size, std::size_t count);

// Joins parts with the marker, for the seed builders.
std::string JoinParts(const std::vector<std::string>& parts);

}  // namespace qvfuzz
