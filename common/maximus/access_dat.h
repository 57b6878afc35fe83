// ACCESS.DAT, the BBS's privilege classes: a 12-byte header, the class
// records, and the string heap that follows the last record. Loaded whole
// into a ClassTable; classes are found by level or by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace maximus {

inline constexpr std::size_t kAccessHeaderSize = 12;

namespace access {
inline constexpr std::size_t kRecordOffset = 4;
inline constexpr std::size_t kRecordCount = 6;
inline constexpr std::size_t kRecordSize = 8;
inline constexpr std::size_t kHeapLength = 10;
}  // namespace access

// Fields of a class record, stepped through by the header's record size.
namespace cls {
inline constexpr std::size_t kLevel = 0;
inline constexpr std::size_t kName = 4;   // heap offset
inline constexpr std::size_t kAlias = 8;  // heap offset
inline constexpr std::size_t kRatio = 20;
inline constexpr std::size_t kDailyLimitKb = 24;
inline constexpr std::size_t kFlags = 36;
}  // namespace cls
// The BBS writes 46-byte records; the fields used end at byte 40.
inline constexpr std::size_t kClassRecordSize = 46;
inline constexpr std::size_t kClassRecordMinimum = cls::kFlags + 4;

// Class flags.
inline constexpr std::uint32_t kClassSeeAllPrivate = 0x01000000;
inline constexpr std::uint32_t kClassFreeNetmail = 0x08000000;
inline constexpr std::uint32_t kClassAnyAttribute = 0x10000000;
inline constexpr std::uint32_t kClassPostReadOnly = 0x40000000;

struct ClassRecord {
  std::uint16_t level = 0;
  std::string name;
  std::string alias;  // empty: none
  std::uint16_t ratio = 0;
  std::uint32_t daily_limit_kb = 0;
  std::uint32_t flags = 0;
};

struct ClassTable {
  std::vector<ClassRecord> classes;  // in file order
};

enum class AccessStatus {
  kOk,
  kOpenFailed,  // "Unable to open"
  kCorrupt,     // short header, or records or heap past the end of the file
};

// Loads ACCESS.DAT at a DOS path into `out` (emptied on failure). Records
// are stepped by the header's record size, which must hold the fields used;
// heap offsets past the heap read as empty strings.
AccessStatus LoadClassTable(std::string_view dos_path, ClassTable& out);

// The index of the first class with exactly `level`; none when no class has
// it (or the level is outside 0..65535).
std::optional<std::size_t> ClassIndexByLevel(const ClassTable& table, int level);

// The flags of the class of `level`; 0 when no class has the level.
std::uint32_t ClassFlagsForLevel(const ClassTable& table, int level);

// The level of the first class whose name, or else whose non-empty alias,
// equals `name` case-blind (each class's name before its alias, classes in
// file order); none when there is no such class.
std::optional<std::uint16_t> FindClassLevel(const ClassTable& table, std::string_view name);

// -1 for "NOACCESS" (case-blind), the level of the class `name` names, else
// `own_level`.
int ClassLevelByName(const ClassTable& table, std::string_view name, int own_level);

}  // namespace maximus
